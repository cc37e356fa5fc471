// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"

#include "store/Audit.h"

#include "gifts/StockService.h"
#include "members/Points.h"
#include "store/Database.h"
#include "store/Documents.h"
#include "store/ListQuery.h"
#include "store/NewDatabase.h"
#include "store/SaveKeys.h"
#include "store/Session.h"
#include "store/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

using store::Money;

// The member of a card with the columns of its category. Categories are named by the
// member row; a member without a name of a category has none.
const QString kMemberSql =
    u"select h.id,h.hykh,h.klb,h.hyxm,h.xb,h.sfzh,h.sr,h.jf,h.dz,h.gddh,h.sjhm,h.qyrq,"
    "h.ktgsbz,h.tjrkh,h.tjrxm,h.tcbl,k.id,k.jfbl,k.lp,k.xj "
    "from hy h left join klb k on k.klb=h.klb and h.klb<>'' "
    "where h.hykh=? order by h.id limit 1"_s;

const QString kReadFailed = u"读取会员资料失败!"_s;
const QString kHistoryFailed = u"读取积分历史失败!"_s;
const QString kGiftPointsTooLarge = u"本次兑换积分数值过大!"_s;
const QString kNoKey = u"缺少保存标识，不能保存!"_s;
const QString kUnreachable =
    u"无法连接数据库服务器，不能确认这笔是否已经保存。请检查网络后再按“确定”，这笔不会重复保存。"_s;

// One row of kMemberSql; nullopt when a number column holds no number.
std::optional<CounterMember> memberFrom(const store::Row& r) {
    // The positions read here follow the select list of kMemberSql: 13 to 15 are the referrer and
    // the rate, 16 to 19 the category. Adding or moving a column there means renumbering here, and
    // in members::memberFromRow where it reads the same row.
    std::optional<members::Member> member = members::memberFromRow(r);
    if (!member)
        return std::nullopt;
    CounterMember c;
    c.member = std::move(*member);
    c.referrerCard = r.value(13).toString().trimmed();
    c.referrerName = r.value(14).toString();
    // An unreadable rate counts as zero, so the member can still be served and the referrer simply
    // earns nothing.
    c.commissionRate = Money::fromStored(r.value(15)).value_or(Money());
    // Column 16 is the id of the joined category. Null means the left join matched none, and then
    // the ratio stays unset and both permissions keep their defaults.
    if (!r.value(16).isNull()) {
        const std::optional<Money> ratio = Money::fromStored(r.value(17));
        // A ratio of zero or less is left unset like a missing one, so later code has a single
        // case to test and never divides by it.
        if (ratio && *ratio > Money())
            c.ratio = ratio;
        c.giftsAllowed = r.value(18).toLongLong() != 0;
        c.cashAllowed = r.value(19).toLongLong() != 0;
    }
    return c;
}

// A number the operator typed into an amount box: empty is 0; never negative.
store::Fetched<Money> amountFrom(const QString& text, const QString& title) {
    // Because a blank text succeeds as zero, a caller that needs a typed value has to test the
    // text itself, as giftLinePoints() and the goods loop of saveGoods() do.
    if (text.trimmed().isEmpty())
        return Money();
    store::Fetched<Money> value = Money::parse(text, title);
    if (!value)
        return value;
    if (!value->fitsStored())
        return store::Fetched<Money>::failure(title + u"数值过大!"_s);
    if (value->isNegative())
        return store::Fetched<Money>::failure(title + u"不能小于零!"_s);
    return value;
}

// quantity × each, exactly; nullopt beyond what a number column holds.
std::optional<Money> times(Money quantity, Money each) {
    // The quantity is a whole number of units.
    const qint64 n = quantity.hundredths() / 100;
    // The product is already in hundredths, since only the quantity was scaled down: 3 units (300
    // hundredths, so n is 3) at 12.50 each (1250) give 3750, which is 37.50.
    qint64 product = 0;
    // The builtin returns true when the 64-bit product overflows. The range of a number column is
    // narrower, so the total is tested again with fitsStored().
    if (__builtin_mul_overflow(each.hundredths(), n, &product))
        return std::nullopt;
    const Money total = Money::fromHundredths(product);
    return total.fitsStored() ? std::optional<Money>(total) : std::nullopt;
}

// Pads the step number of a failure message: 4 becomes "04".
QString twoDigits(int step) {
    return u"%1"_s.arg(step, 2, 10, QChar(u'0'));
}

} // namespace

QString paymentWayText(PaymentWay way, bool isReturn) {
    if (way == PaymentWay::Cash)
        return u"现金"_s;
    return isReturn ? u"退回储值"_s : u"储值"_s;
}

QString missingRatioMessage() {
    return u"该会员没有设置卡类别或没有定义卡类别的积分比例，请在会员信息里设置会员类别。"_s;
}

// The ratio is the amount that earns one point, so points are amount divided by ratio: 100 at a
// ratio of 10 gives 10. The caller passes the rounding from the level rules, so it is applied
// once, in the division.
std::optional<Money> CounterService::pointsFor(Money amount, std::optional<Money> ratio,
                                               Money::Rounding rounding) {
    if (!ratio || *ratio <= Money())
        return std::nullopt;
    const std::optional<Money> points = amount.dividedBy(*ratio, rounding);
    // A ratio below 1 makes the points larger than the amount, so an amount that fits a column can
    // still give points that do not.
    if (!points || !points->fitsStored())
        return std::nullopt;
    return points;
}

namespace {

// The card's history summary of the card panel: purchases, returns and commissions count
// as visits; redemptions do not.
bool readHistory(store::Database& db, const QString& card, qint64* visits, Money* total) {
    // A row with an unreadable number, or a sum that cannot be formed, clears this flag and the
    // loop runs on. Both outputs are then incomplete, so a caller must not use them after a false
    // answer.
    bool exact = true;
    *visits = 0;
    *total = Money();
    const bool ran = db.forEach(u"select zjjf from lsjl where hykh=? and zjyy<>?"_s,
                                {card, QString(kRedemptionReason)}, [&](const store::Row& r) {
                                    const std::optional<Money> points =
                                        Money::fromStored(r.value(0));
                                    const std::optional<Money> sum =
                                        points ? total->plus(*points) : std::nullopt;
                                    if (!sum)
                                        exact = false;
                                    else
                                        *total = *sum;
                                    ++*visits;
                                });
    return ran && exact;
}

} // namespace

