// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"

#include "access/Password.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "wallet/StoredValueLedger.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using detail::Held;
using detail::Holder;
using detail::Ledger;
using store::Fetched;
using store::Money;
using store::Result;

namespace {
// Decides whether an amount needs the member's payment password, checks an entry, sets or cancels
// the password and lifts a lock. These methods share the member's czye row: zfmm holds the hash
// and mmcw counts the wrong entries, and a count that reaches kPasswordTries locks the password.
// checkPassword writes in a transaction of its own, so it has to be finished before the payment
// opens one. A locked row is refused by setPassword and freed by unlock, which records this in the
// ledger.
const QString kWrong = u"支付密码错误!"_s;
const QString kCheckFailed = u"支付密码校验失败!"_s;
} // namespace

Fetched<bool> StoredValueService::needsPassword(qint64 memberId, Money amount) {
    // The result has two layers: the outer one is false when the read failed, the inner optional
    // is empty when nothing is held for the member.
    const Fetched<std::optional<Held>> held = Ledger(db_).held(memberId);
    if (!held)
        return Fetched<bool>::failure(held.message());
    // Without a stored hash there is nothing to ask for, so the shop's threshold is not even read.
    if (!held->has_value() || (*held)->password.isEmpty())
        return false;
    const Fetched<Settings> shop = settings();
    if (!shop)
        return Fetched<bool>::failure(shop.message());
    // Zero means that every amount needs the password. With a threshold of 50.00, a payment of
    // 49.99 goes through without it and one of 50.00 asks.
    return shop->passwordThreshold.isZero() || amount >= shop->passwordThreshold;
}

Result StoredValueService::checkPassword(qint64 memberId, const QString& typed) {
    // A wrong entry must stay counted whatever happens to the payment: never inside the
    // payment's transaction.
    if (db_.inTransaction())
        return Result::failure(kCheckFailed);
    Ledger ledger(db_);
    const Fetched<std::optional<Held>> held = ledger.held(memberId);
    if (!held)
        return held.result();
    // A member without a password passes whatever was typed, in line with needsPassword.
    if (!held->has_value() || (*held)->password.isEmpty())
        return Result::success();
    // Tested before the hash, so even the right password is refused once the row is locked.
    if ((*held)->wrongTries >= kPasswordTries)
        return Result::failure(detail::kLocked);
    // The hash is checked outside the write transaction (it takes a while); the count is
    // then changed relative to the row as it stands, so entries at two counters both count.
    const bool right = auth::verifyPassword((*held)->password, typed);

    store::Transaction tx(db_);
    if (!tx.ok())
        return Result::failure(kCheckFailed);
    if (right) {
        // The condition on mmcw repeats the test above against the row as it is now: the count
        // goes back to 0 only while it is still below the limit.
        if (!db_.execute(u"update czye set mmcw=0 where hyid=? and mmcw<?"_s,
                         {memberId, kPasswordTries}))
            return Result::failure(kCheckFailed);
        if (db_.changes() != 1)
            return Result::failure(detail::kLocked); // locked at another counter meanwhile
        if (!tx.commit())
            return Result::failure(kCheckFailed);
        return Result::success();
    }
    // The condition stops the count at kPasswordTries. If another counter has just locked the row,
    // nothing changes here and the read below finds the lock.
    if (!db_.execute(u"update czye set mmcw=mmcw+1 where hyid=? and mmcw<?"_s,
                     {memberId, kPasswordTries}))
        return Result::failure(kCheckFailed);
    // Read back inside the transaction, so that the answer rests on the stored count and not on
    // the one read before the hash check.
    const Fetched<Held> now = ledger.current(memberId);
    if (!now || !tx.commit())
        return Result::failure(kCheckFailed);
    // The entry that brings the count up to kPasswordTries is already answered as locked, not as
    // merely wrong.
    return Result::failure(now->wrongTries >= kPasswordTries ? detail::kLocked : kWrong);
}

