// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ui/Modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace testing {

// Polls with a timer because exec() blocks its caller while timeouts still arrive, so call this
// before opening the window.
void onNextModal(std::function<void(QWidget*)> action) {
    // A modal window already open must not count as the next one.
    QWidget* before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, before, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != before) {
            // Ends the polling first: the action may run an event loop of its own.
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(modal);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            qWarning("onNextModal: no modal window appeared");
        }
    });
    timer->start(10);
}

} // namespace testing