// Works out the state of a card for the panel. The order decides which state wins: a verbal loss
// on the member row, then a replaced card, then a card nobody holds. History and level rules are
// read only for a card that passes all three, so the other states come back without them. Nothing
// is locked here, which is why a save reads the member again inside its own transaction.
store::Fetched<CardCheck> CounterService::checkCard(const QString& card) {
    using Out = store::Fetched<CardCheck>;
    CardCheck check;
    const auto rows = db_.query(kMemberSql, {card});
    if (!rows)
        return Out::failure(kReadFailed);
    std::optional<CounterMember> member;
    if (!rows->isEmpty()) {
        member = memberFrom(rows->first());
        if (!member)
            return Out::failure(kReadFailed);
        if (member->member.verbalLoss) {
            check.state = CardState::VerbalLoss;
            return check;
        }
    }
    // Looked up even when no member row was found, so that a card replaced after a loss answers
    // FormalLoss. Testing for the missing member first would report such a card as NotFound.
    const store::Fetched<QVariant> replaced =
        db_.scalar(u"select count(*) from zsgs where jkh=?"_s, {card});
    if (!replaced)
        return Out::failure(u"读取挂失记录失败!"_s);
    if (replaced->toLongLong() > 0) {
        check.state = CardState::FormalLoss;
        return check;
    }
    if (!member) {
        check.state = CardState::NotFound;
        return check;
    }
    if (!readHistory(db_, card, &check.visits, &check.historyTotal))
        return Out::failure(kHistoryFailed);

    // Rules that cannot be read fail the whole check, because the panel would otherwise show an
    // accepted card without them.
    store::Fetched<LevelRules> rules = LevelRuleService(db_).read();
    if (!rules)
        return Out::failure(rules.message());
    check.rules = *rules;
    check.member = std::move(*member);
    check.state = CardState::Accepted;
    return check;
}

store::Fetched<Money> CounterService::typedAmount(const QString& text, bool isReturn) {
    return amountFrom(text, isReturn ? u"本次退货金额"_s : u"本次消费金额"_s);
}

// Adds up the amounts of the lines as far as they can be read. Blank and unreadable lines are
// passed over without a message, since a line may be half typed: "12.50", "abc" and "7.50" give
// 20.00. An empty result means that no line held a readable amount, which is different from a sum
// of zero.
std::optional<Money> CounterService::goodsSum(const QList<GoodsLine>& lines) {
    std::optional<Money> sum;
    for (const GoodsLine& line : lines) {
        const QString text = line.amount.trimmed();
        if (text.isEmpty())
            continue;
        const store::Fetched<Money> amount = Money::parse(text);
        if (!amount)
            continue;
        const std::optional<Money> next = sum.value_or(Money()).plus(*amount);
        sum = next ? next : sum.value_or(Money());
    }
    return sum;
}

// Has three outcomes: a failure with its message, an empty value for a blank line, or the points
// the line costs. giftPoints() relies on the empty value to skip blank grid rows without refusing
// the form.
store::Fetched<std::optional<Money>> CounterService::giftLinePoints(const GiftLine& line) {
    using Out = store::Fetched<std::optional<Money>>;
    const QString name = line.name.trimmed();
    const QString quantityText = line.quantity.trimmed();
    if (name.isEmpty() && quantityText.isEmpty())
        return std::optional<Money>();
    if (name.isEmpty())
        return Out::failure(u"礼品名称不完整!"_s);
    const store::Fetched<Money> quantity = amountFrom(quantityText, u"兑换数量"_s);
    // The tests run left to right, so the quantity is read only after it is known to have parsed.
    // The remainder keeps whole units: 2 is 200 hundredths and passes, 2.5 is 250 and leaves 50.
    // times() depends on this, because it drops the fraction.
    if (quantityText.isEmpty() || !quantity || quantity->isZero() ||
        quantity->hundredths() % 100 != 0)
        return Out::failure(u"兑换数量必须是大于零的整数!"_s);
    const std::optional<Money> total = times(*quantity, line.pointsEach);
    if (!total)
        return Out::failure(kGiftPointsTooLarge);
    return std::optional<Money>(*total);
}

// The first line that fails decides the message. The sum is tested after each addition, so neither
// a single line nor the total can exceed what a number column holds. No lines, or only blank ones,
// give zero, which redeem() refuses.
store::Fetched<Money> CounterService::giftPoints(const QList<GiftLine>& lines) {
    Money points;
    for (const GiftLine& line : lines) {
        const store::Fetched<std::optional<Money>> value = giftLinePoints(line);
        if (!value)
            return store::Fetched<Money>::failure(value.message());
        if (!value->has_value())
            continue;
        const std::optional<Money> sum = points.plus(**value);
        if (!sum || !sum->fitsStored())
            return store::Fetched<Money>::failure(kGiftPointsTooLarge);
        points = *sum;
    }
    return points;
}

namespace {

// The opening every counter save shares: the write transaction (reads made after it see
// what no other writer can change before the commit), the next document number and the
// time stamp of the rows. The transaction rolls back unless commit() is called.
class Opening {
public:
    // The stamp joins the date chosen on the form with the current time of day, cut to whole
    // seconds: a form dated yesterday and saved at 14:03:27.512 is stamped yesterday 14:03:27. An
    // invalid form date falls back to today's.
    Opening(store::Database& db, const QDate& date, const QDateTime& now) : db_(db), tx_(db) {
        const QTime t = now.time();
        at_ =
            QDateTime(date.isValid() ? date : now.date(), QTime(t.hour(), t.minute(), t.second()));
        // Without a transaction no number is taken, because another writer could take the same
        // one. failure() then reports the missing transaction before it looks at the document.
        if (!tx_.ok())
            return;
        begun_ = true;
        if (const std::optional<QString> number = store::nextDocument(db_))
            document_ = *number;
    }

    // The message of the opening step that failed (`beginFailed` for the transaction),
    // or nothing when the save may go on.
    std::optional<QString> failure(const QString& beginFailed) const {
        // Must be asked before document() is used: the constructor cannot return an error, so a
        // failed start shows only here.
        if (!begun_)
            return beginFailed;
        if (document_.isEmpty())
            return u"更换编号失败! 03"_s;
        return std::nullopt;
    }

