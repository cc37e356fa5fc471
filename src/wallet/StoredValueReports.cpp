// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "store/Database.h"
#include "store/Text.h"
#include "wallet/StoredValueLedger.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using store::Fetched;
using store::Money;

namespace {
// Answers questions about stored value without changing it: whether any balance is open, what the
// shop owes per card category, which ledger rows a list shows and how a recharge or payment reads
// in a notice. The first two query the database at once. The list methods only describe a query
// for a list to run, and the notices are composed from the posting alone.
const QString kNewestFirst = u"id desc"_s;
} // namespace

Fetched<bool> StoredValueService::anyOutstanding() {
    // exists yields 0 or 1 and can stop at the first open balance, with no need to count them all.
    const Fetched<QVariant> any =
        db_.scalar(u"select exists(select 1 from czye where bj>0 or zs>0)"_s);
    if (!any)
        return Fetched<bool>::failure(detail::kBalanceReadFailed);
    return any->toLongLong() != 0;
}

Fetched<QList<Liability>> StoredValueService::liability() {
    // One pass over the balances; a balance whose member left the register counts under ''.
    QList<Liability> out;
    // The left join keeps balances without a hy row, and coalesce puts them in one group with
    // members whose category is null.
    if (!db_.forEach(u"select coalesce(h.klb,''),count(*),sum(c.bj),sum(c.zs) from czye c "
                     "left join hy h on h.id=c.hyid where c.bj>0 or c.zs>0 "
                     "group by coalesce(h.klb,'') order by 1"_s,
                     {}, [&out](const store::Row& r) {
                         // Read by position, so the order here must follow the select: category,
                         // count, principal, bonus.
                         out.append({r.value(0).toString(), r.value(1).toLongLong(),
                                     detail::fen(r.value(2)), detail::fen(r.value(3))});
                     }))
        return Fetched<QList<Liability>>::failure(u"读取储值余额合计失败!"_s);
    return out;
}

store::ListQuery StoredValueService::ledgerOf(qint64 memberId) {
    return store::ListQuery::filtered(u"czmx"_s, u"hyid=?"_s, {memberId}, kNewestFirst);
}

// An invalid date or a missing kind leaves that side open. Each condition is added together with
// its value, because the placeholders are filled by order.
store::ListQuery StoredValueService::ledger(const QDate& from, const QDate& to,
                                            std::optional<Kind> kind) {
    // Whole days as time-stamp text: every stored time of those days lies between the bounds,
    // and the index on sj serves the range.
    QStringList conditions;
    store::Values values;
    if (from.isValid()) {
        conditions << u"sj>=?"_s;
        values << store::timestampText(from, QTime(0, 0, 0));
    }
    if (to.isValid()) {
        conditions << u"sj<=?"_s;
        values << store::timestampText(to, QTime(23, 59, 59));
    }
    if (kind) {
        conditions << u"lx=?"_s;
        values << kindText(*kind);
    }
    return store::ListQuery::filtered(u"czmx"_s, conditions.join(u" and "_s), values, u"sj desc"_s);
}

QString StoredValueService::rechargeNotice(const QString& shop, const Posting& posting) {
    QString text = u"【"_s + shop + u"】您的VIP卡号"_s + posting.card + u"本次充值"_s +
                   posting.principalChange.fixedText() + u"元"_s;
    // A recharge without a bonus leaves this part out.
    if (posting.bonusChange > Money())
        text += u"，赠送"_s + posting.bonusChange.fixedText() + u"元"_s;
    // Added as whole hundredths: 100.00 and 20.00 are 10000 + 2000 = 12000, shown as 120.00.
    const Money total =
        Money::fromHundredths(posting.principal.hundredths() + posting.bonus.hundredths());
    return text + u"，储值余额"_s + total.fixedText() + u"元。"_s;
}

QString StoredValueService::paymentNotice(const QString& shop, const Posting& posting) {
    // A payment's changes are negative, so the sum is turned round: -80.00 principal and -20.00
    // bonus read as 100.00 paid.
    const Money paid = Money::fromHundredths(
        -(posting.principalChange.hundredths() + posting.bonusChange.hundredths()));
    const Money total =
        Money::fromHundredths(posting.principal.hundredths() + posting.bonus.hundredths());
    return u"【"_s + shop + u"】您的VIP卡号"_s + posting.card + u"本次储值消费"_s +
           paid.fixedText() + u"元，储值余额"_s + total.fixedText() + u"元。"_s;
}

} // namespace wallet
