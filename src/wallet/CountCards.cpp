// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/CountCards.h"

#include "store/Audit.h"

#include "members/Cards.h"
#include "store/Database.h"
#include "store/Documents.h"
#include "store/Text.h"
#include "store/WalletSchema.h"
#include "wallet/StoredValue.h"

#include <QMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

using store::Fetched;
using store::Money;
using store::Result;

// These texts are also stored data: Steps::write() puts them in the ledger, kindFrom() reads them
// back and the list queries filter by them. Changing one would make the rows already written
// unreadable to posted().
QString countKindText(CountKind kind) {
    switch (kind) {
    case CountKind::Sale:
        return u"售卡"_s;
    case CountKind::Use:
        return u"消费"_s;
    case CountKind::Reversal:
        return u"冲正"_s;
    case CountKind::Refund:
        return u"退卡"_s;
    }
    return {};
}

// The expiry day itself still counts as valid: a card expiring on the 10th is not expired on the
// 10th, but is on the 11th. A card without an expiry date does not expire.
bool MemberCard::expiredOn(const QDate& day) const {
    return expires && *expires < day;
}

namespace {

const QString kReadFailed = u"读取计次卡失败!"_s;
const QString kMemberNotFound = u"此卡号没找到!"_s;
const QString kCardGone = u"该计次卡不存在!"_s;
const QString kLost = u"此卡已挂失，不能使用计次卡!"_s;
const QString kRefunded = u"此计次卡已退卡!"_s;
const QString kExpired = u"此计次卡已过期!"_s;
const QString kNoneLeft = u"该项目剩余次数为0，不能使用!"_s;
const QString kNoKey = u"缺少保存标识，不能保存!"_s;

// The inverse of countKindText(), found by trying each kind, so the texts stand in one place. An
// unknown text gives nullopt, which posted() reports as a failed read.
std::optional<CountKind> kindFrom(const QString& text) {
    for (const CountKind kind :
         {CountKind::Sale, CountKind::Use, CountKind::Reversal, CountKind::Refund})
        if (countKindText(kind) == text)
            return kind;
    return std::nullopt;
}

QString successText(CountKind kind) {
    switch (kind) {
    case CountKind::Sale:
        return u"售卡成功!"_s;
    case CountKind::Use:
        return u"计次消费成功!"_s;
    case CountKind::Reversal:
        return u"冲正成功!"_s;
    case CountKind::Refund:
        return u"退卡成功!"_s;
    }
    return {};
}

std::optional<QDate> dateFrom(const QVariant& stored) {
    if (stored.isNull())
        return std::nullopt;
    // The first ten characters are the date, so a time behind it does no harm. A text that is no
    // date gives an invalid QDate rather than nullopt; Qt orders that before every valid day, so
    // such a card counts as expired and not as unlimited.
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

// The unused share of what was paid, rounded down to the fen: paid × left ÷ sold.
Money unusedShare(Money paid, qint64 left, qint64 sold) {
    // Besides giving zero where nothing is to be paid back, this keeps a zero `sold` away from the
    // divisions below.
    if (sold <= 0 || left <= 0 || paid.isNegative())
        return Money();
    // Caps the share at what was paid and leaves left < sold for the rest, which the argument
    // below relies on.
    if (left >= sold)
        return paid;
    // paid × left = (q × sold + r) × left: exact without a product beyond 64 bits, since
    // left < sold and r < sold.
    const qint64 q = paid.hundredths() / sold;
    // Example: 100.05 paid, 7 of 10 uses left. q is 1000 and r is 5, so the result is 7000 + 35 /
    // 10 = 7003 hundredths, or 70.03; the exact 70.035 is cut, not rounded up.
    const qint64 r = paid.hundredths() % sold;
    return Money::fromHundredths(q * left + r * left / sold);
}

// The key of row `n` (0-based) of a save that writes one ledger row per item: the first row
// carries the save's key itself, so that one lookup finds the save.
QString rowKey(const QString& key, qsizetype n) {
    // With the key "k" the rows get "k", "k#2", "k#3" and so on. The suffix is the row's number
    // counted from 1, so "k#1" does not occur.
    return n == 0 ? key : key + u'#' + QString::number(n + 1);
}

// The member a count card belongs to, as the register holds him now.
struct Holder {
    qint64 id = 0;
    QString card;
    QString name;
    QString mobile;
    QString category;
    // While set, sell(), use() and refund() refuse. reverse() does not look at it, so a use taken
    // wrongly can be given back on a card reported lost.
    bool lost = false;
};

// One count card with its items, read inside the save's transaction.
struct Card {
    qint64 id = 0;
    qint64 memberId = 0;
    // The name copied at the sale, not the one the plan bears today.
    QString plan;
    Money paid;
    std::optional<QDate> expires;
    bool refunded = false;
    struct Item {
        qint64 id = 0;
        QString name;
        // Fixed by the sale; no later step in this code writes it. `left` moves between 0 and this
        // number, and reverse() tests against it.
        int sold = 0;
        int left = 0;
    };
    QList<Item> items;
    // Sums over all items, because a refund values every use alike, whichever item it belongs to.
    // With 4 of 10 left on one item and 5 of 5 on another, the card has 9 of 15 left.
    qint64 sold() const {
        qint64 n = 0;
        for (const Item& i : items)
            n += i.sold;
        return n;
    }
    qint64 left() const {
        qint64 n = 0;
        for (const Item& i : items)
            n += i.left;
        return n;
    }
};

// A ledger row to write.
struct Entry {
    qint64 countCardId = 0;
    qint64 memberId = 0;
    QString card;
    QString name;
    CountKind kind = CountKind::Sale;
    QString plan;
    QString item;
    // Signed as the card's balance moves: the uses sold at a sale, -1 for a use, +1 for a
    // reversal, and minus the remaining uses at a refund.
    qint64 change = 0;
    // The uses left on this item once the row's change is made, not the total of the card.
    qint64 left = 0;
    // Positive for a sale and a refund alike; the kind tells which way the money went. Uses and
    // reversals carry zero.
    Money amount;
    QString payment;
    QString document;
    // The ledger row id of the use given back, set by reverse() alone. That method counts the rows
    // pointing at a use to refuse a second reversal.
    std::optional<qint64> reverses;
    QString key;
    QString at;
    QString operatorName;
};

// The steps every save shares, on the save's connection.
class Steps {
public:
    // Keeps a reference and opens no transaction. Within a save it works inside the one Opening
    // began; cards() and refundAmount() also use it for plain reads.
    explicit Steps(store::Database& db) : db_(db) {}

    // The posting an earlier save with `key` wrote.
    Fetched<std::optional<CountPosting>> posted(const QString& key) {
        using Out = Fetched<std::optional<CountPosting>>;
        // A sale and a refund write one row per item under one document: the posting sums
        // them up.
        const std::optional<store::Rows> rows = db_.query(
            u"select j.id,j.lx,j.dh,j.sj,j.hykh,j.hyxm,h.sjhm,j.jckid,j.mc,j.xm,j.zffs,"
            "(select sum(s.csbd) from jcmx s where s.jckid=j.jckid and s.dh=j.dh and s.lx=j.lx),"
            "(select sum(s.sycs) from jcmx s where s.jckid=j.jckid and s.dh=j.dh and s.lx=j.lx),"
            "(select sum(s.je) from jcmx s where s.jckid=j.jckid and s.dh=j.dh and s.lx=j.lx) "
            "from jcmx j left join hy h on h.id=j.hyid where j.mjh=?"_s,
            {key});
        if (!rows)
            return Out::failure(kReadFailed);
        // An unknown key is a success without a posting, distinct from a failed read: Opening goes
        // on to write in the first case and must stop in the second.
        if (rows->isEmpty())
            return std::optional<CountPosting>();
        const store::Row& r = rows->first();
        const std::optional<CountKind> kind = kindFrom(r.value(1).toString());
        if (!kind)
            return Out::failure(kReadFailed);
        CountPosting p;
        p.id = r.value(0).toLongLong();
        p.kind = *kind;
        p.document = r.value(2).toString();
        p.at = QDateTime::fromString(r.value(3).toString(), u"yyyy-MM-dd hh:mm:ss"_s);
        p.card = r.value(4).toString();
        p.memberName = r.value(5).toString();
        // The mobile number comes from the member register as it is now and is empty once the
        // member is gone, while the card number and name above are those written in the ledger
        // row.
        p.mobile = r.value(6).toString();
        p.countCardId = r.value(7).toLongLong();
        p.plan = r.value(8).toString();
        // The item of the row holding the bare key. For a sale or refund of several items this is
        // the first one, although the sums below cover them all.
        p.item = r.value(9).toString();
        p.payment = r.value(10).toString();
        // A sale of two items with 10 and 5 uses for 300.00 reads back as a change of 15, 15 left
        // and an amount of 300.00. A use or reversal writes one row under its document, so its
        // sums are that row's own values.
        p.usesChange = int(r.value(11).toLongLong());
        p.usesLeft = int(r.value(12).toLongLong());
        p.amount = Money::fromHundredths(r.value(13).toLongLong());
        p.message = successText(p.kind);
        return std::optional<CountPosting>(std::move(p));
    }

    // `sqlCondition` becomes part of the statement, so it must be fixed text with exactly one
    // placeholder, for which `value` is bound. If several members match, the one with the lowest
    // id is taken. No match is a success holding nullopt, which callers report in their own words.
    Fetched<std::optional<Holder>> holder(const QString& sqlCondition, const QVariant& value) {
        using Out = Fetched<std::optional<Holder>>;
        const std::optional<store::Rows> rows =
            db_.query(u"select id,hykh,hyxm,sjhm,klb,ktgsbz from hy where "_s + sqlCondition +
                          u" order by id limit 1"_s,
                      {value});
        if (!rows)
            return Out::failure(u"读取会员资料失败!"_s);
        if (rows->isEmpty())
            return std::optional<Holder>();
        const store::Row& r = rows->first();
        Holder h;
        h.id = r.value(0).toLongLong();
        h.card = r.value(1).toString();
        h.name = r.value(2).toString();
        h.mobile = r.value(3).toString();
        h.category = r.value(4).toString();
        h.lost = r.value(5).toLongLong() != 0;
        return std::optional<Holder>(std::move(h));
    }

    Fetched<std::optional<Card>> card(qint64 id) {
        using Out = Fetched<std::optional<Card>>;
        const std::optional<store::Rows> rows =
            db_.query(u"select id,hyid,mc,sfje,yxq,tk from jck where id=?"_s, {id});
        if (!rows)
            return Out::failure(kReadFailed);
        if (rows->isEmpty())
            return std::optional<Card>();
        const store::Row& r = rows->first();
        Card c;
        c.id = r.value(0).toLongLong();
        c.memberId = r.value(1).toLongLong();
        c.plan = r.value(2).toString();
        c.paid = Money::fromHundredths(r.value(3).toLongLong());
        c.expires = dateFrom(r.value(4));
        c.refunded = r.value(5).toLongLong() != 0;
        // Read in row order, the order in which the sale wrote them. refund() depends on having a
        // stable first item, since that item's row carries the money and the key.
        if (!db_.forEach(u"select id,xm,zcs,sycs from jckmx where jckid=? order by id"_s, {id},
                         [&c](const store::Row& i) {
                             c.items.append({i.value(0).toLongLong(), i.value(1).toString(),
                                             int(i.value(2).toLongLong()),
                                             int(i.value(3).toLongLong())});
                         }))
            return Out::failure(kReadFailed);
        return std::optional<Card>(std::move(c));
    }

    // The next document number (one sequence with every other kind); empty when it cannot
    // be made.
    QString nextDocument() { return store::nextDocument(db_).value_or(QString()); }

    // finish() calls this after the ledger rows are written and before the commit, so a save that
    // is rolled back does not leave its number recorded.
    bool recordDocument(const QString& number) {
        return store::recordDocument(db_, store::kCountCardCounter, number);
    }

    // Writes one row in the order of the column list. An unset `reverses` is bound as NULL, so
    // that a sale, use or refund is not counted as the reversal of anything.
    bool write(const Entry& e) {
        return db_.execute(
            u"insert into jcmx(jckid,hyid,hykh,hyxm,lx,mc,xm,csbd,sycs,je,zffs,dh,cxid,mjh,sj,"
            "jsr) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
            {e.countCardId, e.memberId, e.card, e.name, countKindText(e.kind), e.plan, e.item,
             e.change, e.left, e.amount.hundredths(), e.payment, e.document,
             e.reverses ? QVariant(*e.reverses) : QVariant(), e.key, e.at, e.operatorName});
    }

private:
    store::Database& db_;
};

// The opening of every save: the write transaction, the lookup of its key and the document
// number. The transaction rolls back unless commit() is called.
class Opening {
public:
    // A constructor cannot return a failure, so the caller must look at failure() and then at
    // repeated() before writing. If neither is set, the transaction is open and document() holds
    // the number to use on every row of the save.
    Opening(store::Database& db, const QString& key, const QString& failed)
        : db_(db), steps_(db), tx_(db), failed_(failed) {
        if (key.trimmed().isEmpty()) {
            failure_ = kNoKey;
            return;
        }
        if (!tx_.ok()) {
            // The digits behind the message tell which step failed: 01 the transaction, the
            // read-back or the commit, 02 the card tables, 03 a ledger row, 04 the document
            // number.
            failure_ = failed + u"01"_s;
            return;
        }
        // Looked up inside the write transaction, so that of two saves sent with one key the later
        // one finds the rows of the first instead of writing them twice.
        Fetched<std::optional<CountPosting>> earlier = steps_.posted(key);
        if (!earlier) {
            failure_ = earlier.message();
            return;
        }
        // The save ends here with the first posting, before the caller's checks of card and plan.
        // A sale sent again therefore still reports its success even if the plan has been disabled
        // since.
        if (earlier->has_value()) {
            repeated_ = std::move(**earlier);
            repeated_->repeated = true;
            return;
        }
        document_ = steps_.nextDocument();
        if (document_.isEmpty())
            failure_ = failed + u"04"_s;
    }

    // The message of the opening step that failed.
    const std::optional<QString>& failure() const { return failure_; }
    // The earlier posting of the same key: nothing is to be written.
    const std::optional<CountPosting>& repeated() const { return repeated_; }
    const QString& document() const { return document_; }

    // Records the document number, reads back what was written under `key` and commits.
    Fetched<CountPosting> finish(const QString& key) {
        using Out = Fetched<CountPosting>;
        if (!steps_.recordDocument(document_))
            return Out::failure(failed_ + u"04"_s);
        // The result is read from the ledger rather than put together from the entries, so a first
        // save and a later repeat are built by the same code. It requires that the caller wrote
        // one row under the bare key, which rowKey() gives to row 0.
        Fetched<std::optional<CountPosting>> written = steps_.posted(key);
        if (!written)
            return Out::failure(written.message());
        if (!written->has_value())
            return Out::failure(failed_ + u"01"_s);
        const CountPosting& p = **written;
        // Parts without a value are left out below, so the audit entry of a use, for instance, has
        // neither an amount nor a payment way.
        QVariantMap after{{u"jckid"_s, p.countCardId}, {u"mc"_s, p.plan}};
        if (!p.item.isEmpty())
            after.insert(u"xm"_s, p.item);
        if (p.usesChange != 0)
            after.insert(u"csbd"_s, p.usesChange);
        if (!p.amount.isZero())
            after.insert(u"je"_s, p.amount.text());
        if (!p.payment.isEmpty())
            after.insert(u"zffs"_s, p.payment);
        // Comes before the commit, so that no posting is kept without its audit entry, and takes
        // the posting's own time.
        if (!store::appendAudit(db_,
                                {.action = u"计次卡"_s + countKindText(p.kind),
                                 .table = u"jcmx"_s,
                                 .row = p.document,
                                 .card = p.card,
                                 .after = after},
                                p.at))
            return Out::failure(store::kAuditFailed);
        if (!tx_.commit())
            return Out::failure(failed_ + u"01"_s);
        // `p` refers into `written`, so it must not be used after this move.
        return std::move(**written);
    }

private:
    store::Database& db_;
    Steps steps_;
    // Ends with this object. Each save keeps its Opening as a local of the whole method, so that
    // all writes fall inside the transaction and an early return undoes them.
    store::Transaction tx_;
    QString failed_;
    std::optional<QString> failure_;
    std::optional<CountPosting> repeated_;
    QString document_;
};

} // namespace

Fetched<std::optional<CountPosting>> CountCardService::posted(const QString& key) {
    Fetched<std::optional<CountPosting>> found = Steps(db_).posted(key);
    // Whatever is found by its key was saved earlier, so it is marked as Opening marks it. A
    // caller unsure whether a save went through can ask here without writing anything.
    if (found && found->has_value())
        (*found)->repeated = true;
    return found;
}

Fetched<QList<MemberCard>> CountCardService::cards(const QString& card) {
    using Out = Fetched<QList<MemberCard>>;
    // Members without a card number are never found by one.
    if (card.isEmpty())
        return Out::failure(kMemberNotFound);
    // The number is first put through currentCard() and the member is looked up by the result.
    // sell() differs: it takes the number as given and answers a dead card with a message of its
    // own.
    const Fetched<QString> now = members::currentCard(db_, card);
    if (!now)
        return Out::failure(now.message());
    const Fetched<std::optional<Holder>> holder = Steps(db_).holder(u"hykh=?"_s, *now);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(kMemberNotFound);
    return cardsOf((*holder)->id);
}

// Returns the newest card first, with refunded, expired and used-up cards included; telling them
// apart is left to the caller. Cards and items are read in two passes and joined by card id, as in
// plans().
Fetched<QList<MemberCard>> CountCardService::cardsOf(qint64 memberId) {
    using Out = Fetched<QList<MemberCard>>;
    QList<MemberCard> cards;
    QHash<qint64, qsizetype> at;
    if (!db_.forEach(u"select id,mc,sfje,gmsj,yxq,tk from jck where hyid=? order by id desc"_s,
                     {memberId}, [&](const store::Row& r) {
                         MemberCard c;
                         c.id = r.value(0).toLongLong();
                         c.plan = r.value(1).toString();
                         c.paid = Money::fromHundredths(r.value(2).toLongLong());
                         c.soldAt =
                             QDateTime::fromString(r.value(3).toString(), u"yyyy-MM-dd hh:mm:ss"_s);
                         c.expires = dateFrom(r.value(4));
                         c.refunded = r.value(5).toLongLong() != 0;
                         at.insert(c.id, cards.size());
                         cards.append(std::move(c));
                     }))
        return Out::failure(kReadFailed);
    if (!db_.forEach(u"select m.jckid,m.xm,m.zcs,m.sycs from jckmx m join jck c on c.id=m.jckid "
                     "where c.hyid=? order by m.id"_s,
                     {memberId}, [&](const store::Row& r) {
                         const auto found = at.constFind(r.value(0).toLongLong());
                         if (found != at.constEnd())
                             cards[*found].items.append({r.value(1).toString(),
                                                         int(r.value(2).toLongLong()),
                                                         int(r.value(3).toLongLong())});
                     }))
        return Out::failure(kReadFailed);
    return cards;
}

// Copies the plan's name, price and items to a new card, so that later changes to the plan do not
// reach it, and writes one ledger row per item under one document.
Fetched<CountPosting> CountCardService::sell(const QString& card, qint64 planId,
                                             const QString& payment, const QString& key,
                                             const QString& operatorName, const QDateTime& now) {
    using Out = Fetched<CountPosting>;
    const QString failed = u"售卡失败! "_s;
    // Tested before the transaction is opened, since it needs no stored data.
    if (!paymentWays().contains(payment))
        return Out::failure(u"请选择付款方式!"_s);
    Opening opening(db_, key, failed);
    if (opening.failure())
        return Out::failure(*opening.failure());
    if (opening.repeated())
        return *opening.repeated();
    Steps steps(db_);

    // Every check is made inside the transaction, on the data as it stands now.
    const Fetched<std::optional<Holder>> found = steps.holder(u"hykh=?"_s, card);
    if (!found)
        return Out::failure(found.message());
    // An empty number is refused even if the query matched, because it could match a member stored
    // without a card. A number not found is then checked as a dead card, to give the more exact
    // message.
    if (!found->has_value() || card.isEmpty()) {
        const Fetched<bool> dead = members::isDeadCard(db_, card);
        if (!dead)
            return Out::failure(dead.message());
        return Out::failure(*dead ? members::deadCardMessage(card) : kMemberNotFound);
    }
    const Holder& member = **found;
    if (member.lost)
        return Out::failure(kLost);

    const std::optional<store::Rows> planRows =
        db_.query(u"select mc,jg,yxts,jsrq,klb,qy from jcxm where id=?"_s, {planId});
    if (!planRows)
        return Out::failure(kReadFailed);
    if (planRows->isEmpty())
        return Out::failure(u"该计次卡项目不存在!"_s);
    const store::Row& plan = planRows->first();
    const QString planName = plan.value(0).toString();
    const Money price = Money::fromHundredths(plan.value(1).toLongLong());
    const qint64 days = plan.value(2).toLongLong();
    const std::optional<QDate> endDate = dateFrom(plan.value(3));
    const QString category = plan.value(4).toString();
    if (plan.value(5).toLongLong() == 0)
        return Out::failure(u"该计次卡项目已停用，不能出售!"_s);
    // An empty category lets anyone buy. The rule holds at the sale alone: use() does not ask
    // again, so a member who later changes category keeps his card usable.
    if (!category.isEmpty() && category.compare(member.category, Qt::CaseInsensitive) != 0)
        return Out::failure(u"该计次卡只限【%1】类别的会员购买!"_s.arg(category));
    // check() lets no negative price through, so one found here is treated as a plan that cannot
    // be read.
    if (price.isNegative())
        return Out::failure(kReadFailed);

    // Valid to the end of the sale day plus the days, or of the end date, whichever comes
    // first.
    const QDate day = now.date();
    std::optional<QDate> expires;
    if (days > 0)
        expires = day.addDays(days);
    // Sold on the 10th with 30 days and an end date on the 20th, the card expires on the 20th;
    // with 5 days it expires on the 15th. With 0 days and no end date it has no expiry.
    if (endDate && (!expires || *endDate < *expires))
        expires = endDate;
    // Days above 0 lead past the sale day, so this catches an end date already gone by or
    // unreadable. On the end date itself the plan can still be sold, and the card is then valid
    // for that day.
    if (expires && (!expires->isValid() || *expires < day))
        return Out::failure(u"该计次卡项目已过截止日期，不能出售!"_s);

    QList<PlanItem> items;
    if (!db_.forEach(u"select xm,cs from jcxmmx where xmid=? order by id"_s, {planId},
                     [&items](const store::Row& r) {
                         items.append({r.value(0).toString(), int(r.value(1).toLongLong())});
                     }))
        return Out::failure(kReadFailed);
    // A card without items would write no ledger row, and finish() would find nothing under the
    // key.
    if (items.isEmpty())
        return Out::failure(u"该计次卡项目没有服务项目，不能出售!"_s);

    const QString at = store::timestampText(now);
    if (!db_.execute(u"insert into jck(hyid,xmid,mc,sfje,gmsj,yxq,tk,dh) values(?,?,?,?,?,?,0,?)"_s,
                     {member.id, planId, planName, price.hundredths(), at,
                      expires ? QVariant(*expires) : QVariant(), opening.document()}))
        return Out::failure(failed + u"02"_s);
    // Taken before the item rows are inserted, as they replace the last id.
    const qint64 countCardId = db_.lastInsertId();
    // Each item starts with all its uses left. For a price of 300.00 and two items, the rows carry
    // 300.00 and 0.00 and the keys "k" and "k#2".
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlanItem& item = items[i];
        if (!db_.execute(u"insert into jckmx(jckid,xm,zcs,sycs) values(?,?,?,?)"_s,
                         {countCardId, item.name, item.uses, item.uses}))
            return Out::failure(failed + u"02"_s);
        // The price paid stands on the first item's row, so that the rows of a sale add up
        // to what was paid.
        Entry e{.countCardId = countCardId,
                .memberId = member.id,
                .card = member.card,
                .name = member.name,
                .kind = CountKind::Sale,
                .plan = planName,
                .item = item.name,
                .change = item.uses,
                .left = item.uses,
                .amount = i == 0 ? price : Money(),
                .payment = payment,
                .document = opening.document(),
                .reverses = std::nullopt,
                .key = rowKey(key, i),
                .at = at,
                .operatorName = operatorName};
        if (!steps.write(e))
            return Out::failure(failed + u"03"_s);
    }
    return opening.finish(key);
}