    // Returns a reference into this object, so it may be used only while the Opening lives. The
    // save methods copy it into Saved before they return.
    const QString& document() const { return document_; }
    const QDateTime& at() const { return at_; }
    QString stamp() const { return store::timestampText(at_.date(), at_.time()); }
    // After a false answer the save has to be reported as failed, whatever the statements before
    // it returned.
    [[nodiscard]] bool commit() { return tx_.commit(); }

private:
    store::Database& db_;
    store::Transaction tx_;
    bool begun_ = false;
    QString document_;
    QDateTime at_;
};

// The save sequence's view of the database: the steps shared by every transaction kind.
class Steps {
public:
    // Opens no transaction of its own. Its statements belong to the one that Opening began on the
    // same database, so a caller that gets a failure returns, and the rollback removes the steps
    // already done.
    explicit Steps(store::Database& db) : db_(db) {}

    // The member of the card as it stands now, or the message to show.
    store::Fetched<CounterMember> member(const QString& card) {
        // The same query as in checkCard(), run again because points, category or rate may have
        // changed since the card was shown. Inside the save's transaction the row stays as read
        // until the commit.
        const auto rows = db_.query(kMemberSql, {card});
        if (!rows)
            return store::Fetched<CounterMember>::failure(kReadFailed);
        if (rows->isEmpty())
            return store::Fetched<CounterMember>::failure(u"此卡号没找到!"_s);
        std::optional<CounterMember> m = memberFrom(rows->first());
        if (!m)
            return store::Fetched<CounterMember>::failure(kReadFailed);
        return std::move(*m);
    }

    // Sets the counter to the number just used; a counter row that went missing is made.
    bool recordDocument(const QString& counter, const QString& number) {
        return store::recordDocument(db_, counter, number);
    }

    // The key's row: this save went through under that key.
    bool recordKey(const QString& key, const QString& document, const QString& kind,
                   const QString& at, const QString& operatorName) {
        // posted() reads this row back to recognize a repeated save. It parses the time as
        // yyyy-MM-dd HH:mm:ss, so `at` has to keep that form, and earlierSave() compares the kind
        // with the save constants.
        return db_.execute(u"insert into "_s + store::kSaveKeyTable +
                               u"(mjh,dh,lx,sj,jsr) values(?,?,?,?,?)"_s,
                           {key, document, kind, at, operatorName});
    }

    // The sign of the points carries the direction: purchases and the commissions on them are
    // positive, returns and redemptions negative. Gifts and cash are given by redemptions alone;
    // without cash the column gets 0.0 and not null.
    bool addHistory(const QString& document, const QString& card, const QString& name, Money points,
                    const QString& reason, const QString& at, const QString& operatorName,
                    const QString& gifts = {}, std::optional<Money> cash = std::nullopt) {
        // The values follow the column list, not the order of the parameters: gifts and cash come
        // before points.
        return db_.execute(u"insert into lsjl(dh,hykh,hyxm,dhlp,fxj,zjjf,zjyy,sj,jsr) "
                           "values(?,?,?,?,?,?,?,?,?)"_s,
                           {document, card, name, gifts, cash ? cash->toStored() : 0.0,
                            points.toStored(), reason, at, operatorName});
    }

private:
    store::Database& db_;
};

// The audit row of a counter save: its document in the history, the member's points before
// and what the save booked.
bool auditSave(store::Database& db, const QString& action, const QString& document,
               const members::Member& member, const QVariantMap& after, const QString& operatorName,
               const QDateTime& at) {
    // The "before" points come from the member passed in, so this has to be the copy read at the
    // start of the save and not one read after the posting. The row goes through the same database
    // connection and is rolled back with the save.
    return store::appendAudit(db,
                              {.action = action,
                               .table = u"lsjl"_s,
                               .row = document,
                               .card = member.card,
                               .before = {{u"jf"_s, member.points.text()}},
                               .after = after,
                               .operatorName = operatorName},
                              at);
}

// What a balance posting of a purchase or return shows on its receipt.
ReceiptBalance receiptBalance(const wallet::Posting& posting) {
    // Turns the signed changes of a posting into amounts to print. A payment that moved -30
    // principal and -20 bonus shows 30 and 20, paid 50; with 60 principal and 10 bonus left, the
    // balance after it is 70. The direction is lost here and comes from the kind of the receipt.
    ReceiptBalance b;
    b.principal =
        posting.principalChange.isNegative() ? -posting.principalChange : posting.principalChange;
    b.bonus = posting.bonusChange.isNegative() ? -posting.bonusChange : posting.bonusChange;
    b.paid = b.principal.plus(b.bonus).value_or(Money());
    b.after = posting.principal.plus(posting.bonus).value_or(Money());
    return b;
}

// What every receipt carries of a save.
ReceiptHead receiptHead(const Saved& saved, const QString& operatorName) {
    // Copies from Saved, so its document, card, name and time have to be filled in before this is
    // called.
    ReceiptHead head;
    head.operatorName = operatorName;
    head.at = saved.at;
    head.document = saved.document;
    head.card = saved.card;
    head.memberName = saved.memberName;
    return head;
}

} // namespace

store::Fetched<Saved> CounterService::purchase(const GoodsForm& form, const QString& operatorName,
                                               const QDateTime& now) {
    return saveGoods(Kind::Purchase, form, operatorName, now);
}

store::Fetched<Saved> CounterService::giveBack(const GoodsForm& form, const QString& operatorName,
                                               const QDateTime& now) {
    return saveGoods(Kind::Return, form, operatorName, now);
}

