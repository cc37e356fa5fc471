// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "store/Audit.h"

#include "store/Database.h"
#include "wallet/StoredValueLedger.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using store::Fetched;
using store::Money;
using store::Result;

namespace {

// Keeps the recharge bonus rules in czgz, works out the bonus a recharge earns, and reads and
// saves the settings row in czsz. A rule form passes through ruleFrom(), which checks it;
// ruleValues() puts the result into column order, and ruleMap() names the same values for the
// audit entry. The writing methods check their input first, then make the change, the audit entry
// and the commit inside one store::Transaction, and any failure returns before commit(). Amounts
// are stored as whole hundredths and rates per thousand.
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

// A missing date is written as null, which the query in bonusFor() treats as no limit on that
// side.
QVariant dateValue(const std::optional<QDate>& date) {
    return date && date->isValid() ? QVariant(*date) : QVariant();
}

// The rule as the table takes it, or the message of the first box that is wrong.
Fetched<BonusRule> ruleFrom(store::Database& db, const BonusRuleForm& form) {
    BonusRule rule;
    rule.category = form.category.trimmed();
    if (rule.category.isEmpty())
        return Fetched<BonusRule>::failure(u"请选择卡类别!"_s);
    // The category must exist in klb under exactly the trimmed text. A failed query and an unknown
    // category give different messages.
    const Fetched<QVariant> known =
        db.scalar(u"select count(*) from klb where klb=?"_s, {rule.category});
    if (!known)
        return Fetched<BonusRule>::failure(kSaveFailed);
    if (known->toLongLong() == 0)
        return Fetched<BonusRule>::failure(u"卡类别【%1】不存在!"_s.arg(rule.category));
    rule.type = form.type;
    // Only the boxes of the chosen type are read, so text left behind in the other type's boxes
    // cannot block saving.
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
        // Whole numbers per thousand: "50" means 5 percent. "0", "1001" and "5%" are refused.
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
    // Equal dates pass and make a rule for a single day. A side left open is not compared.
    if (form.from && form.to && *form.from > *form.to)
        return Fetched<BonusRule>::failure(u"开始日期不能晚于结束日期!"_s);
    rule.from = form.from;
    rule.to = form.to;
    return rule;
}

// The order must match kRuleColumns and the placeholders of the insert and update statements. A
// value moved here alone would land in the wrong column and be audited under the wrong name.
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
    // The bonus is fixed and does not grow with the amount: with minimum 100.00 and bonus 10.00, a
    // recharge of 99.99 gives nothing, while 100.00 and 500.00 both give 10.00.
    if (rule.type == BonusRule::Type::Threshold)
        return amount >= rule.minimum ? rule.bonus : Money();
    qint64 product = 0;
    // A product beyond qint64 gives no bonus rather than a wrapped number.
    if (__builtin_mul_overflow(amount.hundredths(), qint64(rule.perMille), &product))
        return Money();
    // Multiplying before dividing keeps the precision: 12.34 at 50 per thousand is 1234 * 50 =
    // 61700, divided by 1000 is 61, so 0.61.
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
                         // Type 0 is a threshold and any other number is read as a rate;
                         // bonusFor() makes the same choice.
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
    // No category, or an amount of zero or less, is a valid question with the answer zero, not a
    // failure.
    if (category.isEmpty() || amount <= Money())
        return Money();
    // An invalid day is bound as null. Comparisons with null are not true in SQL, so only rules
    // open on both sides match.
    const QVariant when = day.isValid() ? QVariant(day) : QVariant();
    Money best;
    bool readable = true;
    // Both limits are inclusive: a rule from March 1 to March 31 applies on each of these two
    // days.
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
                                     // One negative bonus or rate fails the whole calculation
                                     // instead of being skipped. The return leaves only the
                                     // callback, so the flag carries the failure out to the check
                                     // below.
                                     if (rule.bonus.isNegative() || rule.perMille < 0) {
                                         readable = false;
                                         return;
                                     }
                                     // Rules compete and do not add up. For a recharge of 200.00,
                                     // a threshold bonus of 10.00 and a rate of 80 per thousand,
                                     // which is 16.00, give 16.00. Without a matching rule the
                                     // result stays zero.
                                     best = std::max(best, bonusOf(rule, amount));
                                 });
    if (!ran || !readable)
        return Fetched<Money>::failure(kRulesFailed);
    return best;
}