// Takes a single use of one item. The member is found through the card rather than by a card
// number, so a count card stays usable after the member's own card was replaced.
Fetched<CountPosting> CountCardService::use(qint64 countCardId, const QString& item,
                                            const QString& key, const QString& operatorName,
                                            const QDateTime& now) {
    using Out = Fetched<CountPosting>;
    const QString failed = u"计次消费失败! "_s;
    Opening opening(db_, key, failed);
    if (opening.failure())
        return Out::failure(*opening.failure());
    if (opening.repeated())
        return *opening.repeated();
    Steps steps(db_);

    const Fetched<std::optional<Card>> found = steps.card(countCardId);
    if (!found)
        return Out::failure(found.message());
    if (!found->has_value())
        return Out::failure(kCardGone);
    const Card& card = **found;
    const Fetched<std::optional<Holder>> holder = steps.holder(u"id=?"_s, card.memberId);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(kMemberNotFound);
    const Holder& member = **holder;
    if (member.lost)
        return Out::failure(kLost);
    if (card.refunded)
        return Out::failure(u"此计次卡已退卡，不能使用!"_s);
    if (card.expires && *card.expires < now.date())
        return Out::failure(kExpired);
    // Matched exactly, case included, the same way the update below compares. This lookup tells an
    // item the card does not have from one with no uses left.
    const auto named = std::find_if(card.items.cbegin(), card.items.cend(),
                                    [&item](const Card::Item& i) { return i.name == item; });
    if (named == card.items.cend())
        return Out::failure(u"此计次卡没有【%1】项目!"_s.arg(item));

    // The use is taken by one conditional statement: a use taken meanwhile by another
    // counter leaves nothing to take rather than a negative count.
    if (!db_.execute(u"update jckmx set sycs=sycs-1 where jckid=? and xm=? and sycs>=1"_s,
                     {countCardId, item}))
        return Out::failure(failed + u"02"_s);
    // The item was found above, so no changed row means that its uses are gone.
    if (db_.changes() == 0)
        return Out::failure(kNoneLeft);
    // More than one row would mean the name stands twice on the card. Returning here rolls back,
    // so that two uses are not taken for one.
    if (db_.changes() != 1)
        return Out::failure(failed + u"02"_s);
    // Asked from the table after the update, so the ledger row states the count actually stored.
    const Fetched<QVariant> left = db_.scalar(u"select sycs from jckmx where id=?"_s, {named->id});
    if (!left || left->isNull())
        return Out::failure(failed + u"02"_s);

    Entry e{.countCardId = countCardId,
            .memberId = member.id,
            .card = member.card,
            .name = member.name,
            .kind = CountKind::Use,
            .plan = card.plan,
            .item = item,
            .change = -1,
            .left = left->toLongLong(),
            .amount = Money(),
            .payment = QString(),
            .document = opening.document(),
            .reverses = std::nullopt,
            .key = key,
            .at = store::timestampText(now),
            .operatorName = operatorName};
    if (!steps.write(e))
        return Out::failure(failed + u"03"_s);
    return opening.finish(key);
}

