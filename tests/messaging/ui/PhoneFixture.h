// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messaging/PhoneStandIn.h"
#include "messaging/ui/Entry.h"
#include "messaging/ui/MessageWindow.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace testing {

// The open message window, or null.
inline messaging::MessageWindow* messageWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<messaging::MessageWindow*>(w);
            window && window->isVisible())
            return window;
    }
    return nullptr;
}

// A phone stand-in on 127.0.0.1 at the phone app's port and the message window open and
// connected to it, for tests of windows that send notices:
//     ConnectedPhone phone(home.session());
//     ... save with "发送短信通知" ticked ...
//     QTRY_COMPARE(phone.phone.messages().size(), 1);
//     QCOMPARE(phone.phone.messages().first().text, expectedNotice);
class ConnectedPhone {
public:
    explicit ConnectedPhone(const store::Session& session) {
        if (!phone.listen(QHostAddress::LocalHost, messaging::kPhonePort))
            qFatal("the phone stand-in cannot listen on its port");
        messaging::openMessageWindow(auth::AppContext{.session = session});
        window = messageWindow();
        if (window == nullptr)
            qFatal("no message window");
        child<QLineEdit>(window, QStringLiteral("IP编辑框1"))->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(child<QPushButton>(window, QStringLiteral("连接手机超级按钮")),
                          Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return window->link().isConnected(); }, 5000))
            qFatal("the message window did not connect to the stand-in");
    }
    ~ConnectedPhone() {
        if (window != nullptr)
            window->close();
    }
    ConnectedPhone(const ConnectedPhone&) = delete;
    ConnectedPhone& operator=(const ConnectedPhone&) = delete;

    messaging::PhoneStandIn phone;
    QPointer<messaging::MessageWindow> window;
};

} // namespace testing
