// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace store {
class Database;
}

// Stored value and count cards for a share of the members already in the data set, written
// with plain statements into their tables: `balances` members (-1: one in ten) with a few
// recharges and balance payments each, and `cards` count cards (-1: one member in twenty)
// with their sale and a few uses. Every balance equals the sum of its ledger and every
// item's uses left equal its uses sold less those used. A set that already holds balances or
// count cards keeps them; a data file without the count-card tables gets balances only.
// False after printing what failed.
bool addWalletShare(store::Database& db, qint64 balances, qint64 cards);
