/*
 * Watches one widget's key presses and turns Return or keypad Enter into a focus move, swallowing
 * the key.
 */
#include "access/ui/EnterKey.h"

#include <QKeyEvent>

namespace auth {

EnterMovesFocus::EnterMovesFocus(QWidget* from, QWidget* to) : QObject(from), to_(to) {
    from->installEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event) {
    // The QPointer turns null once the target is destroyed; Enter then passes through as usual.
    if (event->type() == QEvent::KeyPress && to_ != nullptr) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            to_->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace auth
