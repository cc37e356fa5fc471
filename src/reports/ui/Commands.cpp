// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/Commands.h"

#include "reports/ui/Entry.h"
#include "reports/ui/GiftHistoryWindow.h"
#include "reports/ui/RemindersWindow.h"

namespace reports {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;
using auth::ToolPlace;
using platform::Picture;

// Builds the table of five report commands, each tying a caption to the right it needs, its menu
// place and a function that opens its window. The two history lists go through the functions of
// Entry.h; the reminders and gift histories construct their window as a temporary that lives until
// exec() returns. The lambdas capture nothing and take session and parent from the context given
// at opening time, so the table itself depends on no session.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("会员积分增减历史记录"),
         .right = Right::PointsHistory,
         .menu = MenuPlace{Menu::Reports, 1, 10},
         .open = [](const auth::AppContext& c) { openPointsHistory(c); }},
        {.caption = QStringLiteral("会员消费记录"),
         .right = Right::ConsumptionRecords,
         .menu = MenuPlace{Menu::Reports, 1, 20},
         .open = [](const auth::AppContext& c) { openConsumptionRecords(c); }},
        {.caption = QStringLiteral("会员生日及客户流失提醒"),
         .right = Right::Reminders,
         .menu = MenuPlace{Menu::Reports, 1, 50},
         .toolbar = ToolPlace{QStringLiteral("生日提醒"), Picture::Birthday, 1, 60},
         .open = [](const auth::AppContext& c) { RemindersWindow(c.session, c.parent).exec(); }},
        // The gift histories stand in the gift menu.
        {.caption = QStringLiteral("礼品入库历史记录"),
         .right = Right::GiftStockInHistory,
         .menu = MenuPlace{Menu::Gifts, 1, 30},
         .open =
             [](const auth::AppContext& c) {
                 GiftHistoryWindow(c.session, GiftHistoryKind::StockIn, c.parent).exec();
             }},
        {.caption = QStringLiteral("礼品使用历史记录"),
         .right = Right::GiftUsageHistory,
         .menu = MenuPlace{Menu::Gifts, 1, 40},
         .open =
             [](const auth::AppContext& c) {
                 // Same dialog class as the stock-in entry; only the kind differs.
                 GiftHistoryWindow(c.session, GiftHistoryKind::Usage, c.parent).exec();
             }},
    };
}

} // namespace reports
