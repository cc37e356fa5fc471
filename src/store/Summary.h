// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace store {

// Summary tables, kept by triggers in the same transaction as every write to the tables
// they sum, so the lost-customer list, the history totals and the dashboard read a few
// rows instead of scanning millions. Amounts are INTEGER hundredths (fen).
//
//   hyhd  one row per member card (hykh): zhsj the time of its last points-history row ('' when
//         none), xfje its net spend (purchases less returns, fen)
//   rjhz  one row per day (rq yyyy-mm-dd) of the points history: bs rows, jf Σ zjjf,
//         ff Σ positive zjjf (points issued), kc Σ −zjjf of negative rows (points taken:
//         redemptions, returns, deductions)
//   xfhz  one row per day of the goods lines (xfjl): bs rows, je Σ xfjer, gw purchases,
//         th amount taken back by returns
//   yhd   one row per month (yf yyyy-mm): hd members with points history in the month,
//         hthd those of them with history before the month (returning members)
//   lbrs  one row per card category name of the members (klb): rs members
//   czhz  one row per day of the stored-value ledger: cz recharged (principal, less refunds),
//         xf spent from balances (less give-backs)
//   zhz   one row (id 1): hys members, jf Σ hy.jf, czbj Σ principal owed, czzs Σ bonus owed
QStringList summarySchema();

} // namespace store
