// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maintenance/DatabaseFile.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace store {
class Database;
}

namespace maintenance {

// What the shop still owes its members in stored value and count cards.
struct WalletLiability {
    qint64 members = 0;     // members holding a balance above zero
    store::Money principal; // owed as money paid in
    store::Money bonus;     // owed as bonus
    qint64 cards = 0;       // count cards with uses left, neither expired nor refunded
    qint64 uses = 0;        // their uses left
    store::Money value;     // the unused share of what was paid for them
    // The sums in words, for the operator.
    QString text() const;
};

// Maintenance of the points data: clearing, recalculation from the history, clean-up of
// old history and the return to a new database's contents. Each operation is one
// transaction: it is done whole or, with the message of its failing step, not at all.
class PointsService {
public:
    explicit PointsService(store::Database& db);

    // Every member's points to zero: "积分清零成功!" or "清零失败!". No history is written.
    // Stored value and count cards are the members' money and stay as they are.
    store::Result clearAll(const QString& reason = {});

    // Every member with history gets the sum of that history (rounded to hundredths);
    // members without history keep their points. "现有积分校成完成！", or
    // "校正现有积分失败! 01 " / "… 02" / "… 03" for the failing step.
    store::Result recalculate(const Tick& tick = {}, const QString& reason = {});

    // Deletes the points history, goods lines and gift usage from before the start of
    // `cutoff`; a record at 00:00:00 of that day stays. Members' points stay as they are.
    // "清理完成! 开始压缩优化数据库" ("清理完成!" on a server, which compacts itself) or
    // "清理失败!".
    store::Result cleanHistory(const QDate& cutoff, const Tick& tick = {},
                               const QString& reason = {});

    // The tables that data initialisation empties, and those it keeps.
    static QStringList clearedTables();
    static QStringList keptTables();
    // The tables of stored value and count cards: the members' money and its ledgers, never
    // changed by the initialisation nor by clearing.
    static QStringList walletTables();

    // The balances and count-card uses outstanding on `day`; nothing when none is.
    store::Fetched<std::optional<WalletLiability>> walletOutstanding(const QDate& day);

    // Back to the contents of a new database: members, categories, histories, gifts and
    // card-loss records deleted, the document counters back at zero, record numbers
    // starting again at 1. The operators with their passwords and rights, the shop and
    // receipt settings, the card level rules and the list settings stay, and so do the
    // stored value and count cards (walletTables()).
    //
    // While any balance or count-card use is outstanding on `day` it is refused, naming the
    // sums, unless `outstandingConfirmed` (the operator answered the second question). While
    // any row of stored value or count cards names a member, member numbers and document
    // numbers are not started again: a new member must never take the number, and with it
    // the balance, password and count cards, of a member deleted here, and a new document
    // never the number of one the ledgers name.
    // On a server the connection's role must have its owner's rights over the tables it
    // empties; without them it is refused before anything changes.
    // "数据初始化完成!", "数据初始化失败!" or the refusal.
    store::Result initialise(const QDate& day, bool outstandingConfirmed = false,
                             const QString& reason = {});

private:
    store::Database& db_;
};

} // namespace maintenance
