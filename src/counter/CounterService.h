// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/LevelRules.h"
#include "counter/Receipt.h"
#include "members/MemberLookup.h"
#include "store/Money.h"
#include "store/Result.h"
#include "wallet/StoredValue.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace store {
class Database;
struct Session;
} // namespace store

namespace counter {

// The reason texts of the points history.
inline const QString kPurchaseReason = QStringLiteral("购物消费");
inline const QString kReturnReason = QStringLiteral("退货减积分");
inline const QString kRedemptionReason = QStringLiteral("兑换积分");
inline const QString kCommissionReason = QStringLiteral("消费提成,来源卡号:");

// The counter's saves as their key rows (bcjl.lx) and the audit log name them.
inline const QString kPurchaseSave = QStringLiteral("购物增加积分");
inline const QString kReturnSave = QStringLiteral("退货减积分");
inline const QString kGiftSave = QStringLiteral("积分兑换礼品");
inline const QString kCashSave = QStringLiteral("积分兑换现金");

// The two document counters of zdbh.
inline const QString kGoodsCounter = QStringLiteral("消费单号");
inline const QString kCashCounter = QStringLiteral("兑换单号");

// What one swipe of a card came to.
enum class CardState {
    Accepted,
    VerbalLoss, // the card stands reported lost by word of mouth
    FormalLoss, // the card was replaced by a new number
    NotFound,   // no member holds the card
};

// The member of an accepted card, with what the three counter windows need of it.
struct CounterMember {
    members::Member member;
    QString referrerCard;        // tjrkh
    QString referrerName;        // tjrxm
    store::Money commissionRate; // tcbl, per cent
    // jfbl of the member's category: nullopt without a category, a missing category or a
    // ratio that earns no points (zero, negative or no number).
    std::optional<store::Money> ratio;
    bool giftsAllowed = false; // klb.lp
    bool cashAllowed = false;  // klb.xj
};

struct CardCheck {
    CardState state = CardState::NotFound;
    qint64 visits = 0;         // history rows other than redemptions
    store::Money historyTotal; // the sum of their points
    CounterMember member;      // when accepted
    LevelRules rules;          // zdbk, read with every check
};

// One line of the goods grid as typed: a line with neither name nor amount is skipped.
struct GoodsLine {
    QString name;
    QString amount;
};

// How a purchase is paid, and where the money of a return goes.
enum class PaymentWay {
    Cash,    // 现金: the counter's till, as always
    Balance, // 储值: a purchase paid from the member's stored value; a return given back to it
};
// "现金" / "储值" for a purchase, "现金" / "退回储值" for a return.
QString paymentWayText(PaymentWay way, bool isReturn);

// A purchase or return as the window holds it.
struct GoodsForm {
    QString card;
    QList<GoodsLine> lines;
    QString amount; // 本次消费金额; empty counts as 0
    QDate date;     // 消费日期
    PaymentWay payment = PaymentWay::Cash;
    QString original{}; // a return given back to stored value: the purchase's document number
    QString key{};      // the save's key, made when the window opened it (wallet::newSaveKey)
};

// One line of the gift grid: name, unit and points per unit come from the stock.
struct GiftLine {
    QString name;
    QString unit;
    QString quantity;
    store::Money pointsEach;
};

struct RedemptionForm {
    QString card;
    bool cash = false;
    QList<GiftLine> lines; // gift redemption
    QString points;        // cash redemption: points typed
    QString cashAmount;    // cash redemption: cash paid out
    QDate date;
    QString key{}; // the save's key, made when the window opened it (wallet::newSaveKey)
};

// A line as it was saved, for the receipt.
struct SavedGoods {
    QString name;
    store::Money amount;
};
struct SavedGift {
    QString name;
    QString unit;
    store::Money quantity;
};

// What a successful save wrote, for the success message, the level offer, the notice and
// the receipt.
struct Saved {
    QString message;  // "增加积分成功!", …
    QString document; // ten digits, carried by every row of the transaction
    QDateTime at;     // sj of the rows: the form's date, the time of day of the save
    QString card;
    QString memberName;
    QString mobile;
    QString category;        // the member's category when the transaction was saved
    store::Money amount;     // purchase, return: the amount; cash redemption: the cash
    store::Money points;     // without sign
    store::Money total;      // member's points after saving
    store::Money commission; // referrer's share, without sign; 0 when none was booked
    QList<SavedGoods> goods;
    QList<SavedGift> gifts;
    LevelRules rules;
    Receipt receipt; // the receipt of this transaction; the settings add shop name and footer
    // A purchase paid by stored value or a return given back to it: the ledger row written.
    std::optional<wallet::Posting> balance{};
    // The save's key had posted before: nothing was written now; the fields describe the
    // earlier save as far as its rows still tell.
    bool repeated = false;
};

// A save whose key has a row (bcjl): it went through.
struct PostedSave {
    QString document; // the document number the save wrote
    QString kind;     // kPurchaseSave, kReturnSave, kGiftSave or kCashSave
    QDateTime at;
    QString operatorName;
};

// What the operator is told after the server's connection broke during a save.
struct LostSaveAnswer {
    enum class Outcome {
        Saved,       // the save went through before the connection broke
        NotSaved,    // it did not: the same form may be saved again, under the same key
        Unreachable, // the database could not be reached again: nobody can tell yet
    };
    Outcome outcome = Outcome::Unreachable;
    QString document; // Saved: the save's document number
    QString message;
};

// One gift in stock as the picker lists it.
struct StockGift {
    QString name;
    QString unit;
    store::Money stock;
    store::Money pointsEach;
};

// The counter transactions: purchase, return and redemption, each one save in one database
// transaction. A refusal or a failing step leaves every table as it was and answers the
// message of that step.
//
// Every save carries the key its window made when it opened the save; a save without one is
// refused. Inside the save's transaction a key that posted before answers the earlier save
// (Saved::repeated) and writes nothing; otherwise the save writes the key's row (bcjl) with
// the rest. A save by stored value keeps its key on its ledger row (czmx.mjh) too.
class CounterService {
public:
    explicit CounterService(store::Database& db) : db_(db) {}

