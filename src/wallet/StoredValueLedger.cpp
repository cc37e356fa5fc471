// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValueLedger.h"

#include "store/Audit.h"

#include "store/Documents.h"
#include "store/Text.h"
#include "store/WalletSchema.h"

using namespace Qt::Literals::StringLiterals;

namespace wallet::detail {

using store::Fetched;
using store::Money;

namespace {

// holderFrom reads these columns by position, so their order here and its indexes 0 to 5 must
// change together.
const QString kHolderColumns = u"select id,hykh,hyxm,klb,sjhm,ktgsbz from hy "_s;

// The ledger's columns as postingFrom reads them, with the member's mobile number now.
const QString kPostingColumns =
    u"select c.id,c.lx,c.dh,c.sj,c.hykh,c.hyxm,c.je,c.bjbd,c.zsbd,c.bjye,c.zsye,c.zffs,h.sjhm,"
    "c.hyid from czmx c left join hy h on h.id=c.hyid "_s;

// Turns the text in lx back into a Kind by comparing it with kindText of each kind, the same
// function append uses to write it. A new Kind must join this list, or its rows can be written but
// not read; changing a kind's text has the same effect on the rows already stored.
std::optional<Kind> kindFrom(const QString& text) {
    for (Kind k : {Kind::Recharge, Kind::Payment, Kind::Refund, Kind::Return, Kind::Adjustment,
                   Kind::CarryOver, Kind::Unlock})
        if (kindText(k) == text)
            return k;
    return std::nullopt;
}

// A NULL or zero ktgsbz reads as 0 and means no reported loss; any other number sets verbalLoss.
Holder holderFrom(const store::Row& r) {
    return {r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
            r.value(3).toString(),   r.value(4).toString(), r.value(5).toLongLong() != 0};
}

} // namespace

// If several members share a card number, the lowest id wins. A failed read and an unknown card
// stay apart: the first is a failure, the second a success holding nullopt, so callers must test
// both.
Fetched<std::optional<Holder>> Ledger::holderByCard(const QString& card) {
    const auto rows = db_.query(kHolderColumns + u"where hykh=? order by id limit 1"_s, {card});
    if (!rows)
        return Fetched<std::optional<Holder>>::failure(kMemberReadFailed);
    if (rows->isEmpty())
        return std::optional<Holder>();
    return std::optional<Holder>(holderFrom(rows->first()));
}

Fetched<std::optional<Holder>> Ledger::holderById(qint64 memberId) {
    const auto rows = db_.query(kHolderColumns + u"where id=?"_s, {memberId});
    if (!rows)
        return Fetched<std::optional<Holder>>::failure(kMemberReadFailed);
    if (rows->isEmpty())
        return std::optional<Holder>();
    return std::optional<Holder>(holderFrom(rows->first()));
}

// Nullopt tells a member without a balance row from one whose row holds zero; current drops that
// difference.
Fetched<std::optional<Held>> Ledger::held(qint64 memberId) {
    const auto rows = db_.query(u"select bj,zs,zfmm,mmcw from czye where hyid=?"_s, {memberId});
    if (!rows)
        return Fetched<std::optional<Held>>::failure(kBalanceReadFailed);
    if (rows->isEmpty())
        return std::optional<Held>();
    const store::Row& r = rows->first();
    return std::optional<Held>(Held{fen(r.value(0)), fen(r.value(1)), r.value(2).toString(),
                                    int(r.value(3).toLongLong())});
}

// The insert selects nothing when the row exists, so calling this again is harmless and true does
// not mean a row was added. Only hyid is given, which leaves the other columns to their table
// defaults.
bool Ledger::ensureRow(qint64 memberId) {
    return db_.execute(u"insert into czye(hyid) select ? where not exists "
                       "(select 1 from czye where hyid=?)"_s,
                       {memberId, memberId});
}

// Only reads: a member without a row gets a default Held with zero money, no password and no wrong
// tries, and no row is made for him.
Fetched<Held> Ledger::current(qint64 memberId) {
    const Fetched<std::optional<Held>> row = held(memberId);
    if (!row)
        return Fetched<Held>::failure(row.message());
    return row->value_or(Held());
}

// The condition is joined into the SQL text, so it must stay a fixed string with one placeholder;
// the changing part goes in as the bound value.
Fetched<std::optional<Posting>> Ledger::postingWhere(const QString& condition,
                                                     const QVariant& value) {
    using Out = Fetched<std::optional<Posting>>;
    const auto rows = db_.query(kPostingColumns + condition, {value});
    if (!rows)
        return Out::failure(u"读取储值明细失败!"_s);
    if (rows->isEmpty())
        return std::optional<Posting>();
    const store::Row& r = rows->first();
    const std::optional<Kind> kind = kindFrom(r.value(1).toString());
    // An unknown kind fails the read, because falling back to the Posting default would show the
    // row as a recharge.
    if (!kind)
        return Out::failure(u"读取储值明细失败!"_s);
    Posting p;
    p.id = r.value(0).toLongLong();
    p.kind = *kind;
    p.document = r.value(2).toString();
    // The pattern must match the text stored in sj, which append writes through
    // store::timestampText; text that does not fit gives an invalid QDateTime.
    p.at = QDateTime::fromString(r.value(3).toString(), u"yyyy-MM-dd hh:mm:ss"_s);
    p.card = r.value(4).toString();
    p.memberName = r.value(5).toString();
    p.amount = fen(r.value(6));
    p.principalChange = fen(r.value(7));
    p.bonusChange = fen(r.value(8));
    p.principal = fen(r.value(9));
    p.bonus = fen(r.value(10));
    p.payment = r.value(11).toString();
    // The left join keeps ledger rows whose member is no longer in hy; their mobile is then empty,
    // while card and name come from the ledger row itself.
    p.mobile = r.value(12).toString();
    p.memberId = r.value(13).toLongLong();
    return std::optional<Posting>(std::move(p));
}

// Looks the key up in mjh, where append stored it. The posting comes back with repeated false and
// no message, so the caller fills those in.
Fetched<std::optional<Posting>> Ledger::posted(const QString& key) {
    return postingWhere(u"where c.mjh=?"_s, key);
}

Fetched<std::optional<Posting>> Ledger::row(qint64 id) {
    return postingWhere(u"where c.id=?"_s, id);
}

std::optional<QString> Ledger::nextDocument() {
    return store::nextDocument(db_);
}

bool Ledger::recordDocument(const QString& number) {
    return store::recordDocument(db_, store::kStoredValueCounter, number);
}

// Row, counter and audit entry are all written before the commit, so they stand or fall together.
// Every early return leaves tx uncommitted. The balance row is not touched here: the caller
// changes it in the same transaction.
store::Fetched<qint64> Ledger::appendDocumented(const Entry& entry, store::Transaction& tx,
                                                const QString& failed) {
    const std::optional<qint64> id = append(entry);
    if (!id)
        return store::Fetched<qint64>::failure(failed + u"01"_s);
    if (!recordDocument(entry.document))
        return store::Fetched<qint64>::failure(detail::kDocumentFailed);
    // A save of its own (recharge, refund, adjustment, carry-over, unlock) is one audit row;
    // payments and give-backs belong to the counter's save, which writes its own.
    const auto before = [&entry](const store::Money& now, const store::Money& change) {
        // The entry carries only the balance after the change, so the one before is worked back:
        // 150.00 after a change of +50.00 gives 100.00, and 70.00 after −30.00 also gives 100.00.
        // If the subtraction yields no value, zero is recorded.
        return now.minus(change).value_or(store::Money()).text();
    };
    if (!store::appendAudit(db_,
                            {.action = u"储值"_s + kindText(entry.kind),
                             .table = u"czmx"_s,
                             .row = entry.document,
                             .card = entry.card,
                             .before = {{u"bjye"_s, before(entry.principal, entry.principalChange)},
                                        {u"zsye"_s, before(entry.bonus, entry.bonusChange)}},
                             .after = {{u"bjye"_s, entry.principal.text()},
                                       {u"zsye"_s, entry.bonus.text()},
                                       {u"je"_s, entry.amount.text()},
                                       {u"zffs"_s, entry.payment}},
                             .reason = entry.note,
                             .operatorName = entry.operatorName},
                            entry.at))
        return store::Fetched<qint64>::failure(store::kAuditFailed);
    if (!tx.commit())
        return store::Fetched<qint64>::failure(failed + u"01"_s);
    return *id;
}

// Writes the balances exactly as the entry gives them, so the caller must have worked them out to
// match czye. A missing reverses is stored as NULL in cxid.
std::optional<qint64> Ledger::append(const Entry& e) {
    if (!db_.execute(u"insert into czmx(hyid,hykh,hyxm,lx,je,bjbd,zsbd,bjye,zsye,zffs,dh,cxid,"
                     "mjh,bz,sj,jsr) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                     {e.memberId, e.card, e.name, kindText(e.kind), e.amount.hundredths(),
                      e.principalChange.hundredths(), e.bonusChange.hundredths(),
                      e.principal.hundredths(), e.bonus.hundredths(), e.payment, e.document,
                      e.reverses ? QVariant(*e.reverses) : QVariant(), e.key, e.note,
                      store::timestampText(e.at), e.operatorName}) ||
        db_.changes() != 1)
        return std::nullopt;
    // Read straight after the insert, since a later insert on the same connection would replace
    // it.
    return db_.lastInsertId();
}

