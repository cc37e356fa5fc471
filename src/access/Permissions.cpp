// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Permissions.h"

#include "store/Database.h"

namespace auth {

// Ties each right to its database column, its list text and its position, and asks the database
// whether an operator holds it. The enum number is the link: it names the column, and the number
// minus one is the index into permissionNames(). hasPermission() uses that column name to read a
// single value from the operator's row. This assertion stops the build when the last right and the
// number of permission columns drift apart.
static_assert(static_cast<int>(Right::Dashboard) == store::permissionCount,
              "one right per permission column");

const QList<Right>& allRights() {
    static const QList<Right> rights = [] {
        QList<Right> all;
        // The cast is valid because the enum runs from 1 without gaps.
        for (int n = 1; n <= store::permissionCount; ++n)
            all << static_cast<Right>(n);
        return all;
    }();
    return rights;
}

QString rightColumn(Right right) {
    return store::permissionColumn(static_cast<int>(right));
}

const QStringList& permissionNames() {
    // The order must follow the enum, because rightName() looks texts up by index: Right::Redeem
    // is 17, so its text "积分兑换" stands at index 16.
    static const QStringList names{
        QStringLiteral("操作员及权限管理"), QStringLiteral("店铺名称设置"),
        QStringLiteral("数据备份"),         QStringLiteral("数据恢复"),
        QStringLiteral("积分手工清零"),     QStringLiteral("历史数据清理"),
        QStringLiteral("数据初始化"),       QStringLiteral("会员卡升级规则"),
        QStringLiteral("会员卡类别"),       QStringLiteral("新增修改会员"),
        QStringLiteral("查询会员"),         QStringLiteral("全部会员信息"),
        QStringLiteral("会员卡口头挂失"),   QStringLiteral("会员卡正式挂失"),
        QStringLiteral("增加积分"),         QStringLiteral("退换货减积分"),
        QStringLiteral("积分兑换"),         QStringLiteral("会员积分历史记录"),
        QStringLiteral("会员消费记录"),     QStringLiteral("口头挂失记录"),
        QStringLiteral("全部挂失记录"),     QStringLiteral("会员生日及客户流失提醒"),
        QStringLiteral("礼品入品"),         QStringLiteral("礼品库存查询"),
        QStringLiteral("礼品入库历史记录"), QStringLiteral("礼品使用历史记录"),
        QStringLiteral("礼品库存警戒提醒"), QStringLiteral("Excel导入导出"),
        QStringLiteral("发送短信"),         QStringLiteral("会员充值"),
        QStringLiteral("储值退款"),         QStringLiteral("储值手工调整"),
        QStringLiteral("充值赠送规则设置"), QStringLiteral("计次卡项目设置"),
        QStringLiteral("计次卡售卡及消费"), QStringLiteral("支付密码解锁"),
        QStringLiteral("储值及计次卡记录"), QStringLiteral("操作日志"),
        QStringLiteral("经营看板"),
    };
    return names;
}

QString rightName(Right right) {
    return permissionNames().at(rightIndex(right));
}

bool hasPermission(store::Database& db, const QString& user, Right right) {
    // The column name is one of our own constants a1 … a39, never user input.
    const store::Fetched<QVariant> held = db.scalar(
        QStringLiteral("select %1 from czygl where yhm=?").arg(rightColumn(right)), {user});
    // A null column converts to 0 and so counts as not held, like a failed read.
    return held && held->toLongLong() != 0;
}

} // namespace auth
