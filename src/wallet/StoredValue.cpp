// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "store/Database.h"

#include <QUuid>

namespace wallet {

using store::Fetched;
using store::Money;
using store::Result;

namespace {
const QString kNotYet = QStringLiteral("未实现");
}

QString kindText(Kind kind) {
    switch (kind) {
    case Kind::Recharge:
        return QStringLiteral("充值");
    case Kind::Payment:
        return QStringLiteral("消费");
    case Kind::Refund:
        return QStringLiteral("退款");
    case Kind::Return:
        return QStringLiteral("退货");
    case Kind::Adjustment:
        return QStringLiteral("调整");
    case Kind::CarryOver:
        return QStringLiteral("结转");
    case Kind::Unlock:
        return QStringLiteral("解锁");
    }
    return {};
}

const QStringList& paymentWays() {
    static const QStringList ways{QStringLiteral("现金"), QStringLiteral("银行卡"),
                                  QStringLiteral("微信"), QStringLiteral("支付宝"),
                                  QStringLiteral("其他")};
    return ways;
}

QString newSaveKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Money Balance::total() const {
    return Money::fromHundredths(principal.hundredths() + bonus.hundredths());
}

Fetched<Balance> StoredValueService::balance(const QString&) {
    return Fetched<Balance>::failure(kNotYet);
}
Fetched<Balance> StoredValueService::balanceOf(qint64) {
    return Fetched<Balance>::failure(kNotYet);
}
Fetched<Money> StoredValueService::bonusFor(const QString&, Money, const QDate&) {
    return Fetched<Money>::failure(kNotYet);
}
Fetched<Posting> StoredValueService::recharge(const RechargeForm&, const QString&,
                                              const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<StoredValueService::RefundPlan> StoredValueService::planRefund(qint64) {
    return Fetched<RefundPlan>::failure(kNotYet);
}
Fetched<Posting> StoredValueService::refund(qint64, const QString&, const QString&, const QString&,
                                            const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<Posting> StoredValueService::adjust(const QString&, Kind, const QString&, const QString&,
                                            const QString&, const QString&, const QString&,
                                            const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<Posting> StoredValueService::pay(qint64, Money, const QString&, const QString&,
                                         const QString&, const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<Posting> StoredValueService::giveBack(qint64, const QString&, Money, const QString&,
                                              const QString&, const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<std::optional<Posting>> StoredValueService::posted(const QString&) {
    return Fetched<std::optional<Posting>>::failure(kNotYet);
}
Fetched<bool> StoredValueService::needsPassword(qint64, Money) {
    return Fetched<bool>::failure(kNotYet);
}
Result StoredValueService::checkPassword(qint64, const QString&) {
    return Result::failure(kNotYet);
}
Result StoredValueService::setPassword(const QString&, const QString&, const QString&) {
    return Result::failure(kNotYet);
}
Fetched<Posting> StoredValueService::unlock(const QString&, const QString&, const QDateTime&) {
    return Fetched<Posting>::failure(kNotYet);
}
Fetched<Settings> StoredValueService::settings() {
    return Fetched<Settings>::failure(kNotYet);
}
Result StoredValueService::saveSettings(const QString&) {
    return Result::failure(kNotYet);
}
Fetched<QList<BonusRule>> StoredValueService::bonusRules() {
    return Fetched<QList<BonusRule>>::failure(kNotYet);
}
Fetched<qint64> StoredValueService::addBonusRule(const BonusRuleForm&) {
    return Fetched<qint64>::failure(kNotYet);
}
Result StoredValueService::updateBonusRule(qint64, const BonusRuleForm&) {
    return Result::failure(kNotYet);
}
Result StoredValueService::removeBonusRule(qint64) {
    return Result::failure(kNotYet);
}
Fetched<bool> StoredValueService::anyOutstanding() {
    return Fetched<bool>::failure(kNotYet);
}
Fetched<QList<Liability>> StoredValueService::liability() {
    return Fetched<QList<Liability>>::failure(kNotYet);
}
store::ListQuery StoredValueService::ledgerOf(qint64 memberId) {
    return store::ListQuery::filtered(QStringLiteral("czmx"), QStringLiteral("hyid=?"), {memberId});
}
store::ListQuery StoredValueService::ledger(const QDate&, const QDate&, std::optional<Kind>) {
    return store::ListQuery::all(QStringLiteral("czmx"));
}
QString StoredValueService::rechargeNotice(const QString&, const Posting&) {
    return {};
}
QString StoredValueService::paymentNotice(const QString&, const Posting&) {
    return {};
}

} // namespace wallet