// Gives back one use, named by its ledger row id. Neither the expiry date nor a lost member card
// stands in the way. The use's own row stays as it is; a new row pointing to it records the
// return.
Fetched<CountPosting> CountCardService::reverse(qint64 useId, const QString& key,
                                                const QString& operatorName, const QDateTime& now) {
    using Out = Fetched<CountPosting>;
    const QString failed = u"冲正失败! "_s;
    Opening opening(db_, key, failed);
    if (opening.failure())
        return Out::failure(*opening.failure());
    if (opening.repeated())
        return *opening.repeated();
    Steps steps(db_);

    // The last column counts the reversals already pointing at this row. It is read inside the
    // write transaction, so two reversals of one use cannot both see 0.
    const std::optional<store::Rows> rows = db_.query(
        u"select jckid,hyid,hykh,hyxm,lx,mc,xm,"
        "(select count(*) from jcmx r where r.cxid=jcmx.id and r.lx=?) from jcmx where id=?"_s,
        {countKindText(CountKind::Reversal), useId});
    if (!rows)
        return Out::failure(kReadFailed);
    if (rows->isEmpty())
        return Out::failure(u"该计次消费记录不存在!"_s);
    const store::Row& use = rows->first();
    // Refuses sales and refunds, and reversals too: a reversal cannot itself be undone this way.
    if (use.value(4).toString() != countKindText(CountKind::Use))
        return Out::failure(u"只能冲正计次消费记录!"_s);
    if (use.value(7).toLongLong() > 0)
        return Out::failure(u"该计次消费记录已经冲正过了!"_s);
    const qint64 countCardId = use.value(0).toLongLong();
    const QString item = use.value(6).toString();

    const Fetched<std::optional<Card>> found = steps.card(countCardId);
    if (!found)
        return Out::failure(found.message());
    if (!found->has_value())
        return Out::failure(kCardGone);
    // The refund set the remaining uses to 0 and paid for them; a use given back afterwards would
    // stand on a card that is closed.
    if ((*found)->refunded)
        return Out::failure(u"此计次卡已退卡，不能冲正!"_s);
    // The ledger keeps the item's name, not its row id, so the item has to be found by name on the
    // card.
    const auto named = std::find_if((*found)->items.cbegin(), (*found)->items.cend(),
                                    [&item](const Card::Item& i) { return i.name == item; });
    if (named == (*found)->items.cend())
        return Out::failure(u"此计次卡没有【%1】项目!"_s.arg(item));

    // The row names the member as the register holds him now (a replaced card shows its
    // new number); a member no longer registered keeps the names of the use.
    const Fetched<std::optional<Holder>> holder = steps.holder(u"id=?"_s, use.value(1));
    if (!holder)
        return Out::failure(holder.message());
    const qint64 memberId = use.value(1).toLongLong();
    const QString card = holder->has_value() ? (*holder)->card : use.value(2).toString();
    const QString name = holder->has_value() ? (*holder)->name : use.value(3).toString();

    // The condition keeps the uses left from rising above the number sold: an item with 10 of 10
    // left changes no row and the reversal fails. changes() is reached only when the update itself
    // succeeded.
    if (!db_.execute(u"update jckmx set sycs=sycs+1 where id=? and sycs<zcs"_s, {named->id}) ||
        db_.changes() != 1)
        return Out::failure(failed + u"02"_s);
    // The new count is the one read above plus 1, which holds because the read and the update
    // share one transaction.
    Entry e{.countCardId = countCardId,
            .memberId = memberId,
            .card = card,
            .name = name,
            .kind = CountKind::Reversal,
            .plan = use.value(5).toString(),
            .item = item,
            .change = 1,
            .left = named->left + 1,
            .amount = Money(),
            .payment = QString(),
            .document = opening.document(),
            .reverses = useId,
            .key = key,
            .at = store::timestampText(now),
            .operatorName = operatorName};
    if (!steps.write(e))
        return Out::failure(failed + u"03"_s);
    return opening.finish(key);
}

