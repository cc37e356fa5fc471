// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/Commands.h"

#include "access/ui/LockWindow.h"
#include "access/ui/OperatorsWindow.h"
#include "access/ui/PasswordWindow.h"

namespace auth {

// Describes the operators window, the password change and the lock as data for the main window to
// place. Each open function builds its window on the stack and stays in exec() until it closes.
// Only the operators entry names a right, so runCommand() lets the other two through without
// asking.
Commands commands() {
    return {
        {.caption = QStringLiteral("操作员及权限管理"),
         .right = Right::Operators,
         .menu = MenuPlace{Menu::System, 1, 10},
         .open = [](const AppContext& c) { OperatorsWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("修改密码"),
         .menu = MenuPlace{Menu::System, 1, 20},
         .open = [](const AppContext& c) { PasswordWindow(c.session, c.parent).exec(); }},
        {.caption = QStringLiteral("暂时离开"),
         .toolbar = ToolPlace{QStringLiteral("暂时离开"), platform::Picture::Lock, 2, 20},
         .open = [](const AppContext& c) { LockWindow(c.session, c.parent).exec(); }},
    };
}

} // namespace auth