// Books a purchase or a return, which differ in sign, texts and wallet call but share the order of
// steps. The transaction opens, a used key is answered, everything is checked, and only then come
// the writes: balance, key, history, goods, points, counter, commission and audit. The commit is
// last. Each return before it destroys `opening` and so undoes what was written, which is why no
// step cleans up after itself.
store::Fetched<Saved> CounterService::saveGoods(Kind kind, const GoodsForm& form,
                                                const QString& operatorName, const QDateTime& now) {
    using Out = store::Fetched<Saved>;
    const bool purchase = kind == Kind::Purchase;
    // The steps add their number to this text: 01 for opening, key, history and commit, 02 for the
    // points. The referrer's text has a placeholder for its own step number.
    const QString failed = purchase ? u"增加积分失败! "_s : u"减少积分失败! "_s;
    const QString referrerFailed =
        purchase ? u"增加推荐人积分失败%1! "_s : u"减少推荐人积分失败%1! "_s;
    const QString reason = purchase ? QString(kPurchaseReason) : QString(kReturnReason);
    const bool byBalance = form.payment == PaymentWay::Balance;
    Steps steps(db_);

    Opening opening(db_, form.date, now);
    if (const std::optional<QString> failure = opening.failure(failed + u"01"_s))
        return Out::failure(*failure);

    // The save carries the key its window made; a key that posted before answers the
    // earlier save and writes nothing. A payment by balance of a build before the key rows
    // has its key on the ledger row alone.
    if (std::optional<Out> answered = keyAnswer(form.key, failed + u"01"_s, operatorName))
        return std::move(*answered);
    // The ledger is asked as well, after the key rows, so that a key found only there is not
    // charged a second time.
    wallet::StoredValueService wallet(db_);
    if (byBalance) {
        const store::Fetched<std::optional<wallet::Posting>> paid = wallet.posted(form.key);
        if (!paid)
            return Out::failure(paid.message());
        if (paid->has_value())
            return earlierPayment(kind, **paid, operatorName);
    }

    // Every check comes before the first statement; the member is read inside the
    // transaction, as it stands when the points are booked.
    store::Fetched<CounterMember> found = steps.member(form.card);
    if (!found)
        return Out::failure(found.message());
    const CounterMember& m = *found;
    // Refused even when the amount would earn nothing, because without a ratio the points cannot
    // be worked out at all.
    if (!m.ratio)
        return Out::failure(missingRatioMessage());

    // Wholly blank lines are dropped, and a half-filled one refuses the save. The lines are only
    // recorded: the points and the balance follow the amount of the form, and the sum of the lines
    // is not compared with it.
    QList<SavedGoods> goods;
    for (const GoodsLine& line : form.lines) {
        const QString name = line.name.trimmed();
        const QString amountText = line.amount.trimmed();
        if (name.isEmpty() && amountText.isEmpty())
            continue;
        if (name.isEmpty())
            return Out::failure(u"商品名称不完整!"_s);
        // The title is empty because the message of amountFrom() is not shown. The text is tested
        // for blank as well, since a blank would pass as zero; a typed 0 is accepted.
        const store::Fetched<Money> amount = amountFrom(amountText, {});
        if (amountText.isEmpty() || !amount)
            return Out::failure(u"商品清单存在非标准数值!"_s);
        goods.append({name, *amount});
    }
    const store::Fetched<Money> amount = typedAmount(form.amount, !purchase);
    if (!amount)
        return Out::failure(amount.message());
    // Matters only for a return to the balance, where the wallet needs the purchase to give back
    // from. A cash return does not look at it.
    const QString original = form.original.trimmed();
    if (byBalance) {
        if (amount->isZero())
            return Out::failure(purchase ? u"储值支付的消费金额必须大于零!"_s
                                         : u"退回储值的退货金额必须大于零!"_s);
        if (!purchase && original.isEmpty())
            return Out::failure(u"退回储值请输入原消费单号!"_s);
    }

    // Read in the same transaction and kept for Saved, so the rules handed back are the ones that
    // rounded these points.
    store::Fetched<LevelRules> rules = LevelRuleService(db_).read();
    if (!rules)
        return Out::failure(rules.message());
    const std::optional<Money> points = pointsFor(*amount, m.ratio, rules->rounding);
    if (!points)
        return Out::failure(missingRatioMessage());
    // Two forms of the same number: the signed one goes to history and balance of points, the
    // unsigned one to the commission, the receipt and the notices, whose words already say whether
    // points were added or taken.
    const Money signedPoints = purchase ? *points : -*points;
    // The rate is a percentage of the points, not of the money: 200 points at a rate of 5 give the
    // referrer 10. It is worked out before the first write, so an overflow stops the save early.
    const std::optional<Money> commission = m.commissionRate.percent(*points);
    if (!commission)
        return Out::failure(referrerFailed.arg(u"01"_s));
    GoodsReceipt receipt;
    // Has to run before addHistory() below. The receipt's visits and total describe the card
    // before this save, and reading them later would count the new row too.
    if (!readHistory(db_, m.member.card, &receipt.visits, &receipt.historyTotal))
        return Out::failure(kHistoryFailed);

    const QString& document = opening.document();
    const QString at = opening.stamp();
    // The balance moves first: a short balance, a locked password or an original document
    // that took nothing from this member's balance stops the save before anything else.
    std::optional<wallet::Posting> balance;
    // A payment is filed under the new document number, a return under the number of the purchase
    // it gives back. Both carry form.key, by which the ledger row is found again when the save is
    // repeated.
    if (byBalance) {
        const store::Fetched<wallet::Posting> posted =
            purchase
                ? wallet.pay(m.member.id, *amount, document, form.key, operatorName, opening.at())
                : wallet.giveBack(m.member.id, original, *amount, form.key, operatorName,
                                  opening.at());
        if (!posted)
            return Out::failure(posted.message());
        // The wallet may itself report that the key was posted before. The answer is then the
        // earlier save, and the number taken by `opening` is given up with the rollback.
        if (posted->repeated)
            return earlierPayment(kind, *posted, operatorName);
        // A return is given back whole or not at all: the rest of its amount would be money
        // the member is owed and nobody paid.
        const std::optional<Money> moved = posted->principalChange.plus(posted->bonusChange);
        // Both parts together must equal the amount, with the sign of the direction. A payment of
        // 50 has to move -50; a return of 50 for which only 30 could be given back is refused
        // here, and the rollback takes back the 30.
        if (!moved || *moved != (purchase ? -*amount : *amount))
            return Out::failure(purchase ? u"储值支付失败!"_s
                                         : u"退货金额超过原单储值支付未退回的金额!"_s);
        balance = *posted;
    }
    // The key row shares the transaction with the history row, so a key is on record exactly when
    // its save was committed. answerLostSave() builds on that.
    if (!steps.recordKey(form.key, document, purchase ? kPurchaseSave : kReturnSave, at,
                         operatorName) ||
        !steps.addHistory(document, m.member.card, m.member.name, signedPoints, reason, at,
                          operatorName))
        return Out::failure(failed + u"01"_s);
    // Each line is filed under the document number, which is how earlierPayment() finds the goods
    // again, in the order of their ids and so as they were entered.
    for (qsizetype i = 0; i < goods.size(); ++i) {
        if (!db_.execute(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj,jsr) "
                         "values(?,?,?,?,?,?,?,?)"_s,
                         {document, m.member.card, m.member.name, goods[i].name,
                          goods[i].amount.toStored(), reason, at, operatorName}))
            return Out::failure(failed + u"商品第%1行(%2)"_s.arg(i + 1).arg(goods[i].name));
    }
    // Returns the member's points after the change. That figure goes to the receipt, the notice
    // and the audit row, instead of a sum made from the member read earlier.
    members::PointsOwner owner(db_);
    const store::Fetched<Money> total = owner.post(m.member.id, signedPoints);
    if (!total)
        return Out::failure(failed + u"02"_s);
    // Stored in the same transaction that took the number, so a save that fails later leaves the
    // counter as it was and the number can be used again.
    if (!steps.recordDocument(QString(kGoodsCounter), document))
        return Out::failure(u"更换编号失败! 03"_s);

    // The referrer's share goes to whoever holds the referrer's card now, following its
    // replacements. A share that comes to nothing books nothing, and a card no member
    // holds gets no row that no member would show.
    Money booked;
    // Tested on the unsigned commission, so a return also passes and takes the share back with a
    // negative posting.
    if (!m.referrerCard.isEmpty() && *commission > Money()) {
        const store::Fetched<std::optional<members::PostedToCard>> referrer =
            owner.postToCard(m.referrerCard, purchase ? *commission : -*commission);
        if (!referrer)
            return Out::failure(referrerFailed.arg(u"01"_s));
        // An empty value means that nobody holds the card. This is no failure: the purchase goes
        // on, and `booked` stays zero for the result.
        if (referrer->has_value()) {
            const members::PostedToCard& to = **referrer;
            // The card replaced meanwhile: the row names the card and member that got it.
            const bool moved = to.card != m.referrerCard;
            // The commission row has the document number of the purchase itself, and its reason
            // ends with the buyer's card. Queries that look for the purchase by number therefore
            // have to filter by reason too.
            if (!steps.addHistory(document, to.card, moved ? to.name : m.referrerName,
                                  purchase ? *commission : -*commission,
                                  QString(kCommissionReason) + m.member.card, at, operatorName))
                return Out::failure(referrerFailed.arg(u"02"_s));
            booked = *commission;
        }
    }
    // The keys are column names, apart from the optional entries added below. "jf" is the total
    // after the posting and pairs with the "before" value that auditSave() takes from the member.
    QVariantMap after{{u"dh"_s, document},
                      {u"je"_s, amount->text()},
                      {u"zjjf"_s, signedPoints.text()},
                      {u"jf"_s, total->text()}};
    if (!booked.isZero())
        after.insert(u"tjrkh"_s, m.referrerCard);
    if (balance)
        after.insert(u"zffs"_s, u"储值"_s);
    if (!auditSave(db_, purchase ? kPurchaseSave : kReturnSave, document, m.member, after,
                   operatorName, opening.at()))
        return Out::failure(store::kAuditFailed);
    // Until this succeeds nothing is saved, so the result is put together afterwards and a failed
    // commit returns only a message.
    if (!opening.commit())
        return Out::failure(failed + u"01"_s);

    Saved saved;
    saved.message = purchase ? u"增加积分成功!"_s : u"减少积分成功!"_s;
    saved.document = document;
    saved.at = opening.at();
    saved.card = m.member.card;
    saved.memberName = m.member.name;
    saved.mobile = m.member.mobile;
    saved.category = m.member.category;
    saved.amount = *amount;
    saved.points = *points;
    saved.total = *total;
    // The share really booked, which is zero when there was no referrer or nobody held the card,
    // and not the share worked out above.
    saved.commission = booked;
    saved.goods = goods;
    saved.rules = *rules;
    saved.balance = balance;

    // The visits and the history total are already in `receipt` from the read before the booking;
    // the rest is copied from `saved`, which has to be complete by now.
    receipt.head = receiptHead(saved, operatorName);
    for (const SavedGoods& line : goods)
        receipt.goods.append({line.name, line.amount});
    receipt.amount = saved.amount;
    receipt.points = saved.points;
    receipt.total = saved.total;
    if (balance)
        receipt.balance = receiptBalance(*balance);
    // The receipt has one part for goods and one for redemptions. The kind says which of them was
    // filled.
    saved.receipt.kind = purchase ? ReceiptKind::Purchase : ReceiptKind::Return;
    saved.receipt.goods = receipt;
    return saved;
}

