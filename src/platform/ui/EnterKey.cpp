// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/EnterKey.h"

#include <QKeyEvent>
#include <QPushButton>

namespace platform {

// Redirects the Enter keys, on the main block and the keypad, either to another widget or to the
// focused button. The filter belongs to `from` and goes with it.
EnterMovesFocus::EnterMovesFocus(QWidget* from, QWidget* to) : QObject(from), to_(to) {
    from->installEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event) {
    // to_ turns null when its widget is deleted; Enter then passes through as usual.
    if (event->type() == QEvent::KeyPress && to_ != nullptr &&
        isEnterKey(static_cast<QKeyEvent*>(event))) {
        to_->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool isEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool enterPressesFocusedButton(QWidget* window, QKeyEvent* event) {
    if (!isEnterKey(event))
        return false;
    if (auto* b = qobject_cast<QPushButton*>(window->focusWidget()); b != nullptr && b->isEnabled())
        b->click();
    event->accept();
    return true;
}

} // namespace platform
