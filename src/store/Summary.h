// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QDate>
#include <QStringList>

#include <functional>

namespace store {

class Database;

// Summary tables, kept by triggers in the same transaction as every write to the tables
// they sum, so the lost-customer list, the history totals and the dashboard read a few
// rows instead of scanning millions. Amounts are INTEGER hundredths (fen): a REAL amount x
// counts as cast(round(x*100) as integer).
//
//   hyhd  one row per card number the members hold (hy.hykh, matched exactly): rs members
//         holding it (1, except an empty number that old files may repeat), zhsj the time of
//         its last points-history row ('' when none), xfje its net spend from the goods lines
//         (purchases less the amounts of return lines, zjyy '退货减积分', fen)
//   hdrs  one row per day of last activity (rq = substr(hyhd.zhsj,1,10), '' for cards without
//         history): rs members whose card's last history row falls on that day
//   rjhz  one row per day (rq = substr(sj,1,10)) of the points history: bs rows, jf Σ zjjf,
//         ff Σ positive zjjf (points issued), kc Σ −zjjf of negative rows (points taken:
//         redemptions, returns, deductions)
//   xfhz  one row per day of the goods lines (xfjl): bs rows, je Σ xfjer, gw purchases,
//         th amount taken back by returns (Σ |xfjer| of return lines)
//   yhd   one row per month (yf = substr(sj,1,7)): hd cards with points history in the month,
//         hthd those of them with history before the month (returning members)
//   lbrs  one row per card category name of the members (hy.klb): rs members
//   czhz  one row per day of the stored-value ledger: cz recharged (principal, less refunds),
//         xf spent from balances (less give-backs)
//   zhz   one row (id 1): hys members, jf Σ hy.jf, czbj Σ principal owed, czzs Σ bonus owed
//   hzkg  one row (id 1): kg 1 while the triggers keep the tables, 0 while bulk work runs
//
// Rows whose counts fall to zero are removed, so the tables always equal a full recount.
QStringList summarySchema(); // tables, indexes, the switch and the triggers

// hdrs with its triggers, filled from hyhd: the part of summarySchema() a file whose other
// summaries are older lacks.
QStringList activityDaysSchema();

// Bulk work (clean-up, recalculation, data initialisation, loading generated data) turns the
// triggers off inside its own transaction, so that it does not pay for them row by row, and
// calls rebuildSummaries() (or rebuildMemberTotals()) before it commits; a rollback puts the
// switch back with everything else.
[[nodiscard]] bool pauseSummaries(Database& db);

// Recomputes every summary table from the tables it sums and turns the triggers on again.
// Runs inside the caller's transaction; `tick` is called every few thousand engine steps
// (see EngineTicks).
[[nodiscard]] bool rebuildSummaries(Database& db, const std::function<void()>& tick = {});

// Recomputes zhz alone and turns the triggers on again: for work that changed nothing but
// the members' points (clearing, recalculation).
[[nodiscard]] bool rebuildMemberTotals(Database& db);

// Runs `move`, bulk work that changes members' card numbers and nothing else the summaries
// count, with the triggers paused, and counts the card rows again instead of member by
// member: `leaving` is our query (one column) of the numbers members give up, read before
// `move`; afterwards every number a member holds without a row gets one. Turns the triggers
// on again. Inside the caller's transaction.
[[nodiscard]] bool moveCards(Database& db, const QString& leaving,
                             const std::function<bool()>& move);

// Members whose card's last points-history row is at or after midnight starting `day`.
Fetched<qint64> membersActiveSince(Database& db, const QDate& day);

// Recounts every summary by a full scan and names each difference from the stored tables in
// words, one line each; empty when they agree. Writes only temporary tables.
Fetched<QStringList> summaryMismatches(Database& db);

} // namespace store
