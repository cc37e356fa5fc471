// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "store/Database.h"
#include "wallet/StoredValueLedger.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using store::Fetched;
using store::Money;
using store::Result;

namespace {

const QString kRulesFailed = u"读取充值赠送规则失败!"_s;
const QString kSaveFailed = u"保存充值赠送规则失败!"_s;

// The largest rate a rule may give: the whole amount again.
constexpr int kMaxPerMille = 1000;

std::optional<QDate> dateFrom(const QVariant& stored) {
    if (stored.isNull())
        return std::nullopt;
    const QDate d = QDate::fromString(stored.toString(), u"yyyy-MM-dd"_s);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QVariant dateValue(const std::optional<QDate>& date) {
    return date && date->isValid() ? QVariant(*date) : QVariant();
}

// The rule as the table takes it, or the message of the first box that is wrong.
Fetched<BonusRule> ruleFrom(store::Database& db, const BonusRuleForm& form) {
    BonusRule rule;
    rule.category = form.category.trimmed();
    if (rule.category.isEmpty())
        return Fetched<BonusRule>::failure(u"请选择卡类别!"_s);
    const Fetched<QVariant> known =
        db.scalar(u"select count(*) from klb where klb=?"_s, {rule.category});
    if (!known)
        return Fetched<BonusRule>::failure(kSaveFailed);
    if (known->toLongLong() == 0)
        return Fetched<BonusRule>::failure(u"卡类别【%1】不存在!"_s.arg(rule.category));
    rule.type = form.type;
    if (form.type == BonusRule::Type::Threshold) {
        const Fetched<Money> minimum = detail::typedAmount(form.minimum, u"充值满额"_s);
        if (!minimum)
            return Fetched<BonusRule>::failure(minimum.message());
        const Fetched<Money> bonus = detail::typedAmount(form.bonus, u"赠送金额"_s);
        if (!bonus)
            return Fetched<BonusRule>::failure(bonus.message());
        rule.minimum = *minimum;
        rule.bonus = *bonus;
    } else {
        bool ok = false;
        const int perMille = form.perMille.trimmed().toInt(&ok);
        if (!ok || perMille <= 0 || perMille > kMaxPerMille)
            return Fetched<BonusRule>::failure(
                u"赠送比例必须是1到%1之间的整数(千分比)!"_s.arg(kMaxPerMille));
        rule.perMille = perMille;
    }
    if (form.from && !form.from->isValid())
        return Fetched<BonusRule>::failure(u"开始日期不正确!"_s);
    if (form.to && !form.to->isValid())
        return Fetched<BonusRule>::failure(u"结束日期不正确!"_s);
    if (form.from && form.to && *form.from > *form.to)
        return Fetched<BonusRule>::failure(u"开始日期不能晚于结束日期!"_s);
    rule.from = form.from;
    rule.to = form.to;
    return rule;
}

store::Values ruleValues(const BonusRule& r) {
    return {r.category,
            r.type == BonusRule::Type::Threshold ? 0 : 1,
            r.minimum.hundredths(),
            r.bonus.hundredths(),
            r.perMille,
            dateValue(r.from),
            dateValue(r.to)};
}

// The bonus one rule gives a recharge of `amount`: rates round down to the fen.
Money bonusOf(const BonusRule& rule, Money amount) {
    if (rule.type == BonusRule::Type::Threshold)
        return amount >= rule.minimum ? rule.bonus : Money();
    qint64 product = 0;
    if (__builtin_mul_overflow(amount.hundredths(), qint64(rule.perMille), &product))
        return Money();
    return Money::fromHundredths(product / 1000);
}

} // namespace

Fetched<QList<BonusRule>> StoredValueService::bonusRules() {
    QList<BonusRule> rules;
    if (!db_.forEach(u"select id,klb,lx,mje,zsje,zsbl,ksrq,jsrq from czgz order by klb,id"_s, {},
                     [&rules](const store::Row& r) {
                         BonusRule rule;
                         rule.id = r.value(0).toLongLong();
                         rule.category = r.value(1).toString();
                         rule.type = r.value(2).toLongLong() == 0 ? BonusRule::Type::Threshold
                                                                  : BonusRule::Type::Rate;
                         rule.minimum = detail::fen(r.value(3));
                         rule.bonus = detail::fen(r.value(4));
                         rule.perMille = int(r.value(5).toLongLong());
                         rule.from = dateFrom(r.value(6));
                         rule.to = dateFrom(r.value(7));
                         rules.append(rule);
                     }))
        return Fetched<QList<BonusRule>>::failure(kRulesFailed);
    return rules;
}

Fetched<Money> StoredValueService::bonusFor(const QString& category, Money amount,
                                            const QDate& day) {
    if (category.isEmpty() || amount <= Money())
        return Money();
    const QVariant when = day.isValid() ? QVariant(day) : QVariant();
    Money best;
    bool readable = true;
    const bool ran = db_.forEach(u"select lx,mje,zsje,zsbl from czgz where klb=? "
                                 "and (ksrq is null or ksrq<=?) and (jsrq is null or jsrq>=?)"_s,
                                 {category, when, when}, [&](const store::Row& r) {
                                     BonusRule rule;
                                     rule.type = r.value(0).toLongLong() == 0
                                                     ? BonusRule::Type::Threshold
                                                     : BonusRule::Type::Rate;
                                     rule.minimum = detail::fen(r.value(1));
                                     rule.bonus = detail::fen(r.value(2));
                                     rule.perMille = int(r.value(3).toLongLong());
                                     if (rule.bonus.isNegative() || rule.perMille < 0) {
                                         readable = false;
                                         return;
                                     }
                                     best = std::max(best, bonusOf(rule, amount));
                                 });
    if (!ran || !readable)
        return Fetched<Money>::failure(kRulesFailed);
    return best;
}

Fetched<qint64> StoredValueService::addBonusRule(const BonusRuleForm& form) {
    const Fetched<BonusRule> rule = ruleFrom(db_, form);
    if (!rule)
        return Fetched<qint64>::failure(rule.message());
    if (!db_.execute(u"insert into czgz(klb,lx,mje,zsje,zsbl,ksrq,jsrq) values(?,?,?,?,?,?,?)"_s,
                     ruleValues(*rule)))
        return Fetched<qint64>::failure(kSaveFailed);
    return db_.lastInsertId();
}

Result StoredValueService::updateBonusRule(qint64 id, const BonusRuleForm& form) {
    const Fetched<BonusRule> rule = ruleFrom(db_, form);
    if (!rule)
        return rule.result();
    store::Values values = ruleValues(*rule);
    values << id;
    if (!db_.execute(u"update czgz set klb=?,lx=?,mje=?,zsje=?,zsbl=?,ksrq=?,jsrq=? where id=?"_s,
                     values))
        return Result::failure(kSaveFailed);
    if (db_.changes() != 1)
        return Result::failure(u"此规则已经不存在!"_s);
    return Result::success(u"修改成功!"_s);
}

Result StoredValueService::removeBonusRule(qint64 id) {
    if (!db_.execute(u"delete from czgz where id=?"_s, {id}))
        return Result::failure(u"删除充值赠送规则失败!"_s);
    if (db_.changes() != 1)
        return Result::failure(u"此规则已经不存在!"_s);
    return Result::success(u"删除成功!"_s);
}

Fetched<Settings> StoredValueService::settings() {
    const Fetched<QVariant> threshold = db_.scalar(u"select mmxe from czsz where id=1"_s);
    if (!threshold)
        return Fetched<Settings>::failure(u"读取储值设置失败!"_s);
    Settings s;
    s.passwordThreshold = detail::fen(*threshold); // no row: 0, always ask
    return s;
}

Result StoredValueService::saveSettings(const QString& passwordThreshold) {
    const Fetched<Money> threshold =
        detail::typedAmount(passwordThreshold, u"免密金额"_s, false, true);
    if (!threshold)
        return threshold.result();
    const Result failed = Result::failure(u"保存储值设置失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"update czsz set mmxe=? where id=1"_s, {threshold->hundredths()}))
        return failed;
    if (db_.changes() == 0 &&
        !db_.execute(u"insert into czsz(id,mmxe) values(1,?)"_s, {threshold->hundredths()}))
        return failed;
    if (!tx.commit())
        return failed;
    return Result::success(u"保存成功!"_s);
}

} // namespace wallet