Result StoredValueService::setPassword(const QString& card, const QString& password,
                                       const QString& confirmation) {
    const Result failed = Result::failure(u"保存支付密码失败!"_s);
    if (password != confirmation)
        return Result::failure(u"两次输入的支付密码不一致!"_s);
    // Stays empty for an empty password, which cancels the protection. The hash is made before the
    // transaction begins, so that the slow step does not hold it open.
    std::optional<QString> stored;
    if (!password.isEmpty()) {
        stored = auth::hashPassword(password);
        if (!stored)
            return failed;
    }
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Ledger ledger(db_);
    const Fetched<std::optional<Holder>> holder = ledger.holderByCard(card);
    if (!holder)
        return holder.result();
    if (!holder->has_value())
        return Result::failure(detail::kMemberGone);
    const qint64 id = (*holder)->id;
    // A locked password is cleared only by an operator with the right to unlock it.
    const Fetched<Held> held = ledger.current(id);
    if (!held)
        return held.result();
    if (held->wrongTries >= kPasswordTries)
        return Result::failure(detail::kLocked);
    // The order matters: ensureRow comes first because the update needs a row to change.
    // Cancelling writes an empty string to zfmm, which the checks above read as no password. The
    // condition on mmcw also refuses a row that was locked after the test.
    if (!ledger.ensureRow(id) ||
        !db_.execute(u"update czye set zfmm=?, mmcw=0 where hyid=? and mmcw<?"_s,
                     {stored.value_or(QString()), id, kPasswordTries}) ||
        db_.changes() != 1)
        return failed;
    // The hash itself stays out of the log.
    if (!store::appendAudit(db_,
                            {.action = password.isEmpty() ? u"取消支付密码"_s : u"设置支付密码"_s,
                             .table = u"czye"_s,
                             .row = QString::number(id),
                             .card = card,
                             .after = {{u"zfmm"_s, u"******"_s}}}))
        return Result::failure(store::kAuditFailed);
    // The new hash and its audit record become valid together with this commit.
    if (!tx.commit())
        return failed;
    return Result::success(password.isEmpty() ? u"支付密码已取消!"_s : u"支付密码设置成功!"_s);
}

Fetched<Posting> StoredValueService::unlock(const QString& card, const QString& operatorName,
                                            const QDateTime& now) {
    using Out = Fetched<Posting>;
    // The digits added below tell which step failed: 01 the start of the transaction, 02 the
    // update.
    const QString failed = u"解锁失败! "_s;
    store::Transaction tx(db_);
    if (!tx.ok())
        return Out::failure(failed + u"01"_s);
    Ledger ledger(db_);
    const Fetched<std::optional<Holder>> holder = ledger.holderByCard(card);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(detail::kMemberGone);
    const Holder& h = **holder;
    const Fetched<Held> held = ledger.current(h.id);
    if (!held)
        return Out::failure(held.message());
    // Refused, so that no ledger entry is written for a password that was not locked.
    if (held->wrongTries < kPasswordTries)
        return Out::failure(u"此卡的支付密码没有锁定!"_s);
    const std::optional<QString> document = ledger.nextDocument();
    if (!document)
        return Out::failure(detail::kDocumentFailed);
    // Changes the row only while it is still locked; if it was unlocked in the meantime, no row
    // matches and the call fails.
    if (!db_.execute(u"update czye set mmcw=0 where hyid=? and mmcw>=?"_s,
                     {h.id, kPasswordTries}) ||
        db_.changes() != 1)
        return Out::failure(failed + u"02"_s);

    detail::Entry e;
    e.memberId = h.id;
    e.card = h.card;
    e.name = h.name;
    e.kind = Kind::Unlock;
    // An unlock moves no money, so the entry repeats the balances just read.
    e.principal = held->principal;
    e.bonus = held->bonus;
    e.document = *document;
    e.key = newSaveKey();
    e.note = u"支付密码解锁"_s;
    e.at = now;
    e.operatorName = operatorName;
    // The open transaction is handed over with the entry; this method calls no commit itself.
    const Fetched<qint64> id = ledger.appendDocumented(e, tx, failed);
    if (!id)
        return Out::failure(id.message());
    return detail::postingFrom(e, *id, h.mobile, u"解锁成功!"_s);
}

} // namespace wallet
