#include "reports/ui/Commands.h"

namespace reports {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;
using auth::ToolPlace;
using platform::Picture;

// A command without an open function waits for its window: it stops after the permission
// check.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("会员积分增减历史记录"),
         .right = Right::PointsHistory,
         .menu = MenuPlace{Menu::Reports, 1, 10}},
        {.caption = QStringLiteral("会员消费记录"),
         .right = Right::ConsumptionRecords,
         .menu = MenuPlace{Menu::Reports, 1, 20}},
        {.caption = QStringLiteral("会员生日及客户流失提醒"),
         .right = Right::Reminders,
         .menu = MenuPlace{Menu::Reports, 1, 50},
         .toolbar = ToolPlace{QStringLiteral("生日提醒"), Picture::Birthday, 1, 60}},
    };
}

} // namespace reports
