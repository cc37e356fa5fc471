// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/ui/Commands.h"

#include "audit/ui/AuditLogWindow.h"

using namespace Qt::Literals::StringLiterals;

namespace audit {

auth::Commands commands() {
    return {
        {.caption = u"操作日志"_s,
         .right = auth::Right::AuditLog,
         // After the maintenance entries; 退出系统 stays the menu's last entry.
         .menu = auth::MenuPlace{auth::Menu::System, 3, 40},
         .open = [](const auth::AppContext& c) { AuditLogWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace audit
