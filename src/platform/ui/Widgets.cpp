// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Widgets.h"

namespace platform {

// Gives dialogs a common fixed look and builds form titles; makeFixedDialog() applies these flags
// together with size and modality.
Qt::WindowFlags fixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void makeFixedDialog(QDialog* dialog, const QString& title, QSize size) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(fixedDialogFlags());
    // This is what prevents resizing on every platform; the fixed-size flag only affects the frame
    // on Windows.
    dialog->setFixedSize(size);
    dialog->setModal(true);
}

QLabel* formTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

} // namespace platform
