// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maintenance/DatabaseFile.h"
#include "store/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace maintenance {

// Maintenance of the points data: clearing, recalculation from the history, clean-up of
// old history and the return to a new database's contents. Each operation is one
// transaction: it is done whole or, with the message of its failing step, not at all.
class PointsService {
public:
    explicit PointsService(store::Database& db);

    // Every member's points to zero: "积分清零成功!" or "清零失败!". No history is written.
    store::Result clearAll();

    // Every member with history gets the sum of that history (rounded to hundredths);
    // members without history keep their points. "现有积分校成完成！", or
    // "校正现有积分失败! 01 " / "… 02" / "… 03" for the failing step.
    store::Result recalculate(const Tick& tick = {});

    // Deletes the points history, goods lines and gift usage from before the start of
    // `cutoff`; a record at 00:00:00 of that day stays. Members' points stay as they are.
    // "清理完成! 开始压缩优化数据库" or "清理失败!".
    store::Result cleanHistory(const QDate& cutoff, const Tick& tick = {});

    // The tables that data initialisation empties, and those it keeps.
    static QStringList clearedTables();
    static QStringList keptTables();
    // Back to the contents of a new database: members, categories, histories, gifts and
    // card-loss records deleted, the document counters back at zero, record numbers
    // starting again at 1. The operators with their passwords and rights, the shop and
    // receipt settings, the card level rules and the list settings stay.
    // "数据初始化完成!" or "数据初始化失败!".
    store::Result initialise();

private:
    store::Database& db_;
};

} // namespace maintenance
