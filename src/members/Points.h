// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Money.h"
#include "store/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace members {

// What the owner's failures say; callers that number their steps show their own message.
inline const QString kPointsMemberGone = QStringLiteral("此卡号没找到!");
inline const QString kPointsNotEnough = QStringLiteral("兑换积分大于现有积分 , 不能保存 !");
inline const QString kPointsTooLarge = QStringLiteral("现有积分数值过大!");
inline const QString kPointsFailed = QStringLiteral("保存会员积分失败!");

// A change booked to the member holding a card.
struct PostedToCard {
    qint64 memberId = 0;
    QString card; // the number the member holds now
    QString name; // his name as the register has it
    store::Money total;
};

// A member whose points differ from the sum of his history.
struct PointsMismatch {
    QString card; // hykh
    QString name; // hyxm
    store::Money points;
    store::Money history; // the sum of his history, rounded to hundredths
};

// The one writer of members' points (hy.jf). Every change is relative to the stored
// value (two counters may save at the same time), is read and written inside the caller's
// transaction, and must change exactly one member. Values go in and come out as Money.
//
// Calls that write more than one statement run in a transaction of their own, which is a
// savepoint when the caller has one open; a failure then leaves nothing of that call.
class PointsOwner {
public:
    explicit PointsOwner(store::Database& db) : db_(db) {}

    // The member's points as stored. Failure: kPointsMemberGone, or kPointsFailed when
    // they cannot be read.
    store::Fetched<store::Money> points(qint64 memberId);

    // Adds `change` (negative: takes it) to the member's points; the new total, which may
    // be below zero. Refused with kPointsTooLarge when the total would not fit a number
    // column, kPointsMemberGone when the member is gone, kPointsFailed when a statement
    // fails.
    store::Fetched<store::Money> post(qint64 memberId, store::Money change);

    // Takes `points` (not below zero) from the member in one conditional statement: only
    // when he holds at least that many. kPointsNotEnough when he does not; otherwise as
    // post().
    store::Fetched<store::Money> debit(qint64 memberId, store::Money points);

    // Adds `change` to the member who holds `card` now, following its replacements (see
    // currentCard). No member holding it is no failure: nothing is booked and the value is
    // nullopt.
    store::Fetched<std::optional<PostedToCard>> postToCard(const QString& card,
                                                           store::Money change);

    // Takes the change of points history row `historyId` back from the member whose card
    // the row names. A row whose card no member holds changes nothing; that is no failure.
    // Failure: kPointsFailed (the row cannot be read, the member's points do not take the
    // change), kPointsTooLarge.
    store::Result reverseHistory(qint64 historyId);

    // Every member's points to zero. "积分清零成功!" or "清零失败!".
    store::Result clearAll();

    // Every member with history gets its sum (rounded to hundredths); members without
    // history keep their points. Only the members whose points differ are rewritten, in one
    // statement. "现有积分校成完成！", or "校正现有积分失败! 01 " / "… 02" / "… 03".
    store::Result recalculateAll();

    // The members recalculateAll would rewrite, by card number; nothing is written.
    // kPointsFailed when they cannot be read.
    store::Fetched<QList<PointsMismatch>> mismatches();

private:
    store::Database& db_;
};

} // namespace members
