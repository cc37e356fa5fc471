// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/Commands.h"

#include "counter/ui/GoodsWindow.h"
#include "counter/ui/LevelRulesWindow.h"
#include "counter/ui/RedemptionWindow.h"
#include "counter/ui/ShopSettingsWindow.h"

namespace counter {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;
using auth::ToolPlace;
using platform::Picture;

// Describes five counter functions as data: each entry pairs a caption with a right, a menu place
// and a handler that opens a window, and the three business entries also carry a toolbar place.
// The handlers capture nothing and take session and parent from the context passed at call time,
// so the list can be built before there is a session. A handler's window is a temporary run with
// exec(), so the call blocks until the window closes and the window is gone right after.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("店铺名称及小票打印设置"),
         .right = Right::ShopSettings,
         .menu = MenuPlace{Menu::System, 1, 30},
         .open = [](const auth::AppContext& c) { ShopSettingsWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("会员卡类别自动升级及积分规则设置"),
         .right = Right::CardLevelRules,
         .menu = MenuPlace{Menu::Cards, 1, 10},
         .open = [](const auth::AppContext& c) { LevelRulesWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("增加积分"),
         .right = Right::AddPoints,
         .menu = MenuPlace{Menu::Business, 1, 10},
         .toolbar = ToolPlace{QStringLiteral("刷卡消费/增加积分"), Picture::AddPoints, 1, 10},
         .open =
             [](const auth::AppContext& c) {
                 // Purchase and return share one window class; the kind picks the wording and the
                 // service call.
                 GoodsWindow(GoodsWindow::Kind::Purchase, c.session, c.parent).exec();
             }},
        {.caption = QStringLiteral("退/换货减积分"),
         .right = Right::ReturnGoods,
         .menu = MenuPlace{Menu::Business, 1, 20},
         .toolbar = ToolPlace{QStringLiteral("退/换货减积分"), Picture::ReturnGoods, 1, 20},
         .open =
             [](const auth::AppContext& c) {
                 // Return kind: points are taken off and an original number can be given.
                 GoodsWindow(GoodsWindow::Kind::Return, c.session, c.parent).exec();
             }},
        {.caption = QStringLiteral("积分兑换"),
         .right = Right::Redeem,
         .menu = MenuPlace{Menu::Business, 1, 30},
         .toolbar = ToolPlace{QStringLiteral("积分兑换"), Picture::Redeem, 1, 30},
         .open = [](const auth::AppContext& c) { RedemptionWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace counter
