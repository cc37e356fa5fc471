// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wallet/StoredValue.h"

#include "store/Database.h"

#include <QString>

#include <optional>

namespace wallet::detail {

// The steps the stored-value saves share: reading members, balances and ledger rows, the
// document numbers and the ledger's one insert. Amounts are whole fen in the database and
// Money here; nothing of this writes outside the caller's transaction.

inline const QString kMemberGone = QStringLiteral("此卡号没找到!");
inline const QString kMemberReadFailed = QStringLiteral("读取会员资料失败!");
inline const QString kBalanceReadFailed = QStringLiteral("读取储值余额失败!");
inline const QString kNotEnough = QStringLiteral("储值余额不足!");
inline const QString kLocked = QStringLiteral("支付密码已锁定，请联系管理员解锁!");
inline const QString kTooLarge = QStringLiteral("储值余额数值过大!");
inline const QString kNoKey = QStringLiteral("缺少保存标识，不能保存!");
inline const QString kDocumentFailed = QStringLiteral("更换编号失败! 03");

// The member columns a ledger row and a check need.
struct Holder {
    qint64 id = 0;
    QString card;
    QString name;
    QString category;
    QString mobile;
    bool verbalLoss = false;
};

// The balance row's columns.
struct Held {
    store::Money principal;
    store::Money bonus;
    QString password; // stored form, '' none
    int wrongTries = 0;
};

// What one ledger row records, before it is written.
struct Entry {
    qint64 memberId = 0;
    QString card;
    QString name;
    Kind kind = Kind::Recharge;
    store::Money amount;
    store::Money principalChange;
    store::Money bonusChange;
    store::Money principal; // after
    store::Money bonus;     // after
    QString payment;
    QString document;
    std::optional<qint64> reverses;
    QString key;
    QString note;
    QDateTime at;
    QString operatorName;
};

class Ledger {
public:
    explicit Ledger(store::Database& db) : db_(db) {}

    // The member holding the card exactly as typed (the first one, as the counter finds him),
    // or by row id. nullopt value: no such member. Failure: kMemberReadFailed.
    store::Fetched<std::optional<Holder>> holderByCard(const QString& card);
    store::Fetched<std::optional<Holder>> holderById(qint64 memberId);

    // The balance row; nullopt value: the member has none yet (holds nothing).
    store::Fetched<std::optional<Held>> held(qint64 memberId);
    // Makes the member's balance row when he has none; false on failure.
    bool ensureRow(qint64 memberId);
    // The balances as they stand now; a missing row is zero.
    store::Fetched<Held> current(qint64 memberId);

    // The earlier posting of a save key, if any.
    store::Fetched<std::optional<Posting>> posted(const QString& key);
    // The ledger row `id`.
    store::Fetched<std::optional<Posting>> row(qint64 id);

    // The next number of the stored-value counter and, once the save used it, the counter
    // set to it (a counter row gone missing is made again).
    std::optional<QString> nextDocument();
    bool recordDocument(const QString& number);

    // Appends the row; its id, or nullopt on failure.
    std::optional<qint64> append(const Entry& entry);

    // The end of a save with a document number of its own: appends the row, sets the
    // counter to its number and commits `tx`. The row's id, or the message of the step that
    // failed (`failed` + "01" for the row and the commit).
    store::Fetched<qint64> appendDocumented(const Entry& entry, store::Transaction& tx,
                                            const QString& failed);

private:
    store::Fetched<std::optional<Posting>> postingWhere(const QString& condition,
                                                        const QVariant& value);

    store::Database& db_;
};

// The posting a written entry stands for.
Posting postingFrom(const Entry& entry, qint64 id, const QString& mobile, const QString& message);

// Money read from an INTEGER fen column.
inline store::Money fen(const QVariant& stored) {
    return store::Money::fromHundredths(stored.toLongLong());
}

// An amount the operator typed, checked for what the save needs of it: `title` names the
// box in the messages ("充值金额"). Refused: empty, no number, more than two decimals,
// beyond what the tables hold, below zero (unless `signedAllowed`) and zero (unless
// `zeroAllowed`; an empty box then counts as zero).
store::Fetched<store::Money> typedAmount(const QString& text, const QString& title,
                                         bool signedAllowed = false, bool zeroAllowed = false);

} // namespace wallet::detail