// Guards a save against being booked twice. An empty result lets the caller go on; anything else,
// an error or the earlier save, is what the caller must return. It has to be called inside the
// open transaction, so that no other writer can post the same key between this look and
// recordKey().
std::optional<store::Fetched<Saved>> CounterService::keyAnswer(const QString& key,
                                                               const QString& failedStep,
                                                               const QString& operatorName) {
    using Out = store::Fetched<Saved>;
    // A save without a key is refused outright, since a repeat of it could not be recognized.
    if (key.trimmed().isEmpty())
        return Out::failure(kNoKey);
    const store::Fetched<std::optional<PostedSave>> earlier = posted(key);
    if (!earlier)
        return Out::failure(failedStep);
    if (earlier->has_value())
        return earlierSave(**earlier, key, operatorName);
    return std::nullopt;
}

// Rebuilds the answer of a save from what it left behind. For goods the ledger is asked first; the
// key row then sets document and time, and the history row adds member and points. What cannot be
// found stays at its default.
store::Fetched<Saved> CounterService::earlierSave(const PostedSave& earlier, const QString& key,
                                                  const QString& operatorName) {
    // Nothing of this save is written: the caller's transaction rolls back.
    const bool goods = earlier.kind == kPurchaseSave || earlier.kind == kReturnSave;
    Saved saved;
    // Redemptions do not touch the stored balance, so the ledger is asked for goods alone. A
    // purchase or return without a ledger row was paid in cash and is rebuilt from the key and
    // history rows.
    if (goods) {
        // Paid by balance: the ledger row tells what was paid or given back.
        const store::Fetched<std::optional<wallet::Posting>> paid =
            wallet::StoredValueService(db_).posted(key);
        if (!paid)
            return store::Fetched<Saved>::failure(paid.message());
        if (paid->has_value()) {
            store::Fetched<Saved> answer =
                earlierPayment(earlier.kind == kPurchaseSave ? Kind::Purchase : Kind::Return,
                               **paid, operatorName);
            if (!answer)
                return answer;
            saved = *answer;
        }
    }
    saved.repeated = true;
    // With a balance the message of earlierPayment() stays, because it also says that the stored
    // value was not moved twice.
    if (!saved.balance)
        saved.message = u"此单已经保存过(单号%1)，没有重复保存。"_s.arg(earlier.document);
    // A return's ledger row names the purchase; the return has a number of its own.
    saved.document = earlier.document;
    // Both parts of the receipt get the number, so it is right whichever one the kind selects.
    saved.receipt.goods.head.document = earlier.document;
    saved.receipt.redemption.head.document = earlier.document;
    saved.at = earlier.at;
    // The member and points as far as the document's history row is still there.
    const QString reason = earlier.kind == kPurchaseSave ? QString(kPurchaseReason)
                           : earlier.kind == kReturnSave ? QString(kReturnReason)
                                                         : QString(kRedemptionReason);
    // The reason is needed beside the number, because a commission is filed under the same
    // document and belongs to another member.
    const auto rows = db_.query(u"select hykh,hyxm,zjjf,fxj from lsjl where dh=? and zjyy=? "
                                "order by id limit 1"_s,
                                {earlier.document, reason});
    // A failed read or a missing row does not turn the answer into an error. The key row has
    // already proved that the save went through, and an error would invite the operator to enter
    // it again.
    if (rows && !rows->isEmpty()) {
        const store::Row& r = rows->first();
        saved.card = r.value(0).toString();
        saved.memberName = r.value(1).toString();
        const Money points = Money::fromStored(r.value(2)).value_or(Money());
        // Returns and redemptions are stored as negative points. The sign is dropped to match what
        // the first answer of the save carried.
        saved.points = points.isNegative() ? -points : points;
        // The history row holds money only for a cash redemption. The amount of a purchase or
        // return comes from the ledger, or stays at its default.
        if (earlier.kind == kCashSave)
            saved.amount = Money::fromStored(r.value(3)).value_or(Money());
    }
    return saved;
}

