// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/ui/Entry.h"

#include "messaging/PhoneLink.h"
#include "messaging/Recipients.h"
#include "messaging/ui/MessageWindow.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace messaging {

namespace {

// The one message window of the program while it is open.
QPointer<MessageWindow> openWindow;

QWidget* topOf(QWidget* widget) {
    while (widget != nullptr && widget->parentWidget() != nullptr)
        widget = widget->parentWidget();
    return widget;
}

// While a modal window is up only its own children take input, so the message window is
// opened as a child of the modal window in front. When that one closes, the message window
// moves to the window below it and stays open.
void followOwner(MessageWindow* window);

void moveTo(MessageWindow* window, QWidget* owner) {
    const QPoint position = window->pos();
    const bool visible = window->isVisible();
    window->setParent(owner, window->windowFlags());
    window->move(position);
    if (visible)
        window->show();
    followOwner(window);
}

void followOwner(MessageWindow* window) {
    auto* owner = qobject_cast<QDialog*>(window->parentWidget());
    if (owner == nullptr)
        return;
    QObject::connect(
        owner, &QDialog::finished, window,
        [window, owner] {
            if (window->parentWidget() != owner)
                return;
            QWidget* below =
                owner->parentWidget() != nullptr ? owner->parentWidget()->window() : nullptr;
            moveTo(window, below);
        },
        Qt::SingleShotConnection);
}

bool isOwnedBy(const QWidget* widget, const QWidget* owner) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == owner)
            return true;
    }
    return false;
}

} // namespace

void openMessageWindow(const auth::AppContext& context, const QStringList& mobiles) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!openWindow.isNull() && !openWindow->isVisible())
        openWindow = nullptr; // closed, to be deleted: its port is released already
    if (openWindow.isNull()) {
        openWindow =
            new MessageWindow(context.session, modal != nullptr ? modal : topOf(context.parent));
        openWindow->setAttribute(Qt::WA_DeleteOnClose);
        followOwner(openWindow);
    } else if (modal != nullptr && modal != openWindow && !isOwnedBy(openWindow, modal)) {
        // Opened earlier beside the main window: it comes over the modal window so that it
        // takes input there too.
        moveTo(openWindow, modal);
    }
    if (!mobiles.isEmpty())
        openWindow->setRecipients(mobiles);
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
}

bool sendNotice(const QString& mobile, const QString& text) {
    if (openWindow.isNull() || !openWindow->isVisible() || !openWindow->link().isConnected()) {
        platform::say(notConnectedMessage());
        return false;
    }
    return openWindow->sendNotice(mobile, text);
}

void extractMobiles(const auth::AppContext& context, const QList<qint64>& memberIds) {
    if (memberIds.isEmpty()) {
        platform::say(
            u"没有选中会员，不能进行发送操作。\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s);
        return;
    }
    const store::Fetched<QStringList> mobiles = mobilesOf(*context.session.db, memberIds);
    if (!mobiles) {
        platform::say(mobiles.message());
        return;
    }
    if (mobiles->isEmpty()) {
        platform::say(u"当前选定会员没有手机号码"_s);
        return;
    }
    openMessageWindow(context, *mobiles);
}

} // namespace messaging
