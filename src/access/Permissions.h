// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace auth {

// The rights of an operator, in the order of the operators window's permission list.
// Each is one yes/no column of czygl: Right::Operators is a1, Right::SendMessages a29. The
// rights of stored value and count cards follow as a30 … a37, the audit log and the dashboard
// as a38 and a39; the first 29 keep their numbers.
enum class Right {
    Operators = 1,      // 操作员及权限管理
    ShopSettings,       // 店铺名称设置
    Backup,             // 数据备份
    Restore,            // 数据恢复
    ClearPoints,        // 积分手工清零
    CleanHistory,       // 历史数据清理
    InitialiseData,     // 数据初始化
    CardLevelRules,     // 会员卡升级规则
    CardCategories,     // 会员卡类别
    EditMembers,        // 新增修改会员
    QueryMembers,       // 查询会员
    AllMembers,         // 全部会员信息
    VerbalLoss,         // 会员卡口头挂失
    FormalLoss,         // 会员卡正式挂失
    AddPoints,          // 增加积分
    ReturnGoods,        // 退换货减积分
    Redeem,             // 积分兑换
    PointsHistory,      // 会员积分历史记录
    ConsumptionRecords, // 会员消费记录
    VerbalLossRecords,  // 口头挂失记录
    AllLossRecords,     // 全部挂失记录
    Reminders,          // 会员生日及客户流失提醒
    GiftStockIn,        // 礼品入品
    GiftStock,          // 礼品库存查询
    GiftStockInHistory, // 礼品入库历史记录
    GiftUsageHistory,   // 礼品使用历史记录
    GiftStockWarning,   // 礼品库存警戒提醒
    Spreadsheets,       // Excel导入导出
    SendMessages,       // 发送短信
    Recharge,           // 会员充值
    RechargeRefund,     // 储值退款
    BalanceAdjustment,  // 储值手工调整
    BonusRules,         // 充值赠送规则设置
    CountCardPlans,     // 计次卡项目设置
    CountCardCounter,   // 计次卡售卡及消费
    PasswordUnlock,     // 支付密码解锁
    WalletRecords,      // 储值及计次卡记录
    AuditLog,           // 操作日志
    Dashboard,          // 经营看板
};

// Every right, in the order of the permission list.
const QList<Right>& allRights();

// Position of a right in the permission list and in OperatorForm::permissions (0 … 38).
inline qsizetype rightIndex(Right right) {
    return static_cast<qsizetype>(right) - 1;
}

// The czygl column of a right: "a1" … "a39".
QString rightColumn(Right right);

// The entry text of a right in the permission list ("礼品入品" for GiftStockIn).
QString rightName(Right right);

// The entry texts, in the order of the permission list.
const QStringList& permissionNames();

// True when operator `user` holds `right`. Reads the database every time, so a change made
// in the operators window counts at once. A read that fails counts as not held.
bool hasPermission(store::Database& db, const QString& user, Right right);

} // namespace auth