// Builds the result of a payment or return by balance that is already on the ledger, in the shape
// saveGoods() gives to a new one. It is reached from both key lookups and from a posting the
// wallet reports as repeated.
store::Fetched<Saved> CounterService::earlierPayment(Kind kind, const wallet::Posting& posting,
                                                     const QString& operatorName) {
    // Nothing of this save is written: the caller's transaction rolls back.
    const bool purchase = kind == Kind::Purchase;
    Saved saved;
    saved.repeated = true;
    // A payment carries the purchase's document number, a return the number of the
    // purchase it gave back.
    saved.message = (purchase ? u"此单已经保存过(单号%1)，没有重复扣减储值。"_s
                              : u"此退货已经保存过(原消费单号%1)，没有重复退回储值。"_s)
                        .arg(posting.document);
    saved.document = posting.document;
    saved.at = posting.at;
    saved.card = posting.card;
    saved.memberName = posting.memberName;
    saved.mobile = posting.mobile;
    // For a return the amount is what went back to the member, principal and bonus together: 30
    // and 20 give 50.
    saved.amount = purchase ? posting.amount
                            : posting.principalChange.plus(posting.bonusChange).value_or(Money());
    saved.balance = posting;
    // The points and goods of the earlier purchase, as far as its rows are still there.
    const auto rows = purchase ? db_.query(u"select l.zjjf,h.jf,h.klb from lsjl l left join hy h "
                                           "on h.hykh=l.hykh where l.dh=? and l.zjyy=? "
                                           "order by l.id limit 1"_s,
                                           {posting.document, QString(kPurchaseReason)})
                               : std::optional<store::Rows>(store::Rows());
    // A return always has an empty list here. Its posting names the purchase, so a query by that
    // number would show the purchase's points and goods as if they were the return's.
    if (rows && !rows->isEmpty()) {
        const store::Row& r = rows->first();
        saved.points = Money::fromStored(r.value(0)).value_or(Money());
        // These are the member's points as they stand now, which may differ from the total right
        // after the earlier purchase.
        saved.total = Money::fromStored(r.value(1)).value_or(Money());
        saved.category = r.value(2).toString();
        // The outcome is not tested, as the goods are an extra: if they cannot be read, the
        // receipt lists fewer lines and the answer still stands.
        db_.forEach(u"select sp,xfjer from xfjl where dh=? order by id"_s, {posting.document},
                    [&saved](const store::Row& g) {
                        saved.goods.append({g.value(0).toString(),
                                            Money::fromStored(g.value(1)).value_or(Money())});
                    });
    }
    GoodsReceipt& receipt = saved.receipt.goods;
    saved.receipt.kind = purchase ? ReceiptKind::Purchase : ReceiptKind::Return;
    // Takes the document from the ledger row. earlierSave() puts the number of the key row over
    // it, which matters for a return.
    receipt.head = receiptHead(saved, operatorName);
    for (const SavedGoods& line : saved.goods)
        receipt.goods.append({line.name, line.amount});
    receipt.amount = saved.amount;
    receipt.points = saved.points;
    receipt.total = saved.total;
    receipt.balance = receiptBalance(posting);
    return saved;
}