// Builds the result from the entry just written, without reading the row again; its fields should
// stay in step with those postingWhere fills.
Posting postingFrom(const Entry& e, qint64 id, const QString& mobile, const QString& message) {
    Posting p;
    p.id = id;
    p.memberId = e.memberId;
    p.kind = e.kind;
    p.document = e.document;
    // Drops the milliseconds, as the stored time has whole seconds: 14:05:09.730 becomes 14:05:09,
    // the same value a later read of the row gives.
    p.at = QDateTime(e.at.date(),
                     QTime(e.at.time().hour(), e.at.time().minute(), e.at.time().second()));
    p.card = e.card;
    p.memberName = e.name;
    p.mobile = mobile;
    p.amount = e.amount;
    p.principalChange = e.principalChange;
    p.bonusChange = e.bonusChange;
    p.principal = e.principal;
    p.bonus = e.bonus;
    p.payment = e.payment;
    p.message = message;
    return p;
}

Fetched<Money> typedAmount(const QString& text, const QString& title, bool signedAllowed,
                           bool zeroAllowed) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (zeroAllowed)
            return Money();
        return Fetched<Money>::failure(u"请输入"_s + title + u"!"_s);
    }
    const Fetched<Money> value = Money::parse(t, title);
    if (!value)
        return value;
    // Fen are the smallest unit: a third decimal other than zeros is no amount of money.
    const qsizetype point = t.indexOf(u'.');
    if (point >= 0) {
        // Starts at the third decimal: in 12.345 the point is at index 2, so index 5 holds the 5
        // and the text is refused. 12.300 passes, and for 12.5 the loop does not run.
        for (qsizetype i = point + 3; i < t.size(); ++i)
            if (t.at(i) != u'0')
                return Fetched<Money>::failure(title + u"最多两位小数!"_s);
    }
    if (!value->fitsStored())
        return Fetched<Money>::failure(title + u"数值过大!"_s);
    if (value->isNegative() && !signedAllowed)
        return Fetched<Money>::failure(title + u"不能小于零!"_s);
    // Separate from the sign test: with signedAllowed but not zeroAllowed, −5 is accepted and 0 is
    // still refused.
    if (value->isZero() && !zeroAllowed)
        return Fetched<Money>::failure(title + u"必须大于零!"_s);
    return value;
}

} // namespace wallet::detail