namespace {

// Why a card cannot be refunded on `day`, if it cannot.
std::optional<QString> refundRefusal(const Card& card, const QDate& day) {
    // Shared by refundAmount() and refund(), so that the amount shown and the refund itself are
    // refused for the same reasons. A card reported lost is tested in refund() alone.
    if (card.refunded)
        return kRefunded;
    if (card.expires && *card.expires < day)
        return u"此计次卡已过期，不能退卡!"_s;
    return std::nullopt;
}

} // namespace

// Writes nothing. refund() works the amount out again from the card as it stands then, so a use
// taken in between makes the money paid back lower than the amount shown here.
Fetched<Money> CountCardService::refundAmount(qint64 countCardId, const QDate& day) {
    const Fetched<std::optional<Card>> found = Steps(db_).card(countCardId);
    if (!found)
        return Fetched<Money>::failure(found.message());
    if (!found->has_value())
        return Fetched<Money>::failure(kCardGone);
    const Card& card = **found;
    if (const std::optional<QString> refusal = refundRefusal(card, day))
        return Fetched<Money>::failure(*refusal);
    return unusedShare(card.paid, card.left(), card.sold());
}

// Closes the card, sets every item to no uses left and records the money for the unused share, all
// in one transaction.
Fetched<CountPosting> CountCardService::refund(qint64 countCardId, const QString& payment,
                                               const QString& key, const QString& operatorName,
                                               const QDateTime& now) {
    using Out = Fetched<CountPosting>;
    const QString failed = u"退卡失败! "_s;
    if (!paymentWays().contains(payment))
        return Out::failure(u"请选择退款方式!"_s);
    Opening opening(db_, key, failed);
    if (opening.failure())
        return Out::failure(*opening.failure());
    if (opening.repeated())
        return *opening.repeated();
    Steps steps(db_);

    const Fetched<std::optional<Card>> found = steps.card(countCardId);
    if (!found)
        return Out::failure(found.message());
    if (!found->has_value())
        return Out::failure(kCardGone);
    const Card& card = **found;
    if (const std::optional<QString> refusal = refundRefusal(card, now.date()))
        return Out::failure(*refusal);
    const Fetched<std::optional<Holder>> holder = steps.holder(u"id=?"_s, card.memberId);
    if (!holder)
        return Out::failure(holder.message());
    if (!holder->has_value())
        return Out::failure(kMemberNotFound);
    const Holder& member = **holder;
    // Whoever holds a card reported lost must not take its money.
    if (member.lost)
        return Out::failure(kLost);
    // With 300.00 paid and 9 of 15 uses left this is 180.00.
    const Money amount = unusedShare(card.paid, card.left(), card.sold());

    // The condition on tk lets a card be closed once; if it is already closed no row changes and
    // the refund is refused.
    if (!db_.execute(u"update jck set tk=1 where id=? and tk=0"_s, {countCardId}))
        return Out::failure(failed + u"02"_s);
    if (db_.changes() != 1)
        return Out::failure(kRefunded);
    const QString at = store::timestampText(now);
    // Used-up items get a row as well, with a change of 0. The first row must exist in any case,
    // since it carries the key and the money even when its own item has nothing left.
    for (qsizetype i = 0; i < card.items.size(); ++i) {
        const Card::Item& item = card.items[i];
        // Requires the count from which the amount was worked out. If it no longer matches, the
        // whole refund is rolled back, including the closing of the card.
        if (!db_.execute(u"update jckmx set sycs=0 where id=? and sycs=?"_s,
                         {item.id, item.left}) ||
            db_.changes() != 1)
            return Out::failure(failed + u"02"_s);
        // The money paid back stands on the first item's row.
        Entry e{.countCardId = countCardId,
                .memberId = member.id,
                .card = member.card,
                .name = member.name,
                .kind = CountKind::Refund,
                .plan = card.plan,
                .item = item.name,
                .change = -item.left,
                .left = 0,
                .amount = i == 0 ? amount : Money(),
                .payment = payment,
                .document = opening.document(),
                .reverses = std::nullopt,
                .key = rowKey(key, i),
                .at = at,
                .operatorName = operatorName};
        if (!steps.write(e))
            return Out::failure(failed + u"03"_s);
    }
    return opening.finish(key);
}