// Books points against gifts or cash, with the same opening, key check and final commit as
// saveGoods(). All checks on form and member come first. Then the key and history rows are
// written, the points debited, the counter set and each gift taken from stock. A gift that fails
// late therefore undoes the debit too, through the rollback.
store::Fetched<Saved> CounterService::redeem(const RedemptionForm& form,
                                             const QString& operatorName, const QDateTime& now) {
    using Out = store::Fetched<Saved>;
    const QString failed = form.cash ? u"兑换积分(返现)失败! "_s : u"兑换积分(礼品)失败! "_s;
    Steps steps(db_);

    Opening opening(db_, form.date, now);
    if (const std::optional<QString> failure = opening.failure(failed + u"01"_s))
        return Out::failure(*failure);

    if (std::optional<Out> answered = keyAnswer(form.key, failed + u"01"_s, operatorName))
        return std::move(*answered);

    store::Fetched<CounterMember> found = steps.member(form.card);
    if (!found)
        return Out::failure(found.message());
    const CounterMember& m = *found;
    // Both permissions come from the member's category as it is at this moment, so a change made
    // after the card was shown already counts.
    if (form.cash && !m.cashAllowed)
        return Out::failure(u"对不起 ! 此卡不允许兑换现金 !"_s);
    if (!form.cash && !m.giftsAllowed)
        return Out::failure(u"对不起 ! 此卡不允许兑换礼品 !"_s);

    struct Line {
        int row; // 1-based grid row, named in the messages of steps 04 and 05
        SavedGift gift;
    };
    QList<Line> lines;
    Money points;
    Money cash;
    if (!form.cash) {
        // Checks each line and adds up the points. Whatever passes has a whole quantity above zero
        // for each named line, so the loop below can use the parsed quantity without testing it.
        const store::Fetched<Money> sum = giftPoints(form.lines);
        if (!sum)
            return Out::failure(sum.message());
        points = *sum;
        for (qsizetype i = 0; i < form.lines.size(); ++i) {
            const GiftLine& line = form.lines[i];
            if (line.name.trimmed().isEmpty())
                continue; // an empty line: a named line without one is refused above
            const store::Fetched<Money> quantity = Money::parse(line.quantity.trimmed());
            lines.append({int(i + 1), {line.name.trimmed(), line.unit, *quantity}});
        }
    } else {
        // Parsed directly and not with amountFrom(), so a blank has to be told from a mistake
        // here: unreadable text gives its own message, while a blank becomes zero and is refused
        // by the test below.
        const store::Fetched<Money> typed = Money::parse(form.points, u"本次兑换积分"_s);
        if (!form.points.trimmed().isEmpty() && !typed)
            return Out::failure(typed.message());
        points = typed ? *typed : Money();
        const store::Fetched<Money> paid = amountFrom(form.cashAmount, u"本次兑换现金"_s);
        if (!paid)
            return Out::failure(paid.message());
        cash = *paid;
    }
    // Catches an empty gift list, blank points and a negative number alike. A negative value let
    // through would raise the member's points, since they are booked with the sign turned.
    if (points <= Money())
        return Out::failure(u"本次兑换积分小于或等于零 , 不能保存 !"_s);
    // Stops the save before any row is written. debit() may still answer the same, and its message
    // is then passed on as it is.
    if (points > m.member.points)
        return Out::failure(members::kPointsNotEnough);

    QStringList named;
    // Each gift reads as name, ×, quantity and unit, and a comma joins them. The text goes to the
    // history row and the audit row; for cash there are no lines and it is empty.
    for (const Line& line : lines)
        named << line.gift.name + u"×"_s + line.gift.quantity.text() + line.gift.unit;
    const QString giftText = named.join(u","_s);

    const QString& document = opening.document();
    const QString at = opening.stamp();
    // The points are negated because the history stores a redemption as a loss of points. Cash is
    // passed only for a cash redemption, even when the amount is zero.
    if (!steps.recordKey(form.key, document, form.cash ? kCashSave : kGiftSave, at, operatorName) ||
        !steps.addHistory(document, m.member.card, m.member.name, -points,
                          QString(kRedemptionReason), at, operatorName, giftText,
                          form.cash ? std::optional<Money>(cash) : std::nullopt))
        return Out::failure(failed + u"01"_s);
    // Takes the positive number of points and returns what is left. A shortage keeps its own
    // message, and other failures are reported as step 02.
    const store::Fetched<Money> total = members::PointsOwner(db_).debit(m.member.id, points);
    if (!total)
        return Out::failure(total.message() == members::kPointsNotEnough ? total.message()
                                                                         : failed + u"02"_s);
    // Cash redemptions have a counter of their own, while gifts share the one of purchases and
    // returns.
    if (!steps.recordDocument(form.cash ? QString(kCashCounter) : QString(kGoodsCounter), document))
        return Out::failure(u"更换编号失败! 03"_s);
    gifts::StockService stock(db_);
    for (const Line& line : lines) {
        // Names the line in a failure: the gift in grid row 2 ends the message with "04-2(name)"
        // if its row could not be written, or with "05-2(name)" if the stock could not be reduced.
        // Blank rows are counted, so the number matches the grid.
        const QString which = QString::number(line.row) + u"("_s + line.gift.name + u")"_s;
        if (!db_.execute(u"insert into lpsy(dh,hykh,hyxm,lpmc,dw,sl,rq,jsr) "
                         "values(?,?,?,?,?,?,?,?)"_s,
                         {document, m.member.card, m.member.name, line.gift.name, line.gift.unit,
                          line.gift.quantity.toStored(), opening.at().date(), operatorName}))
            return Out::failure(failed + twoDigits(4) + u"-"_s + which);
        // The gift must still be in the stock list: a line whose gift was deleted meanwhile
        // would otherwise hand out a gift that no stock accounts for.
        if (!stock.take(line.gift.name, line.gift.unit, line.gift.quantity))
            return Out::failure(failed + twoDigits(5) + u"-"_s + which);
    }
    // The points appear with their sign, as in the history row, and "jf" is the total that debit()
    // returned. Cash or gift text is added according to the kind.
    QVariantMap after{{u"dh"_s, document}, {u"zjjf"_s, (-points).text()}, {u"jf"_s, total->text()}};
    if (form.cash)
        after.insert(u"fxj"_s, cash.text());
    else
        after.insert(u"dhlp"_s, giftText);
    if (!auditSave(db_, form.cash ? kCashSave : kGiftSave, document, m.member, after, operatorName,
                   opening.at()))
        return Out::failure(store::kAuditFailed);
    if (!opening.commit())
        return Out::failure(failed + u"01"_s);

    Saved saved;
    saved.message = u"兑换积分成功!"_s;
    saved.document = document;
    saved.at = opening.at();
    saved.card = m.member.card;
    saved.memberName = m.member.name;
    saved.mobile = m.member.mobile;
    saved.category = m.member.category;
    // The amount is the cash paid out, and zero for gifts.
    saved.amount = cash;
    saved.points = points;
    saved.total = *total;
    for (const Line& line : lines)
        saved.gifts.append(line.gift);

    RedemptionReceipt& receipt = saved.receipt.redemption;
    saved.receipt.kind = ReceiptKind::Redemption;
    receipt.head = receiptHead(saved, operatorName);
    receipt.cash = form.cash;
    for (const SavedGift& g : saved.gifts)
        receipt.gifts.append({g.name, g.unit, g.quantity});
    receipt.cashAmount = saved.amount;
    receipt.points = saved.points;
    receipt.total = saved.total;
    return saved;
}

