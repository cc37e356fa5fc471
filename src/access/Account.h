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

QString passwordMismatchMessage(); // "两次输入的密码不同，请重新输入。"

} // namespace auth
