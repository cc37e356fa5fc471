// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "store/Database.h"
#include "wallet/StoredValueLedger.h"

#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using detail::Entry;
using detail::Held;
using detail::Holder;
using detail::Ledger;
using store::Fetched;
using store::Money;
using store::Result;

// Moves a member's stored value, held in czye as principal (bj) and bonus (zs), and records the
// moves in the ledger czmx. The saving methods share one path: check the arguments, construct an
// Opening, read the member and the balance, update czye, then append an Entry from which the
// answer is built. The update and the ledger row belong to one transaction, so they must both come
// before its commit. Opening looks the save's key up first, so a repeated key is answered with the
// earlier posting and moves no money. The reading methods, balance, balanceOf, planRefund and
// posted, change nothing.
QString kindText(Kind kind) {
    // planRefund and giveBack compare these texts with czmx.lx. Rows stored under an old text
    // would no longer be found there if one were changed.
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

// recharge and refund accept a payment only when it equals one of these texts exactly. The list is
// built on the first call and handed out by reference afterwards.
const QStringList& paymentWays() {
    static const QStringList ways{QStringLiteral("现金"), QStringLiteral("银行卡"),
                                  QStringLiteral("微信"), QStringLiteral("支付宝"),
                                  QStringLiteral("其他")};
    return ways;
}

// A random UUID as plain text. A retry of the same save has to send the key it used before, since
// Opening recognises a repeat by the key alone; a fresh key makes it a new save.
QString newSaveKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Adds whole hundredths, so nothing is rounded: 100.00 principal and 20.50 bonus give 12050
// hundredths, 120.50.
Money Balance::total() const {
    return Money::fromHundredths(principal.hundredths() + bonus.hundredths());
}

namespace {

// Used for a new save and again by repeated(), so a retry reads the same as the first answer.
QString successMessage(Kind kind) {
    switch (kind) {
    case Kind::Recharge:
        return u"充值成功!"_s;
    case Kind::Payment:
        return u"储值支付成功!"_s;
    case Kind::Refund:
        return u"退款成功!"_s;
    case Kind::Return:
        return u"储值退回成功!"_s;
    case Kind::Adjustment:
    case Kind::CarryOver:
        return u"调整成功!"_s;
    case Kind::Unlock:
        return u"解锁成功!"_s;
    }
    return {};
}

// The earlier posting of a save's key, answered as the save's own result.
Posting repeated(Posting earlier) {
    // The flag lets a caller tell this answer from a new save, for instance before acting on it a
    // second time.
    earlier.repeated = true;
    earlier.message = successMessage(earlier.kind);
    return earlier;
}

// The opening every keyed save shares: the key, the save's transaction (a savepoint inside
// the caller's) and the earlier posting of the same key, which is answered instead of saving.
class Opening {
public:
    // Checks in order the key, the transaction and the earlier posting; the first that settles the
    // matter fills answer_. The caller must test answer() before it goes on, because tx() and
    // ledger() are handed out whatever the outcome.
    Opening(store::Database& db, const QString& key, const QString& failed) : tx_(db), ledger_(db) {
        if (key.isEmpty()) {
            answer_ = Fetched<Posting>::failure(detail::kNoKey);
            return;
        }
        if (!tx_.ok()) {
            answer_ = Fetched<Posting>::failure(failed + u"01"_s);
            return;
        }
        // Looked up inside the transaction that will also write the new row, so the test for a
        // repeat and the save belong together.
        const Fetched<std::optional<Posting>> earlier = ledger_.posted(key);
        // When neither branch applies the key is new: answer_ stays empty and the save may
        // proceed.
        if (!earlier)
            answer_ = Fetched<Posting>::failure(earlier.message());
        else if (earlier->has_value())
            answer_ = Fetched<Posting>(repeated(**earlier));
    }

    // The save's answer when it goes no further: the failed step's message, or the earlier
    // posting of the same key.
    const std::optional<Fetched<Posting>>& answer() const { return answer_; }
    store::Transaction& tx() { return tx_; }
    Ledger& ledger() { return ledger_; }

private:
    // Members are built in the order declared, so the transaction is open before the ledger is
    // used. The methods keep references into the Opening, which therefore has to live until their
    // commit.
    store::Transaction tx_;
    Ledger ledger_;
    std::optional<Fetched<Posting>> answer_;
};

// A card that may take money in (recharge) or pay, as the save reads it.
Fetched<Holder> holderOf(Ledger& ledger, const QString& card) {
    const Fetched<std::optional<Holder>> found = ledger.holderByCard(card);
    if (!found)
        return Fetched<Holder>::failure(found.message());
    // The result has two layers: a failed read was answered above, while a successful read without
    // a member is turned into a failure here. Callers can then use the Holder without a further
    // test.
    if (!found->has_value())
        return Fetched<Holder>::failure(detail::kMemberGone);
    return **found;
}

// The two balances after adding the changes, or nullopt when either would leave what the
// tables hold.
std::optional<std::pair<Money, Money>> afterChange(const Held& held, Money principal, Money bonus) {
    // The parts are tested separately, since they are stored in separate columns. Held 50.00 and
    // 5.00 with changes of 100.00 and 10.00 give 150.00 and 15.00. Keeping an adjustment from
    // going below zero is left to the condition in adjust's update.
    const std::optional<Money> p = held.principal.plus(principal);
    const std::optional<Money> b = held.bonus.plus(bonus);
    if (!p || !b || !p->fitsStored() || !b->fitsStored())
        return std::nullopt;
    return std::make_pair(*p, *b);
}

// Adds to a balance row (relative, so a save of another counter since the read is kept).
bool credit(store::Database& db, qint64 memberId, Money principal, Money bonus) {
    // An update that matches no row still executes without error, so the count of changed rows is
    // what shows a missing balance row. Callers run ensureRow first for that reason.
    return db.execute(u"update czye set bj=bj+?, zs=zs+? where hyid=?"_s,
                      {principal.hundredths(), bonus.hundredths(), memberId}) &&
           db.changes() == 1;
}

// Takes from a balance row in one conditional statement: only when both parts hold enough.
// False when the row did not change (not enough, or the statement failed).
bool debit(store::Database& db, qint64 memberId, Money principal, Money bonus) {
    // Testing and taking in one statement leaves no gap in which another counter could spend the
    // same money. The amounts are passed as positive values, and each is bound twice: once to
    // subtract, once to compare.
    return db.execute(u"update czye set bj=bj-?, zs=zs-? where hyid=? and bj>=? and zs>=?"_s,
                      {principal.hundredths(), bonus.hundredths(), memberId, principal.hundredths(),
                       bonus.hundredths()}) &&
           db.changes() == 1;
}

} // namespace

Fetched<Balance> StoredValueService::balance(const QString& card) {
    Ledger ledger(db_);
    const Fetched<Holder> holder = holderOf(ledger, card);
    if (!holder)
        return Fetched<Balance>::failure(holder.message());
    return balanceOf(holder->id);
}

Fetched<Balance> StoredValueService::balanceOf(qint64 memberId) {
    Ledger ledger(db_);
    const Fetched<Held> held = ledger.current(memberId);
    if (!held)
        return Fetched<Balance>::failure(held.message());
    Balance b;
    b.memberId = memberId;
    b.principal = held->principal;
    b.bonus = held->bonus;
    // Callers learn only whether a password is set; the stored value itself is not passed on.
    b.hasPassword = !held->password.isEmpty();
    b.wrongTries = held->wrongTries;
    return b;
}

Fetched<Posting> StoredValueService::recharge(const RechargeForm& form, const QString& operatorName,
                                              const QDateTime& now) {
    using Out = Fetched<Posting>;
    const QString failed = u"充值失败! "_s;
    // The form is checked before Opening, so a refused form starts no transaction. It also means
    // that a repeated key sent with an invalid form gets the form's message, not the earlier
    // posting.
    const Fetched<Money> amount = detail::typedAmount(form.amount, u"充值金额"_s);
    if (!amount)
        return Out::failure(amount.message());
    if (!paymentWays().contains(form.payment))
        return Out::failure(u"请选择付款方式!"_s);
    Opening opening(db_, form.key, failed);
    if (opening.answer())
        return *opening.answer();
    store::Transaction& tx = opening.tx();
    Ledger& ledger = opening.ledger();

    const Fetched<Holder> holder = holderOf(ledger, form.card);
    if (!holder)
        return Out::failure(holder.message());
    if (holder->verbalLoss)
        return Out::failure(u"此卡已挂失，不能充值!"_s);
    // The bonus depends on the member's category, the amount paid and the day of the save, and is
    // settled here on the server side of the form: the form's fields used here carry no bonus.
    const Fetched<Money> bonus = bonusFor(holder->category, *amount, now.date());
    if (!bonus)
        return Out::failure(bonus.message());
    const std::optional<QString> document = ledger.nextDocument();
    if (!document)
        return Out::failure(detail::kDocumentFailed);
    // credit changes an existing row and insists on exactly one, so a member without a balance row
    // must be given one first.
    if (!ledger.ensureRow(holder->id))
        return Out::failure(failed + u"02"_s);
    const Fetched<Held> held = ledger.current(holder->id);
    if (!held)
        return Out::failure(held.message());
    // The balances after the recharge are worked out from the read above and go into the ledger
    // row below. Doing this before credit also refuses a sum too large to store before czye is
    // touched.
    const auto after = afterChange(*held, *amount, *bonus);
    if (!after)
        return Out::failure(detail::kTooLarge);
    if (!credit(db_, holder->id, *amount, *bonus))
        return Out::failure(failed + u"02"_s);

    Entry e;
    e.memberId = holder->id;
    e.card = holder->card;
    e.name = holder->name;
    e.kind = Kind::Recharge;
    // The amount is the money paid, without the bonus: paying 100.00 with a bonus of 10.00 records
    // amount 100.00, principal change 100.00 and bonus change 10.00.
    e.amount = *amount;
    e.principalChange = *amount;
    e.bonusChange = *bonus;
    e.principal = after->first;
    e.bonus = after->second;
    e.payment = form.payment;
    e.document = *document;
    e.key = form.key;
    e.note = form.note.trimmed();
    e.at = now;
    e.operatorName = operatorName;
    // The transaction is handed over with the entry, so no commit follows here as it does in pay
    // and giveBack.
    const Fetched<qint64> id = ledger.appendDocumented(e, tx, failed);
    if (!id)
        return Out::failure(id.message());
    return detail::postingFrom(e, *id, holder->mobile, successMessage(Kind::Recharge));
}

// Works out what a refund would take and pay, without writing. refund calls it inside its own
// transaction, so the amounts it uses rest on the balance at that moment.
Fetched<StoredValueService::RefundPlan> StoredValueService::planRefund(qint64 rechargeId) {
    using Out = Fetched<RefundPlan>;
    Ledger ledger(db_);
    const Fetched<std::optional<Posting>> row = ledger.row(rechargeId);
    if (!row)
        return Out::failure(row.message());
    if (!row->has_value() || (*row)->kind != Kind::Recharge)
        return Out::failure(u"此充值记录没找到!"_s);
    const Posting& recharge = **row;
    // A refund row points back to its recharge through cxid. One such row is enough to refuse,
    // because a recharge is refunded whole or not at all.
    const Fetched<QVariant> refunded = db_.scalar(
        u"select count(*) from czmx where cxid=? and lx=?"_s, {rechargeId, kindText(Kind::Refund)});
    if (!refunded)
        return Out::failure(u"读取储值明细失败!"_s);
    if (refunded->toLongLong() > 0)
        return Out::failure(u"此笔充值已经退款!"_s);
    const Fetched<Held> held = ledger.current(recharge.memberId);
    if (!held)
        return Out::failure(held.message());
    // The whole principal of the recharge leaves the balance; its bonus goes as far as bonus
    // is left. Bonus of it already spent was paid for with nothing: that much is kept back
    // from the money paid out.
    if (held->principal < recharge.principalChange)
        return Out::failure(u"剩余本金%1元少于此笔充值本金%2元，不能退款!"_s.arg(
            held->principal.fixedText(), recharge.principalChange.fixedText()));
    RefundPlan plan;
    plan.recharge = recharge;
    // With a recharge of 100.00 plus 20.00 bonus and 5.00 bonus left, 5.00 is forfeited, 15.00 is
    // kept back and 85.00 is paid out.
    plan.bonusForfeited = std::min(recharge.bonusChange, held->bonus);
    plan.bonusKeptBack =
        Money::fromHundredths(recharge.bonusChange.hundredths() - plan.bonusForfeited.hundredths());
    // The lower limit of zero matters when the spent bonus exceeds the principal: 10.00 recharged
    // with 30.00 bonus, none of it left, would come to −20.00 and pays 0 instead.
    plan.paidOut = std::max(Money(), Money::fromHundredths(recharge.principalChange.hundredths() -
                                                           plan.bonusKeptBack.hundredths()));
    return plan;
}

Fetched<Posting> StoredValueService::refund(qint64 rechargeId, const QString& payment,
                                            const QString& key, const QString& operatorName,
                                            const QDateTime& now) {
    using Out = Fetched<Posting>;
    const QString failed = u"退款失败! "_s;
    if (!paymentWays().contains(payment))
        return Out::failure(u"请选择退款方式!"_s);
    Opening opening(db_, key, failed);
    if (opening.answer())
        return *opening.answer();
    store::Transaction& tx = opening.tx();
    Ledger& ledger = opening.ledger();

    const Fetched<RefundPlan> plan = planRefund(rechargeId);
    if (!plan)
        return Out::failure(plan.message());
    const Posting& recharge = plan->recharge;
    // Looked up by member id, not by the card number on the recharge row, so the entry can carry
    // the card the member holds now.
    const Fetched<std::optional<Holder>> holder = ledger.holderById(recharge.memberId);
    if (!holder)
        return Out::failure(holder.message());
    // A member no longer in the register may still be paid what he left; a card reported
    // lost pays nothing out until it is replaced.
    if (holder->has_value() && (*holder)->verbalLoss)
        return Out::failure(u"此卡已挂失，不能退款!"_s);
    const std::optional<QString> document = ledger.nextDocument();
    if (!document)
        return Out::failure(detail::kDocumentFailed);
    // The whole principal of the recharge leaves the balance even when less money is paid out. In
    // a refund of 100.00 with 15.00 kept back, czye loses 100.00 of principal while the member
    // receives 85.00.
    if (!debit(db_, recharge.memberId, recharge.principalChange, plan->bonusForfeited))
        return Out::failure(detail::kNotEnough);
    // Read after the debit, so the ledger row shows the balances that resulted from it.
    const Fetched<Held> after = ledger.current(recharge.memberId);
    if (!after)
        return Out::failure(after.message());

    Entry e;
    e.memberId = recharge.memberId;
    // Without a register entry the card and name come from the recharge row, which still has them.
    e.card = holder->has_value() ? (*holder)->card : recharge.card;
    e.name = holder->has_value() ? (*holder)->name : recharge.memberName;
    e.kind = Kind::Refund;
    // The money handed out, which can be smaller than the principal change on the next line; the
    // note further down explains the difference.
    e.amount = plan->paidOut;
    e.principalChange = -recharge.principalChange;
    e.bonusChange = -plan->bonusForfeited;
    e.principal = after->principal;
    e.bonus = after->bonus;
    e.payment = payment;
    e.document = *document;
    // This link is what planRefund counts to refuse a second refund of the same recharge.
    e.reverses = rechargeId;
    e.key = key;
    if (plan->bonusKeptBack > Money())
        e.note = u"扣回已用赠送%1元"_s.arg(plan->bonusKeptBack.fixedText());
    e.at = now;
    e.operatorName = operatorName;
    const Fetched<qint64> id = ledger.appendDocumented(e, tx, failed);
    if (!id)
        return Out::failure(id.message());
    return detail::postingFrom(e, *id, holder->has_value() ? (*holder)->mobile : QString(),
                               successMessage(Kind::Refund));
}

Fetched<Posting> StoredValueService::adjust(const QString& card, Kind kind,
                                            const QString& principal, const QString& bonus,
                                            const QString& reason, const QString& key,
                                            const QString& operatorName, const QDateTime& now) {
    using Out = Fetched<Posting>;
    const QString failed = u"调整失败! "_s;
    // The other kinds have rules of their own, such as a payment way or a document to refer to, so
    // they are turned away here.
    if (kind != Kind::Adjustment && kind != Kind::CarryOver)
        return Out::failure(failed + u"01"_s);
    // An opening balance only brings money in; an adjustment goes either way.
    const bool signedAllowed = kind == Kind::Adjustment;
    // signedAllowed decides whether a minus sign is accepted: −20.00 can be typed for an
    // adjustment but not for a carry-over.
    const Fetched<Money> p = detail::typedAmount(principal, u"本金金额"_s, signedAllowed, true);
    if (!p)
        return Out::failure(p.message());
    const Fetched<Money> b = detail::typedAmount(bonus, u"赠送金额"_s, signedAllowed, true);
    if (!b)
        return Out::failure(b.message());
    // Either part may be zero so that the other can be corrected alone; with both zero there would
    // be a ledger row that changes nothing.
    if (p->isZero() && b->isZero())
        return Out::failure(u"本金金额和赠送金额不能都为零!"_s);
    // Spaces alone do not count as a reason. The trimmed text becomes the note of the ledger row.
    if (reason.trimmed().isEmpty())
        return Out::failure(u"请输入调整原因!"_s);
    Opening opening(db_, key, failed);
    if (opening.answer())
        return *opening.answer();
    store::Transaction& tx = opening.tx();
    Ledger& ledger = opening.ledger();

    const Fetched<Holder> holder = holderOf(ledger, card);
    if (!holder)
        return Out::failure(holder.message());
    const std::optional<QString> document = ledger.nextDocument();
    if (!document)
        return Out::failure(detail::kDocumentFailed);
    if (!ledger.ensureRow(holder->id))
        return Out::failure(failed + u"02"_s);
    const Fetched<Held> held = ledger.current(holder->id);
    if (!held)
        return Out::failure(held.message());
    const auto after = afterChange(*held, *p, *b);
    if (!after)
        return Out::failure(detail::kTooLarge);
    // One conditional statement: neither part may end below zero.
    if (!db_.execute(
            u"update czye set bj=bj+?, zs=zs+? where hyid=? and bj+?>=0 and zs+?>=0"_s,
            {p->hundredths(), b->hundredths(), holder->id, p->hundredths(), b->hundredths()}))
        return Out::failure(failed + u"02"_s);
    // ensureRow has made sure the row exists, so no changed row means that a part would fall below
    // zero. With 30.00 principal, an adjustment of −50.00 fails the condition, and a bonus change
    // sent along with it is not applied either.
    if (db_.changes() != 1)
        return Out::failure(u"调整后储值余额不能小于零!"_s);

    Entry e;
    e.memberId = holder->id;
    e.card = holder->card;
    e.name = holder->name;
    e.kind = kind;
    // The two signed changes carry the adjustment; the entry's amount is left at its default, as
    // no money is paid in or out.
    e.principalChange = *p;
    e.bonusChange = *b;
    e.principal = after->first;
    e.bonus = after->second;
    e.document = *document;
    e.key = key;
    e.note = reason.trimmed();
    e.at = now;
    e.operatorName = operatorName;
    const Fetched<qint64> id = ledger.appendDocumented(e, tx, failed);
    if (!id)
        return Out::failure(id.message());
    return detail::postingFrom(e, *id, holder->mobile, successMessage(kind));
}

Fetched<Posting> StoredValueService::pay(qint64 memberId, Money amount, const QString& document,
                                         const QString& key, const QString& operatorName,
                                         const QDateTime& now) {
    using Out = Fetched<Posting>;
    const QString failed = u"储值支付失败! "_s;
    // Zero would write an empty payment, and a negative amount would turn the subtraction in debit
    // into an addition.
    if (amount <= Money())
        return Out::failure(u"储值支付金额必须大于零!"_s);
    if (!amount.fitsStored())
        return Out::failure(u"储值支付金额数值过大!"_s);
    // giveBack finds the payments of a sale by this document number, so a payment without one
    // could not be returned.
    if (document.isEmpty())
        return Out::failure(detail::kNoKey);

    // A savepoint inside the caller's transaction: a failure undoes only this payment's part,
    // and the caller's failure undoes it with the rest.
    Opening opening(db_, key, failed);
    if (opening.answer())
        return *opening.answer();
    store::Transaction& tx = opening.tx();
    Ledger& ledger = opening.ledger();

    const Fetched<std::optional<Holder>> holder = ledger.holderById(memberId);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(detail::kMemberGone);
    const Holder& h = **holder;
    if (h.verbalLoss)
        return Out::failure(u"此卡已挂失，不能使用储值!"_s);
    // held, unlike current, tells a missing balance row apart. Such a member has nothing to pay
    // with and gets the same answer as one whose balance is too small.
    const Fetched<std::optional<Held>> held = ledger.held(memberId);
    if (!held)
        return Out::failure(held.message());
    if (!held->has_value())
        return Out::failure(detail::kNotEnough);
    // Once the wrong tries reach the limit, payment is refused however much is held.
    if ((*held)->wrongTries >= kPasswordTries)
        return Out::failure(detail::kLocked);

    // Principal first, then bonus.
    const Money principal = std::min(amount, (*held)->principal);
    // The bonus covers what the principal could not. With 30.00 principal and 20.00 bonus, a
    // payment of 45.00 takes 30.00 and 15.00; one of 55.00 would need 25.00 of bonus and is
    // refused.
    const Money bonus = Money::fromHundredths(amount.hundredths() - principal.hundredths());
    // The first test uses the balance just read; debit tests again within its update, in case the
    // balance has changed since.
    if (bonus > (*held)->bonus || !debit(db_, memberId, principal, bonus))
        return Out::failure(detail::kNotEnough);
    const Fetched<Held> after = ledger.current(memberId);
    if (!after)
        return Out::failure(after.message());

    Entry e;
    e.memberId = memberId;
    e.card = h.card;
    e.name = h.name;
    e.kind = Kind::Payment;
    e.amount = amount;
    e.principalChange = -principal;
    e.bonusChange = -bonus;
    e.principal = after->principal;
    e.bonus = after->bonus;
    e.document = document;
    e.key = key;
    e.at = now;
    e.operatorName = operatorName;
    // The document number comes from the caller, so the plain append is used and the commit is
    // made here. Success is reported only when both worked.
    const std::optional<qint64> id = ledger.append(e);
    if (!id || !tx.commit())
        return Out::failure(failed + u"02"_s);
    return detail::postingFrom(e, *id, h.mobile, successMessage(Kind::Payment));
}

Fetched<Posting> StoredValueService::giveBack(qint64 memberId, const QString& document,
                                              Money amount, const QString& key,
                                              const QString& operatorName, const QDateTime& now) {
    using Out = Fetched<Posting>;
    const QString failed = u"储值退回失败! "_s;
    if (amount <= Money())
        return Out::failure(u"储值退回金额必须大于零!"_s);
    if (!amount.fitsStored())
        return Out::failure(u"储值退回金额数值过大!"_s);
    if (document.isEmpty())
        return Out::failure(detail::kNoKey);

    Opening opening(db_, key, failed);
    if (opening.answer())
        return *opening.answer();
    store::Transaction& tx = opening.tx();
    Ledger& ledger = opening.ledger();

    const Fetched<std::optional<Holder>> holder = ledger.holderById(memberId);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(detail::kMemberGone);
    // Unlike pay, a return is not stopped by a card reported lost: it brings money in and pays
    // nothing out.
    const Holder& h = **holder;

    // What the document's payments took, and what returns gave back of it so far.
    const auto taken = db_.query(
        u"select min(id),-sum(bjbd),-sum(zsbd) from czmx where hyid=? and dh=? and lx=?"_s,
        {memberId, document, kindText(Kind::Payment)});
    // Returns are found through the payment rows they point to. Their changes are stored as
    // positive values and those of payments as negative, which is why only the query above turns
    // the sign.
    const auto returned =
        db_.query(u"select sum(bjbd),sum(zsbd) from czmx where lx=? and cxid in "
                  "(select id from czmx where hyid=? and dh=? and lx=?)"_s,
                  {kindText(Kind::Return), memberId, document, kindText(Kind::Payment)});
    if (!taken || !returned || taken->isEmpty() || returned->isEmpty())
        return Out::failure(u"读取储值明细失败!"_s);
    // An aggregate query yields a row even when nothing matches, so a null min(id), not an empty
    // result, shows that the document has no payment.
    if (taken->first().value(0).isNull())
        return Out::failure(u"此单没有储值支付!"_s);
    const qint64 paymentId = taken->first().value(0).toLongLong();
    // Principal and bonus are tracked apart, so that each goes back to the part it came from. If
    // payments took 30.00 and 15.00 and 20.00 of principal has been returned, 10.00 and 15.00 are
    // left.
    const Money leftPrincipal =
        Money::fromHundredths(detail::fen(taken->first().value(1)).hundredths() -
                              detail::fen(returned->first().value(0)).hundredths());
    const Money leftBonus =
        Money::fromHundredths(detail::fen(taken->first().value(2)).hundredths() -
                              detail::fen(returned->first().value(1)).hundredths());
    const Money left = Money::fromHundredths(leftPrincipal.hundredths() + leftBonus.hundredths());
    if (left <= Money())
        return Out::failure(u"此单储值支付已全部退回!"_s);
    // Principal first, up to what the payments took of it, then bonus.
    const Money given = std::min(amount, left);
    // A request above what is left is cut down, not refused. With 10.00 and 15.00 left, 18.00
    // gives back 10.00 and 8.00, while 40.00 gives back 25.00 in all.
    const Money principal = std::min(given, leftPrincipal);
    const Money bonus = Money::fromHundredths(given.hundredths() - principal.hundredths());

    if (!ledger.ensureRow(memberId))
        return Out::failure(failed + u"02"_s);
    const Fetched<Held> held = ledger.current(memberId);
    if (!held)
        return Out::failure(held.message());
    const auto after = afterChange(*held, principal, bonus);
    if (!after)
        return Out::failure(detail::kTooLarge);
    if (!credit(db_, memberId, principal, bonus))
        return Out::failure(failed + u"02"_s);

    Entry e;
    e.memberId = memberId;
    e.card = h.card;
    e.name = h.name;
    e.kind = Kind::Return;
    // The amount really given back, which may be less than the amount asked for, so callers should
    // read it from the posting.
    e.amount = given;
    e.principalChange = principal;
    e.bonusChange = bonus;
    e.principal = after->first;
    e.bonus = after->second;
    e.document = document;
    // The first payment row stands for all payments of the document. That is enough for later
    // returns, since the query above accepts a link to any of them.
    e.reverses = paymentId;
    e.key = key;
    e.at = now;
    e.operatorName = operatorName;
    const std::optional<qint64> id = ledger.append(e);
    // If the append or the commit fails, the credit made above must not stand alone; both belong
    // to this one transaction.
    if (!id || !tx.commit())
        return Out::failure(failed + u"01"_s);
    return detail::postingFrom(e, *id, h.mobile, successMessage(Kind::Return));
}

// Lets a caller ask about a key without starting a save. An unknown key is a success holding no
// posting, whereas a failure means the ledger could not be read.
Fetched<std::optional<Posting>> StoredValueService::posted(const QString& key) {
    Fetched<std::optional<Posting>> found = Ledger(db_).posted(key);
    if (found && found->has_value())
        **found = repeated(**found);
    return found;
}

} // namespace wallet
