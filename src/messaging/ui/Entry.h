// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace messaging {

// How other windows reach the message window. None of these checks a permission: the
// caller checks `Right::SendMessages` first where its command needs it.

// Opens the message window, or brings the open one forward, with `mobiles` as its
// recipients, one per line. Without numbers the recipients stay as they are.
void openMessageWindow(const auth::AppContext& context, const QStringList& mobiles = {});

// Sends one text to one mobile number through the open, connected message window. When the
// window is not open and connected it says "请连接短信猫!" and sends nothing. True when the
// datagram went out. The caller has checked that the member has a number.
bool sendNotice(const QString& mobile, const QString& text);

// Hands the mobile numbers of the selected members of a list to the message window.
// `memberIds` are the `hy`.`id` of the selected rows, in list order. Says "没有选中会员，…"
// when none is selected and "当前选定会员没有手机号码" when none of them has a number.
void extractMobiles(const auth::AppContext& context, const QList<qint64>& memberIds);

} // namespace messaging