// Asks whether some card not refunded and not expired on `day` still has uses left. The exists
// stops at the first match, which makes it cheaper than outstanding(), where the same cards are
// valued.
Fetched<bool> CountCardService::anyOutstanding(const QDate& day) {
    const Fetched<QVariant> any =
        db_.scalar(u"select exists(select 1 from jck c join jckmx m on m.jckid=c.id "
                   "where c.tk=0 and (c.yxq is null or c.yxq>=?) and m.sycs>0)"_s,
                   {day});
    if (!any)
        return Fetched<bool>::failure(kReadFailed);
    return any->toLongLong() != 0;
}

Fetched<QList<CountOutstanding>> CountCardService::outstanding(const QDate& day) {
    using Out = Fetched<QList<CountOutstanding>>;
    // Per card, then summed per category in the member's category as it stands now; cards
    // of members no longer registered count under ''.
    QMap<QString, CountOutstanding> byCategory;
    // The row callback has no way to report an error, so a sum that cannot be formed is noted here
    // and turns into a failure after the query.
    bool exact = true;
    // Grouping by card gives one row per card, so the price paid counts once however many items
    // are joined to it. The having clause drops used-up cards.
    if (!db_.forEach(u"select coalesce(h.klb,''),c.sfje,sum(m.zcs),sum(m.sycs) "
                     "from jck c join jckmx m on m.jckid=c.id left join hy h on h.id=c.hyid "
                     "where c.tk=0 and (c.yxq is null or c.yxq>=?) "
                     "group by c.id,h.id having sum(m.sycs)>0"_s,
                     {day},
                     [&](const store::Row& r) {
                         const QString category = r.value(0).toString();
                         // The first card of a category creates its entry here.
                         CountOutstanding& o = byCategory[category];
                         o.category = category;
                         ++o.cards;
                         o.usesLeft += r.value(3).toLongLong();
                         // The same share refundAmount() gives, cut per card and then added. Three
                         // cards of 100.00 with 1 of 3 uses left add up to 99.99, not 100.00.
                         const Money share =
                             unusedShare(Money::fromHundredths(r.value(1).toLongLong()),
                                         r.value(3).toLongLong(), r.value(2).toLongLong());
                         const std::optional<Money> sum = o.value.plus(share);
                         if (!sum)
                             exact = false;
                         else
                             o.value = *sum;
                     }) ||
        !exact)
        return Out::failure(kReadFailed);
    // QMap keeps its keys sorted, so the list comes ordered by category, with '' first.
    return byCategory.values();
}

