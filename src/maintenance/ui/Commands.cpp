#include "maintenance/ui/Commands.h"

namespace maintenance {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;

// A command without an open function waits for its window: it stops after the permission
// check.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("数据备份"),
         .right = Right::Backup,
         .menu = MenuPlace{Menu::System, 2, 10}},
        {.caption = QStringLiteral("数据恢复"),
         .right = Right::Restore,
         .menu = MenuPlace{Menu::System, 2, 20}},
        {.caption = QStringLiteral("数据恢复[自动备份的文件]"),
         .right = Right::Restore,
         .menu = MenuPlace{Menu::System, 2, 30}},
        {.caption = QStringLiteral("积分手工清零"),
         .right = Right::ClearPoints,
         .menu = MenuPlace{Menu::System, 3, 10}},
        {.caption = QStringLiteral("历史数据清理"),
         .right = Right::CleanHistory,
         .menu = MenuPlace{Menu::System, 3, 20}},
        {.caption = QStringLiteral("数据初始化"),
         .right = Right::InitialiseData,
         .menu = MenuPlace{Menu::System, 3, 30}},
    };
}

} // namespace maintenance
