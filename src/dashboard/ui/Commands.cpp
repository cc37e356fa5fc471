// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/ui/Commands.h"

#include "dashboard/ui/DashboardWindow.h"

using namespace Qt::Literals::StringLiterals;

namespace dashboard {

auth::Commands commands() {
    using auth::Menu;
    using auth::MenuPlace;
    using auth::ToolPlace;
    return {
        // After the reports and the stored-value lists, in a group of its own; on the
        // toolbar after the counter and member buttons, before help, lock and exit.
        {.caption = u"经营看板"_s,
         .right = auth::Right::Dashboard,
         .menu = MenuPlace{Menu::Reports, 3, 10},
         .toolbar = ToolPlace{u"经营看板"_s, platform::Picture::Dashboard, 1, 90},
         .open = [](const auth::AppContext& c) { DashboardWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace dashboard