namespace {

// Same order as ruleValues(), and also the select list of storedRule(). The id is missing on
// purpose, as the audit entry carries it as its row.
const QStringList kRuleColumns{u"klb"_s,  u"lx"_s,   u"mje"_s, u"zsje"_s,
                               u"zsbl"_s, u"ksrq"_s, u"jsrq"_s};

// A rule's stored values by column, as read from czgz or about to be written.
QVariantMap ruleMap(const store::Values& values) {
    QVariantMap map;
    for (qsizetype i = 0; i < kRuleColumns.size() && i < values.size(); ++i)
        map.insert(kRuleColumns.at(i), values.at(i));
    return map;
}

// Three outcomes: nullopt when the query failed, an empty map when the id has no row, otherwise
// the values. Callers let the empty map pass and notice the missing row from db_.changes().
std::optional<QVariantMap> storedRule(store::Database& db, qint64 id) {
    const std::optional<store::Rows> rows =
        db.query(u"select "_s + kRuleColumns.join(u',') + u" from czgz where id=?"_s, {id});
    if (!rows)
        return std::nullopt;
    return rows->isEmpty() ? QVariantMap() : ruleMap(rows->first());
}

// Takes the maps by value because store::keepChanged() is given them to work on before they are
// logged. An empty `before` stands for a new rule, an empty `after` for a deleted one.
bool auditRule(store::Database& db, const QString& action, qint64 id, QVariantMap before,
               QVariantMap after) {
    store::keepChanged(before, after);
    return store::appendAudit(db, {.action = action,
                                   .table = u"czgz"_s,
                                   .row = QString::number(id),
                                   .before = before,
                                   .after = after});
}

} // namespace

Fetched<qint64> StoredValueService::addBonusRule(const BonusRuleForm& form) {
    const Fetched<BonusRule> rule = ruleFrom(db_, form);
    if (!rule)
        return Fetched<qint64>::failure(rule.message());
    store::Transaction tx(db_);
    const store::Values values = ruleValues(*rule);
    if (!tx.ok() ||
        !db_.execute(u"insert into czgz(klb,lx,mje,zsje,zsbl,ksrq,jsrq) values(?,?,?,?,?,?,?)"_s,
                     values))
        return Fetched<qint64>::failure(kSaveFailed);
    // Fetched right after the insert, since a further insert on this connection, such as an audit
    // row, would replace the number.
    const qint64 id = db_.lastInsertId();
    if (!auditRule(db_, u"新增充值赠送规则"_s, id, {}, ruleMap(values)))
        return Fetched<qint64>::failure(store::kAuditFailed);
    if (!tx.commit())
        return Fetched<qint64>::failure(kSaveFailed);
    return id;
}

Result StoredValueService::updateBonusRule(qint64 id, const BonusRuleForm& form) {
    const Fetched<BonusRule> rule = ruleFrom(db_, form);
    if (!rule)
        return rule.result();
    store::Values values = ruleValues(*rule);
    const QVariantMap after = ruleMap(values);
    // Added last, as the eighth value, for the "where id=?" placeholder; `after` has been built
    // without it.
    values << id;
    store::Transaction tx(db_);
    // Read inside the transaction and before the update; read later, the audit entry would show
    // the new values as the old ones.
    const std::optional<QVariantMap> before = tx.ok() ? storedRule(db_, id) : std::nullopt;
    if (!before ||
        !db_.execute(u"update czgz set klb=?,lx=?,mje=?,zsje=?,zsbl=?,ksrq=?,jsrq=? where id=?"_s,
                     values))
        return Result::failure(kSaveFailed);
    // Checked before anything else is written, so the number still belongs to the update. Zero
    // means that the rule was deleted in the meantime.
    if (db_.changes() != 1)
        return Result::failure(u"此规则已经不存在!"_s);
    if (!auditRule(db_, u"修改充值赠送规则"_s, id, *before, after))
        return Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return Result::failure(kSaveFailed);
    return Result::success(u"修改成功!"_s);
}

Result StoredValueService::removeBonusRule(qint64 id) {
    const Result failed = Result::failure(u"删除充值赠送规则失败!"_s);
    store::Transaction tx(db_);
    const std::optional<QVariantMap> before = tx.ok() ? storedRule(db_, id) : std::nullopt;
    if (!before || !db_.execute(u"delete from czgz where id=?"_s, {id}))
        return failed;
    // For an id without a row, storedRule() gives an empty map and the delete runs but changes
    // nothing, so the user learns here that the rule is already gone.
    if (db_.changes() != 1)
        return Result::failure(u"此规则已经不存在!"_s);
    if (!auditRule(db_, u"删除充值赠送规则"_s, id, *before, {}))
        return Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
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
    // The old value is read within the transaction for the audit entry. If the transaction did not
    // start, the empty failure just leads to the common message below.
    const Fetched<Settings> before = tx.ok() ? settings() : Fetched<Settings>::failure({});
    if (!before || !db_.execute(u"update czsz set mmxe=? where id=1"_s, {threshold->hundredths()}))
        return failed;
    // The row with id 1 may not exist yet. The update then changes nothing and the insert creates
    // it, so the first save and later ones take the same path.
    if (db_.changes() == 0 &&
        !db_.execute(u"insert into czsz(id,mmxe) values(1,?)"_s, {threshold->hundredths()}))
        return failed;
    // Logged even when the amount is unchanged, as the values do not pass through auditRule().
    // Before the first save the old value appears as zero.
    if (!store::appendAudit(db_, {.action = u"储值设置"_s,
                                  .table = u"czsz"_s,
                                  .row = u"1"_s,
                                  .before = {{u"mmxe"_s, before->passwordThreshold.text()}},
                                  .after = {{u"mmxe"_s, threshold->text()}}}))
        return Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return Result::success(u"保存成功!"_s);
}

} // namespace wallet
