// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace auth {

// Wrong passwords allowed in one login window before the program stops. A user name that
// is not among the usable operators does not count.
inline constexpr int maxPasswordFailures = 3;

// The login steps of the login window, without the window: the usable operators read when
// it opens, the checks of one attempt in their order, and the count of wrong passwords.
class Login {
public:
    enum class Outcome { NoName, UnknownName, WrongPassword, TooManyFailures, Success };

    // Reads the operators in state "可用" (in the order read) and whether "Admin" still has
    // an empty password. False when the reads fail; the lists are then empty.
    bool load(store::Database& db);

    const QStringList& names() const { return names_; }
    bool adminHasEmptyPassword() const { return adminHint_; }
    int failures() const { return failures_; }

    Outcome attempt(const QString& name, const QString& password);

    // True when `name`'s password was read as typed rather than hashed (a database from an
    // older version): after a successful login it is to be stored hashed.
    bool passwordStoredAsText(const QString& name) const;

    // The text shown for an outcome; empty for Success.
    static QString message(Outcome outcome);

private:
    QStringList names_;
    QStringList stored_; // the stored form of each name's password, same positions
    bool adminHint_ = false;
    int failures_ = 0;
};

} // namespace auth
