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

// Stored value (储值): money a member paid in ahead, held for him in whole fen (Money's
// hundredths), principal (本金, money paid in) and bonus (赠送) apart. Every change is one
// row of the append-only ledger czmx; the balance row czye always equals the ledger's sum.
//
// Rules:
// - A payment takes principal first, then bonus. A return of goods paid by balance gives
//   back what its payment took: principal up to the principal that payment took and is not
//   yet given back, then bonus.
// - A refund pays back one recharge's principal once; its bonus is forfeited. Bonus of that
//   recharge already spent is kept back from the money paid out (refund = principal − bonus
//   spent beyond what is left). Refused when less than that recharge's principal is left as
//   principal.
// - Every save carries an idempotency key made when its window opened the save: a second
//   save with the same key writes nothing and answers the first one's result.
// - Amounts typed as text are refused, with nothing written, when empty, no number, with more
//   than two decimals, beyond what the tables hold ("<box>数值过大!"), below zero or zero
//   where that means nothing ("<box>不能小于零!", "<box>必须大于零!").
// - A card reported lost (hy.ktgsbz) can neither recharge, pay nor be refunded until the loss
//   is cancelled or the card replaced; the balance belongs to the member (hy.id), so it moves
//   with a replacement.
// - A debit is one conditional statement inside the save's transaction followed by a check
//   that exactly one row changed.

// The kinds of ledger rows (czmx.lx).
enum class Kind { Recharge, Payment, Refund, Return, Adjustment, CarryOver, Unlock };
QString kindText(Kind kind); // 充值, 消费, 退款, 退货, 调整, 结转, 解锁

// The payment ways a recharge or a refund may be paid with.
const QStringList& paymentWays(); // 现金, 银行卡, 微信, 支付宝, 其他

// A fresh idempotency key for one save (a random UUID as text).
QString newSaveKey();

// Wrong payment passwords in a row that lock balance payments.
inline constexpr int kPasswordTries = 5;

struct Balance {
    qint64 memberId = 0;
    store::Money principal;
    store::Money bonus;
    bool hasPassword = false;
    int wrongTries = 0;
    bool locked() const { return wrongTries >= kPasswordTries; }
    store::Money total() const;
};

// One row of the ledger as the windows and the receipts need it.
struct Posting {
    qint64 id = 0;
    qint64 memberId = 0;
    Kind kind = Kind::Recharge;
    QString document; // ten digits (of the purchase for payments and returns)
    QDateTime at;
    QString card; // the card the member held at the time
    QString memberName;
    QString mobile;
    store::Money amount;          // money paid in or out, or the purchase paid; 0 for others
    store::Money principalChange; // signed
    store::Money bonusChange;     // signed
    store::Money principal;       // after
    store::Money bonus;           // after
    QString payment;              // payment way
    bool repeated = false;        // the key had posted before: nothing new was written
    QString message;              // the success message ("充值成功!", …)
};

// A recharge as typed in its window.
struct RechargeForm {
    QString card;
    QString amount;  // yuan, two decimals at most
    QString payment; // one of paymentWays()
    QString note;
    QString key; // newSaveKey() made when the window opened the save
};

// A bonus rule of a card category: pay at least `minimum`, get `bonus`; or get `perMille`
// ‰ of the amount (rounded down to the fen). Valid from `from` to `to` (either may be open).
// When several rules of the category apply, the one giving the most bonus counts alone.
struct BonusRule {
    qint64 id = 0;
    QString category;
    enum class Type { Threshold, Rate } type = Type::Threshold;
    store::Money minimum;
    store::Money bonus;
    int perMille = 0;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// A bonus rule as typed.
struct BonusRuleForm {
    QString category;
    BonusRule::Type type = BonusRule::Type::Threshold;
    QString minimum;
    QString bonus;
    QString perMille;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The shop's stored-value settings (czsz).
struct Settings {
    // Balance payments below this amount ask no payment password; 0: always ask one
    // (of members who set one).
    store::Money passwordThreshold;
};

// Liability the shop owes its customers, per card category ('' for members without one,
// and for balances of members no longer in the register).
struct Liability {
    QString category;
    qint64 members = 0;     // members holding a balance above zero
    store::Money principal; // owed as money paid in
    store::Money bonus;     // owed as bonus
};

class StoredValueService {
public:
    explicit StoredValueService(store::Database& db) : db_(db) {}

    // The balance of the member holding `card` (a member without a ledger row holds 0).
    // Failure: "此卡号没找到!" and the read's message.
    store::Fetched<Balance> balance(const QString& card);
    store::Fetched<Balance> balanceOf(qint64 memberId);

    // The bonus a recharge of `amount` gets by the rules of `category` on `day`.
    store::Fetched<store::Money> bonusFor(const QString& category, store::Money amount,
                                          const QDate& day);

