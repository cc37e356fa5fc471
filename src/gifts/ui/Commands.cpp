// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/Commands.h"

#include "gifts/ui/StockInWindow.h"
#include "gifts/ui/StockQueryWindow.h"
#include "gifts/ui/StockWarningWindow.h"

namespace gifts {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;

// A command without an open function waits for its window: it stops after the permission
// check.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("礼品入库"),
         .right = Right::GiftStockIn,
         .menu = MenuPlace{Menu::Gifts, 1, 10},
         .open = [](const auth::AppContext& c) { StockInWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("礼品库存查询"),
         .right = Right::GiftStock,
         .menu = MenuPlace{Menu::Gifts, 1, 20},
         .open = [](const auth::AppContext& c) { StockQueryWindow(c.session, c.parent).exec(); }},
        // The stock-in and usage histories (places 30 and 40) are reports' commands.
        {.caption = QStringLiteral("礼品库存警戒提醒"),
         .right = Right::GiftStockWarning,
         .menu = MenuPlace{Menu::Gifts, 1, 50},
         .open = [](const auth::AppContext& c) { StockWarningWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace gifts