// Looks up the save booked under a key. An empty value means that no committed save used it; a
// failure means that this could not be found out. Callers have to keep the two apart, because only
// the first allows the save to be entered again.
store::Fetched<std::optional<PostedSave>> CounterService::posted(const QString& key) {
    using Out = store::Fetched<std::optional<PostedSave>>;
    const auto rows =
        db_.query(u"select dh,lx,sj,jsr from "_s + store::kSaveKeyTable + u" where mjh=?"_s, {key});
    if (!rows)
        return Out::failure(u"读取保存记录失败!"_s);
    if (rows->isEmpty())
        return std::optional<PostedSave>();
    // The values fill PostedSave by position, so its fields have to stay in the order of the
    // select list.
    const store::Row& r = rows->first();
    return std::optional<PostedSave>(
        PostedSave{r.value(0).toString(), r.value(1).toString(),
                   QDateTime::fromString(r.value(2).toString(), u"yyyy-MM-dd HH:mm:ss"_s),
                   r.value(3).toString()});
}

// Tells the operator what became of a save when the connection broke during it. The connection is
// reopened first, then the key row decides: present means saved, absent means not saved.
LostSaveAnswer CounterService::answerLostSave(const QString& key,
                                              const std::function<store::Result()>& reopen) {
    using Outcome = LostSaveAnswer::Outcome;
    // The save's transaction ended with the connection: the server rolled back what it had
    // not committed. Whether the commit got through, only the key's row can tell.
    if (!reopen())
        return {Outcome::Unreachable, {}, kUnreachable};
    // A failed read counts as unreachable, not as unsaved. Saying that nothing was saved without
    // having seen the table could lead to the same sale being entered twice under a new key.
    const store::Fetched<std::optional<PostedSave>> earlier = posted(key);
    if (!earlier)
        return {Outcome::Unreachable, {}, kUnreachable};
    if (earlier->has_value())
        return {
            Outcome::Saved, (*earlier)->document,
            u"与数据库服务器的连接中断。这笔保存已经完成（单号 %1）。"_s.arg((*earlier)->document)};
    return {Outcome::NotSaved, {}, u"与数据库服务器的连接中断，这笔没有保存。请重新保存。"_s};
}

// Opens the database again in the object the session already holds, so services that keep a
// reference to it can go on using it. The old connection is closed first.
store::Result CounterService::reopenDatabase(const store::Session& session) {
    store::Database& db = *session.db;
    db.close();
    return store::openHomeDatabase(db, session.home, session.databaseKey);
}

// `after` is the last name of the page before, or empty for the first page. With the names A, A, B
// and C, starting after A gives B and C, each once.
store::Fetched<QStringList> CounterService::goodsNames(const QString& text, const QString& after,
                                                       int limit) {
    // Steps from one distinct name to the next along the index of names: a few lookups
    // per name instead of reading every goods line ever recorded. A page starts after the
    // last name of the one before, so the next page costs what the first did.
    QStringList names;
    // Each step asks for the smallest name above the last one. Past the end, min() gives null,
    // which stops the recursion and is left out by the outer select. A null `after` is read as '',
    // so blank names are never listed. The search text filters only the outer select, since the
    // walk itself has to pass through names that do not match.
    if (!db_.forEach(u"with recursive names(sp) as ("
                     "select (select min(sp) from xfjl where sp>ifnull(?,'')) "
                     "union all "
                     "select (select min(sp) from xfjl where sp>names.sp) from names "
                     "where names.sp is not null) "
                     "select sp from names where sp is not null and "_s +
                         store::containsCondition(u"sp"_s) + u" limit ?"_s,
                     {after, store::containsPattern(text), limit},
                     [&names](const store::Row& r) { names << r.value(0).toString(); }))
        return store::Fetched<QStringList>::failure(u"读取商品名称失败!"_s);
    return names;
}

// Lists the gifts that can be handed out, in the order of their ids; those with no stock are left
// out.
store::Fetched<QList<StockGift>> CounterService::giftsInStock(const QString& text) {
    QList<StockGift> gifts;
    bool exact = true;
    if (!db_.forEach(
            u"select lpmc,dw,sl,xyjf from lp where sl>0 and "_s +
                store::containsCondition(u"lpmc"_s) + u" order by id"_s,
            {store::containsPattern(text)},
            [&](const store::Row& r) {
                const std::optional<Money> stock = Money::fromStored(r.value(2));
                const std::optional<Money> each = Money::fromStored(r.value(3));
                // The return leaves only this row's callback. The flag then fails the whole list,
                // so a gift is never silently missing from it.
                if (!stock || !each) {
                    exact = false;
                    return;
                }
                gifts.append({r.value(0).toString(), r.value(1).toString(), *stock, *each});
            }) ||
        !exact)
        return store::Fetched<QList<StockGift>>::failure(u"读取礼品库存失败!"_s);
    return gifts;
}

namespace {

// The balance part of a notice: "，储值支付50.00元，储值余额70.00元".
QString balanceNotice(const QString& verb, const Saved& saved) {
    // Without a balance the part is empty, and the notice closes right after the points.
    if (!saved.balance)
        return {};
    // The same figures as on the receipt, both without a sign, so the verb passed in has to say
    // whether the money was paid or given back.
    const ReceiptBalance b = receiptBalance(*saved.balance);
    return u"，"_s + verb + b.paid.fixedText() + u"元，储值余额"_s + b.after.fixedText() + u"元"_s;
}

} // namespace

// The points are unsigned in Saved, so the wording carries the direction. This holds for the two
// notices below as well.
QString CounterService::purchaseNotice(const QString& shop, const Saved& saved) {
    return u"【"_s + shop + u"】您的VIP卡号"_s + saved.card + u"本次消费增加积分"_s +
           saved.points.text() + u"，总积分"_s + saved.total.text() +
           balanceNotice(u"储值支付"_s, saved) + u"。"_s;
}

QString CounterService::returnNotice(const QString& shop, const Saved& saved) {
    return u"【"_s + shop + u"】您的VIP卡号"_s + saved.card + u"本次退换减少积分"_s +
           saved.points.text() + u"，剩余积分"_s + saved.total.text() +
           balanceNotice(u"退回储值"_s, saved) + u"。"_s;
}

// Has no balance part, because redeem() never sets one.
QString CounterService::redemptionNotice(const QString& shop, const Saved& saved) {
    return u"【"_s + shop + u"】您的VIP卡号"_s + saved.card + u"本次兑换减少积分"_s +
           saved.points.text() + u"，剩余积分"_s + saved.total.text() + u"。"_s;
}

} // namespace counter
