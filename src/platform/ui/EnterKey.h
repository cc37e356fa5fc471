// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace platform {

// Makes Enter in `from` move the focus to `to` instead of pressing the window's default
// button (typing a user name and Enter goes on to the password).
class EnterMovesFocus : public QObject {
    Q_OBJECT
public:
    EnterMovesFocus(QWidget* from, QWidget* to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> to_;
};

bool isEnterKey(const QKeyEvent* event);

// For windows without a default button, so that Enter never saves by accident: Enter
// presses the focused button, if any, and is consumed. Returns false for other keys, which
// the window then handles as usual.
bool enterPressesFocusedButton(QWidget* window, QKeyEvent* event);

} // namespace platform
