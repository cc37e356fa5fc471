// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>

namespace store {

class Database;

// Bringing an older database file up to the layout this program writes. The layout
// version lives in PRAGMA user_version (0 for every file made before it was kept).
// Each step runs in one transaction together with raising the version to its number,
// so a step either happens completely or not at all:
//   1  the scratch table temp, which version 1.06 files lack;
//   2  card numbers, category names and operator names unique regardless of the case of
//      ASCII letters;
//   3  an index of the goods names of the consumption lines;
//   4  the birthday index holds the columns the reminder list shows; replaced card numbers
//      are found ignoring case through an index;
//   5  stored value and count cards: their tables, the operators' rights a30 … a37 and the
//      document counters of their ledgers;
//   6  the audit log, the summary tables and the rights a38 (audit log) and a39 (dashboard);
//   7  the members per day of last activity;
//   8  the keys of the counter's saves (bcjl).
// Files newer than this program are refused when they are opened (Database::open).

// What the upgrade of an open file will do, read before anything changes.
struct UpgradePlan {
    int fromVersion = 0;
    // A version 1.06 file without temp: the operator is told before and after.
    bool from106 = false;
    bool needed() const;
};

[[nodiscard]] Fetched<int> fileVersion(Database& db);
[[nodiscard]] Fetched<UpgradePlan> planUpgrade(Database& db);

// Runs the steps the file still needs, in order, and stops at the first that fails with
// its message ("创建出错，错误代码：01。" when temp cannot be created). The file then
// stays at the version before that step; the next start tries again.
Result upgradeDatabase(Database& db);

// Whether the table temp exists; a failed read is a failure, not a missing table.
[[nodiscard]] Fetched<bool> hasTempTable(Database& db);

} // namespace store
