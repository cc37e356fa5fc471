// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>

namespace store {
class Database;
}

namespace auth {

// The password change of the logged-in operator. Both entries must be equal (an empty
// password is accepted when both are empty: it is the state of a new Admin); `mm` and
// `qrmm` are then stored hashed, each with its own salt.
store::Result changePassword(store::Database& db, const QString& user, const QString& password,
                             const QString& confirmation);

// True when `typed` is the password now stored for `user` (the lock window asks this, so a
// password changed during the run counts at once).
bool isCurrentPassword(store::Database& db, const QString& user, const QString& typed);

// After a successful login with `typed`: an operator whose password is still stored as
// typed (a database from an older version) gets it stored hashed, and a confirmation
// stored as typed is hashed as well. Nothing changes when `typed` is not the stored
// password or the password is already hashed. False when the update could not be made;
// the login stands either way and the next one tries again.
bool hashPasswordStoredAsText(store::Database& db, const QString& user, const QString& typed);

QString passwordMismatchMessage(); // "两次输入的密码不同，请重新输入。"

} // namespace auth
