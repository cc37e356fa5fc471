// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ui/Commands.h"

#include "maintenance/ui/Actions.h"
#include "maintenance/ui/CleanUpWindow.h"

namespace maintenance {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;

// Builds the table of menu entries through which the maintenance functions are reached, pairing
// each caption with the right it names, its place in the system menu and the action that opens it.
// The actions capture nothing: the context is passed in when an entry is opened, so the table
// holds no session state.
auth::Commands commands() {
    // Both restore entries call the same function under the same right and differ only in the
    // source passed. The clean-up window is a temporary that lives until exec() returns.
    return {
        {.caption = QStringLiteral("数据备份"),
         .right = Right::Backup,
         .menu = MenuPlace{Menu::System, 2, 10},
         .open = [](const auth::AppContext& c) { backUp(c); }},
        {.caption = QStringLiteral("数据恢复"),
         .right = Right::Restore,
         .menu = MenuPlace{Menu::System, 2, 20},
         .open = [](const auth::AppContext& c) { restore(c, RestoreFrom::BackupFile); }},
        {.caption = QStringLiteral("数据恢复[自动备份的文件]"),
         .right = Right::Restore,
         .menu = MenuPlace{Menu::System, 2, 30},
         .open = [](const auth::AppContext& c) { restore(c, RestoreFrom::AutomaticBackup); }},
        {.caption = QStringLiteral("积分手工清零"),
         .right = Right::ClearPoints,
         .menu = MenuPlace{Menu::System, 3, 10},
         .open = [](const auth::AppContext& c) { clearPoints(c); }},
        {.caption = QStringLiteral("历史数据清理"),
         .right = Right::CleanHistory,
         .menu = MenuPlace{Menu::System, 3, 20},
         .open = [](const auth::AppContext& c) { CleanUpWindow(c).exec(); }},
        {.caption = QStringLiteral("数据初始化"),
         .right = Right::InitialiseData,
         .menu = MenuPlace{Menu::System, 3, 30},
         .open = [](const auth::AppContext& c) { initialiseData(c); }},
    };
}

} // namespace maintenance