namespace {

// Every stored time of the days from `from` to `to` lies between the two bounds.
store::Values dayRange(const QDate& from, const QDate& to) {
    // Stored times go down to the second and SQL's between includes both ends, so 23:59:59 takes
    // in the whole last day. If `from` lies after `to`, nothing matches.
    return {store::timestampText(from, QTime(0, 0, 0)),
            store::timestampText(to, QTime(23, 59, 59))};
}

store::ListQuery kindsBetween(CountKind a, CountKind b, const QDate& from, const QDate& to) {
    // The values must follow the placeholders: the two kinds first, then the two times.
    return store::ListQuery::filtered(
        u"jcmx"_s, u"lx in (?,?) and sj between ? and ?"_s,
        store::Values{countKindText(a), countKindText(b)} + dayRange(from, to), u"sj desc"_s);
}

} // namespace

store::ListQuery CountCardService::sales(const QDate& from, const QDate& to) {
    // Refunds stand among the sales, so the list shows money taken and money paid back together.
    return kindsBetween(CountKind::Sale, CountKind::Refund, from, to);
}

store::ListQuery CountCardService::uses(const QDate& from, const QDate& to) {
    // Reversals stand beside the uses they undo; nothing is netted out.
    return kindsBetween(CountKind::Use, CountKind::Reversal, from, to);
}

store::ListQuery CountCardService::ledgerOf(qint64 memberId) {
    // Selected by member id rather than card number, so the rows written under a replaced card are
    // included.
    return store::ListQuery::filtered(u"jcmx"_s, u"hyid=?"_s, {memberId}, u"id desc"_s);
}

QString CountCardService::useNotice(const QString& shop, const CountPosting& posting) {
    // Any kind other than a reversal is worded as a use, and the text below always says one use.
    // It therefore fits postings of use() and reverse(), which move exactly one, but not a sale or
    // refund.
    const QString what = posting.kind == CountKind::Reversal ? u"本次冲正退回"_s : u"本次使用"_s;
    return u"【"_s + shop + u"】您的VIP卡号"_s + posting.card + u"计次卡"_s + posting.plan +
           u"的"_s + posting.item + what + u"1次，剩余"_s + QString::number(posting.usesLeft) +
           u"次。"_s;
}

} // namespace wallet
