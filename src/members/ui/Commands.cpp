// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/Commands.h"

#include "members/ui/AllMembersWindow.h"
#include "members/ui/CategoryWindow.h"
#include "members/ui/FormalLossWindow.h"
#include "members/ui/LossLists.h"
#include "members/ui/MemberQueryWindow.h"
#include "members/ui/MemberWindow.h"
#include "members/ui/VerbalLossWindow.h"

namespace members {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;
using auth::ToolPlace;
using platform::Picture;

// A command without an open function waits for its window: it stops after the permission
// check.
auth::Commands commands() {
    // Each entry ties a caption and a right to a menu place and a function that opens the window.
    // The right is only data here: the lambdas do not test it, so the caller has to do so before
    // calling open. Designated initializers must follow the order in which the struct declares its
    // fields, and a field left out, such as toolbar in most entries, keeps its default. The
    // dialogs are temporaries: exec() blocks until the window closes, and the object is destroyed
    // at the end of that statement. The two record lists are opened through functions instead.
    return {
        {.caption = QStringLiteral("会员卡类别设置"),
         .right = Right::CardCategories,
         .menu = MenuPlace{Menu::Cards, 1, 20},
         .open = [](const auth::AppContext& c) { CategoryWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("新增修改会员信息"),
         .right = Right::EditMembers,
         .menu = MenuPlace{Menu::Cards, 1, 30},
         .toolbar = ToolPlace{QStringLiteral("会员管理"), Picture::Members, 1, 40},
         .open = [](const auth::AppContext& c) { MemberWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("会员信息查询"),
         .right = Right::QueryMembers,
         .menu = MenuPlace{Menu::Cards, 1, 40},
         .toolbar = ToolPlace{QStringLiteral("会员查询"), Picture::MemberQuery, 1, 50},
         .open = [](const auth::AppContext& c) { MemberQueryWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("全部会员信息"),
         .right = Right::AllMembers,
         .menu = MenuPlace{Menu::Cards, 1, 50},
         .open = [](const auth::AppContext& c) { AllMembersWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("会员卡口头挂失及取消"),
         .right = Right::VerbalLoss,
         .menu = MenuPlace{Menu::Cards, 1, 60},
         .open = [](const auth::AppContext& c) { VerbalLossWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("会员卡正式挂失"),
         .right = Right::FormalLoss,
         .menu = MenuPlace{Menu::Cards, 1, 70},
         .open = [](const auth::AppContext& c) { FormalLossWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("口头挂失记录"),
         .right = Right::VerbalLossRecords,
         .menu = MenuPlace{Menu::Reports, 1, 30},
         .open = [](const auth::AppContext& c) { openVerbalLossRecords(c.session, c.parent); }},
        {.caption = QStringLiteral("全部挂失记录"),
         .right = Right::AllLossRecords,
         .menu = MenuPlace{Menu::Reports, 1, 40},
         .open = [](const auth::AppContext& c) { openReplacementRecords(c.session, c.parent); }},
    };
}

} // namespace members