    // A recharge: principal + amount, bonus + bonusFor(); one ledger row with a document
    // number of its own; its own transaction. Refused: an amount refused as above (box
    // "充值金额"), a card not found ("此卡号没找到!") or under loss ("此卡已挂失，不能充值!"),
    // no payment way ("请选择付款方式!").
    store::Fetched<Posting> recharge(const RechargeForm& form, const QString& operatorName,
                                     const QDateTime& now);

    // What refunding recharge row `rechargeId` pays out and forfeits, read before asking.
    // The recharge's whole principal leaves the balance; its bonus is forfeited as far as
    // bonus is left, and what is missing of it (spent already) is kept back from the money
    // paid out: paidOut = principal − bonusKeptBack, never below 0. Refused when the row is
    // no recharge ("此充值记录没找到!"), was refunded ("此笔充值已经退款!"), or less than its
    // principal is left as principal ("剩余本金…元少于此笔充值本金…元，不能退款!").
    struct RefundPlan {
        Posting recharge;
        store::Money paidOut;        // principal paid back
        store::Money bonusForfeited; // bonus taken off the balance
        store::Money bonusKeptBack;  // bonus already spent, kept back from the refund
    };
    store::Fetched<RefundPlan> planRefund(qint64 rechargeId);
    store::Fetched<Posting> refund(qint64 rechargeId, const QString& payment, const QString& key,
                                   const QString& operatorName, const QDateTime& now);

    // A manual adjustment (signed amounts of principal and bonus; empty counts as 0) or an
    // opening balance carried over from an earlier system (Kind::CarryOver, not below zero);
    // a reason is required. Refused when a part would end below zero.
    store::Fetched<Posting> adjust(const QString& card, Kind kind, const QString& principal,
                                   const QString& bonus, const QString& reason, const QString& key,
                                   const QString& operatorName, const QDateTime& now);

    // Payments by balance, for the purchase window's save. Both run inside the caller's
    // open transaction and write the ledger row with the caller's document number.
    // pay(): refused with "储值余额不足!" when the balance is short, "此卡已挂失，不能使用储值!"
    // for a card under loss, "支付密码已锁定，请联系管理员解锁!" when locked.
    store::Fetched<Posting> pay(qint64 memberId, store::Money amount, const QString& document,
                                const QString& key, const QString& operatorName,
                                const QDateTime& now);
    // Gives back to the member what payment row(s) of `document` took and no return gave
    // back yet, at most `amount`: principal first up to what the payments took of it, then
    // bonus. The posting's changes say what went back. Refused when the document has no
    // payment of the member ("此单没有储值支付!") or all of it went back already.
    store::Fetched<Posting> giveBack(qint64 memberId, const QString& document, store::Money amount,
                                     const QString& key, const QString& operatorName,
                                     const QDateTime& now);
    // The posting an earlier save with `key` wrote, if any (marked repeated).
    store::Fetched<std::optional<Posting>> posted(const QString& key);

    // Whether a payment of `amount` needs the member's payment password: he set one and the
    // amount reaches the shop's threshold (a threshold of 0 always asks).
    store::Fetched<bool> needsPassword(qint64 memberId, store::Money amount);
    // Checks a typed payment password in a transaction of its own (never inside another):
    // a wrong one counts, the fifth in a row locks; a right one clears the count.
    // "支付密码错误!" / "支付密码已锁定，请联系管理员解锁!".
    store::Result checkPassword(qint64 memberId, const QString& typed);
    // Sets (or with an empty text removes) the member's payment password. Refused while it
    // is locked: only unlock() clears a lock.
    store::Result setPassword(const QString& card, const QString& password,
                              const QString& confirmation);
    // Unlocks a locked password; an Unlock row in the ledger (no change of money, a document
    // number of its own) records who did it. "此卡的支付密码没有锁定!" when not locked.
    store::Fetched<Posting> unlock(const QString& card, const QString& operatorName,
                                   const QDateTime& now);

    store::Fetched<Settings> settings();
    store::Result saveSettings(const QString& passwordThreshold);

    store::Fetched<QList<BonusRule>> bonusRules();
    store::Fetched<qint64> addBonusRule(const BonusRuleForm& form);
    store::Result updateBonusRule(qint64 id, const BonusRuleForm& form);
    store::Result removeBonusRule(qint64 id);

    // Whether any balance above zero is held; used by the data initialisation.
    store::Fetched<bool> anyOutstanding();
    // The liability report, one row per category, read in one pass.
    store::Fetched<QList<Liability>> liability();

    // Settings-based lists over czmx, newest first: the ledger of one member, or of everybody
    // between two days (an invalid day leaves that side open), of one kind or all.
    static store::ListQuery ledgerOf(qint64 memberId);
    static store::ListQuery ledger(const QDate& from, const QDate& to, std::optional<Kind> kind);

    // Notice texts for the member's phone.
    static QString rechargeNotice(const QString& shop, const Posting& posting);
    static QString paymentNotice(const QString& shop, const Posting& posting);

private:
    store::Database& db_;
};

} // namespace wallet
