// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace wallet {

// Count cards (计次卡): a plan (ten haircuts and two washes for 300 yuan, valid 180 days)
// sold to a member, then used one use of one item at a time. Plans live in jcxm and jcxmmx,
// cards sold in jck with their uses left per item in jckmx, and every change is one row of
// the append-only ledger jcmx. For every item of a card:
//   uses left = uses sold − uses used + uses reversed − uses refunded.
//
// Rules:
// - A card expires at the end of its expiry day: the sale day plus the plan's days, or the
//   plan's end date, whichever comes first; neither: it never expires. An expired card can
//   neither be used nor refunded.
// - A sale is refused for a disabled plan, a plan whose end date has passed, a member outside
//   the plan's category, a card reported lost or replaced; a payment way is required.
// - A use is refused when the item has no use left, the card has expired or was refunded,
//   or the member's card stands reported lost. The use is one conditional statement
//   (sycs >= 1) checked to change exactly one row.
// - A use can be reversed once, on the card it was used on, while the card is not refunded
//   (an expired card too: the reversal corrects the record).
// - A refund pays back the unused share of the price paid, rounded down to the fen:
//   paid × uses left ÷ uses sold (all items together); the card is then closed. A card
//   reported lost cannot be refunded; one with no use left can (it pays 0 and closes).
// - Changing a plan never changes cards already sold.
// - Every save carries an idempotency key (see StoredValueService); a repeated key writes
//   nothing and answers the first save's result.
// - A sale and a refund write one ledger row per item under one document number: the first
//   row carries the save's key and the whole amount (je, positive both ways), the others
//   the key followed by "#2", "#3", … and 0.

// The kinds of ledger rows (jcmx.lx).
enum class CountKind { Sale, Use, Reversal, Refund };
QString countKindText(CountKind kind); // 售卡, 消费, 冲正, 退卡

struct PlanItem {
    QString name;
    int uses = 0;
};

struct Plan {
    qint64 id = 0;
    QString name;
    QList<PlanItem> items;
    store::Money price;
    int validDays = 0;            // 0: no limit in days
    std::optional<QDate> endDate; // none: no end date
    QString category;             // '' : any category may buy it
    bool enabled = true;
    QString note;
};

// A plan as typed.
struct PlanForm {
    QString name;
    struct Item {
        QString name;
        QString uses;
    };
    QList<Item> items;
    QString price;
    QString validDays;
    std::optional<QDate> endDate;
    QString category;
    bool enabled = true;
    QString note;
};

struct CardItem {
    QString name;
    int sold = 0;
    int left = 0;
};

// A count card a member holds.
struct MemberCard {
    qint64 id = 0;
    QString plan;
    store::Money paid;
    QDateTime soldAt;
    std::optional<QDate> expires;
    bool refunded = false;
    QList<CardItem> items;
    bool expiredOn(const QDate& day) const;
};

// One ledger row as the windows, receipts and notices need it.
struct CountPosting {
    qint64 id = 0;
    CountKind kind = CountKind::Sale;
    QString document;
    QDateTime at;
    QString card;
    QString memberName;
    QString mobile;
    qint64 countCardId = 0;
    QString plan;
    QString item;        // Use, Reversal
    int usesChange = 0;  // signed
    int usesLeft = 0;    // of the item after (Use, Reversal)
    store::Money amount; // Sale: price paid; Refund: money paid back
    QString payment;
    bool repeated = false;
    QString message;
};

// Uses outstanding per card category, for the liability report.
struct CountOutstanding {
    QString category;
    qint64 cards = 0; // cards with uses left, neither expired nor refunded
    qint64 usesLeft = 0;
    store::Money value; // the unused share of what was paid for them
};

class CountCardService {
public:
    explicit CountCardService(store::Database& db) : db_(db) {}

    store::Fetched<QList<Plan>> plans(bool enabledOnly = false);
    // Adds (id nullopt) or changes a plan. Refused with a message for an empty or repeated
    // name, no item, an item without name or with uses not a whole number 1 … 9999, an
    // unreadable or negative price, days not a whole number 0 … 36500.
    store::Fetched<qint64> savePlan(std::optional<qint64> id, const PlanForm& form);
    // A plan never sold is removed; a sold one is disabled.
    store::Result removePlan(qint64 id);

    // The cards of the member holding `card` now (a replaced number leads to its new one),
    // newest first. "此卡号没找到!" when no member holds it.
    store::Fetched<QList<MemberCard>> cards(const QString& card);
    store::Fetched<QList<MemberCard>> cardsOf(qint64 memberId);

    // Sells plan `planId` to the member holding `card` at the plan's price, paid in one of
    // paymentWays(); a refund pays back in one of them too.
    store::Fetched<CountPosting> sell(const QString& card, qint64 planId, const QString& payment,
                                      const QString& key, const QString& operatorName,
                                      const QDateTime& now);
    // One use of item `item` of count card `countCardId`.
    store::Fetched<CountPosting> use(qint64 countCardId, const QString& item, const QString& key,
                                     const QString& operatorName, const QDateTime& now);
    // Reverses use row `useId` (gives the use back).
    store::Fetched<CountPosting> reverse(qint64 useId, const QString& key,
                                         const QString& operatorName, const QDateTime& now);
    // What a refund of the card would pay back now.
    store::Fetched<store::Money> refundAmount(qint64 countCardId, const QDate& day);
    store::Fetched<CountPosting> refund(qint64 countCardId, const QString& payment,
                                        const QString& key, const QString& operatorName,
                                        const QDateTime& now);

    // The posting an earlier save with `key` wrote, if any (repeated is set).
    store::Fetched<std::optional<CountPosting>> posted(const QString& key);

    // Whether any use is outstanding on a card neither expired nor refunded.
    store::Fetched<bool> anyOutstanding(const QDate& day);
    store::Fetched<QList<CountOutstanding>> outstanding(const QDate& day);

    // Settings-based lists: sales (and refunds), and uses (and reversals), between two days;
    // the ledger of one member.
    static store::ListQuery sales(const QDate& from, const QDate& to);
    static store::ListQuery uses(const QDate& from, const QDate& to);
    static store::ListQuery ledgerOf(qint64 memberId);

    // Notice text for the member's phone after a use.
    static QString useNotice(const QString& shop, const CountPosting& posting);

private:
    store::Database& db_;
};

} // namespace wallet
