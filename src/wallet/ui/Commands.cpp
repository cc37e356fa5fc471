// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/Commands.h"

#include "wallet/ui/BonusRulesWindow.h"
#include "wallet/ui/CountCardWindow.h"
#include "wallet/ui/LedgerWindows.h"
#include "wallet/ui/PlansWindow.h"
#include "wallet/ui/RechargeWindow.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;
using auth::ToolPlace;
using platform::Picture;

namespace {

// Describes the commands for stored value and count cards: caption, required right, place in the
// menu and a handler that opens the window. list builds the entries for the record lists, which
// share right and menu and differ in caption, kind and order; the handler keeps its own copy of
// the kind, because it runs after list has returned. A window is created when its command is
// opened and lives on the stack until exec returns.
auth::Command list(const QString& caption, LedgerWindow::Kind kind, int order) {
    return {.caption = caption,
            .right = Right::WalletRecords,
            .menu = MenuPlace{Menu::Reports, 2, order},
            .open = [kind](const auth::AppContext& c) {
                LedgerWindow(kind, c.session, std::nullopt, c.parent).exec();
            }};
}

} // namespace

// Recharge and the count-card counter also have a toolbar place, the counter under a shorter
// caption; the other entries leave that field out. The lists take the orders 10 to 50 and the
// liability 60, so a new entry fits between them without renumbering.
auth::Commands commands() {
    return {
        {.caption = u"会员充值"_s,
         .right = Right::Recharge,
         .menu = MenuPlace{Menu::Business, 2, 10},
         .toolbar = ToolPlace{u"会员充值"_s, Picture::Recharge, 1, 70},
         .open = [](const auth::AppContext& c) { RechargeWindow(c.session, c.parent).exec(); }},
        {.caption = u"计次卡售卡及消费"_s,
         .right = Right::CountCardCounter,
         .menu = MenuPlace{Menu::Business, 2, 20},
         .toolbar = ToolPlace{u"计次卡消费"_s, Picture::CountCard, 1, 80},
         .open = [](const auth::AppContext& c) { CountCardWindow(c.session, c.parent).exec(); }},
        {.caption = u"充值赠送规则设置"_s,
         .right = Right::BonusRules,
         .menu = MenuPlace{Menu::Cards, 2, 10},
         .open = [](const auth::AppContext& c) { BonusRulesWindow(c.session, c.parent).exec(); }},
        {.caption = u"计次卡项目设置"_s,
         .right = Right::CountCardPlans,
         .menu = MenuPlace{Menu::Cards, 2, 20},
         .open = [](const auth::AppContext& c) { PlansWindow(c.session, c.parent).exec(); }},
        list(u"储值明细"_s, LedgerWindow::Kind::Ledger, 10),
        list(u"充值记录"_s, LedgerWindow::Kind::Recharges, 20),
        list(u"储值消费记录"_s, LedgerWindow::Kind::Payments, 30),
        list(u"计次卡售卡记录"_s, LedgerWindow::Kind::CardSales, 40),
        list(u"计次卡消费记录"_s, LedgerWindow::Kind::CardUses, 50),
        {.caption = u"储值及计次卡负债"_s,
         .right = Right::WalletRecords,
         .menu = MenuPlace{Menu::Reports, 2, 60},
         .open = [](const auth::AppContext& c) { LiabilityWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace wallet