    // Everything behind one swipe: loss states, history summary, member, category and
    // rules. Fails with the message of the read that failed.
    store::Fetched<CardCheck> checkCard(const QString& card);

    // Points that `amount` earns at `ratio` yuan a point, rounded by the rule; nullopt for
    // a ratio that earns nothing.
    static std::optional<store::Money> pointsFor(store::Money amount,
                                                 std::optional<store::Money> ratio,
                                                 store::Money::Rounding rounding);

    // `now` gives the time of day of the records; the date is the form's.
    //
    // Paid by stored value, the purchase's save also takes its whole amount from the member's
    // balance (principal first, then bonus), in the same transaction and under the purchase's
    // document number; points are earned on that amount at the category's ratio as for cash.
    // A return given back to stored value names the purchase's document number and gives back
    // its amount as the payment took it (principal up to what the payment took, then bonus).
    // The payment password is the window's business, checked before the save (its wrong
    // count must stand even when the save does not).
    store::Fetched<Saved> purchase(const GoodsForm& form, const QString& operatorName,
                                   const QDateTime& now);
    store::Fetched<Saved> giveBack(const GoodsForm& form, const QString& operatorName,
                                   const QDateTime& now);
    store::Fetched<Saved> redeem(const RedemptionForm& form, const QString& operatorName,
                                 const QDateTime& now);

    // The save that key wrote, or nullopt when none did; read as the database stands.
    store::Fetched<std::optional<PostedSave>> posted(const QString& key);

    // After a save failed because the server's connection broke (Database::connectionLost),
    // the save may have been written or not. `reopen` connects this service's database again
    // (reopenDatabase); the key then tells which. Never guesses: when the database cannot be
    // reached or read, the answer is Unreachable and the form keeps its key.
    LostSaveAnswer answerLostSave(const QString& key, const std::function<store::Result()>& reopen);
    // Opens the session's database again on the same connection object (session.db), as the
    // data home names it: the server or the file.
    static store::Result reopenDatabase(const store::Session& session);

    // The amount typed for a purchase (本次消费金额) or a return (本次退货金额) as the save
    // takes it: empty is 0; refused with the save's message when it is no number, negative
    // or too large.
    static store::Fetched<store::Money> typedAmount(const QString& text, bool isReturn);
    // The sum of the goods lines' amounts that are numbers; nullopt when no line has one.
    static std::optional<store::Money> goodsSum(const QList<GoodsLine>& lines);

    // The points one gift line comes to, as the save counts it: nullopt for a line with
    // neither name nor quantity; refused for a line without a gift name, a quantity that
    // is no whole number above zero, or a total beyond what a number column holds.
    static store::Fetched<std::optional<store::Money>> giftLinePoints(const GiftLine& line);
    // The points of all gift lines, or the message of the first refused line.
    static store::Fetched<store::Money> giftPoints(const QList<GiftLine>& lines);

    // The goods names already recorded that contain `text`, for the name drop-down: at most
    // `limit` names in name order, each after `after` (the last name of the previous page;
    // empty for the first).
    static constexpr int kNamesPage = 500;
    store::Fetched<QStringList> goodsNames(const QString& text, const QString& after = {},
                                           int limit = kNamesPage);
    // The gifts in stock whose name contains `text`, in id order, for the gift picker.
    store::Fetched<QList<StockGift>> giftsInStock(const QString& text);

    // The notice texts sent to the member's phone. A purchase paid by balance, or a return
    // given back to it, adds the amount and the balance left.
    static QString purchaseNotice(const QString& shop, const Saved& saved);
    static QString returnNotice(const QString& shop, const Saved& saved);
    static QString redemptionNotice(const QString& shop, const Saved& saved);

private:
    enum class Kind { Purchase, Return };
    store::Fetched<Saved> saveGoods(Kind kind, const GoodsForm& form, const QString& operatorName,
                                    const QDateTime& now);
    // A save's key checked before anything is written: refused when missing, the earlier
    // save's answer when the key has a row, nothing when the save goes on.
    std::optional<store::Fetched<Saved>> keyAnswer(const QString& key, const QString& failedStep,
                                                   const QString& operatorName);
    // The answer to a save whose key has a row: what the rows of its document still tell.
    store::Fetched<Saved> earlierSave(const PostedSave& earlier, const QString& key,
                                      const QString& operatorName);
    // The answer to a save by balance whose key posted on the ledger before.
    store::Fetched<Saved> earlierPayment(Kind kind, const wallet::Posting& posting,
                                         const QString& operatorName);

    store::Database& db_;
};

// The message shown when the member's category gives no usable ratio.
QString missingRatioMessage();

} // namespace counter
