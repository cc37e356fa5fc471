// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>
#include <QSize>
#include <QString>

#include <utility>

namespace platform {

// A widget of type W made with `args`, carrying its control name as objectName (tests and
// the window tables find controls by it).
template <typename W, typename... Args> W* named(const QString& objectName, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)...);
    widget->setObjectName(objectName);
    return widget;
}

// The look of the program's fixed windows: a modal dialog of a fixed size with a title bar
// and a close button only (no maximise, no resizing).
void makeFixedDialog(QDialog* dialog, const QString& title, QSize size);

// The large, bold, centred title that stands at the top of a form inside its window.
QLabel* formTitle(const QString& text, QWidget* parent);

// The window flags of such a dialog.
Qt::WindowFlags fixedDialogFlags();

} // namespace platform
