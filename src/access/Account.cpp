// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Account.h"

#include "access/Password.h"
#include "store/Audit.h"
#include "store/Database.h"

namespace auth {

// Changes, checks and upgrades the password of one operator, whose czygl row is found by its yhm.
// Both functions that write do so inside a transaction and commit only when exactly one row was
// changed. The read-only check compares what was typed with the value stored at that moment.
QString passwordMismatchMessage() {
    return QStringLiteral("两次输入的密码不同，请重新输入。");
}

store::Result changePassword(store::Database& db, const QString& user, const QString& password,
                             const QString& confirmation) {
    if (password != confirmation)
        return store::Result::failure(passwordMismatchMessage());
    const store::Result failed = store::Result::failure(QStringLiteral("修改失败!"));
    // Hashed before the transaction opens, so the transaction is not held during that work.
    const auto stored = hashPasswords(password, confirmation);
    if (!stored)
        return failed;
    store::Transaction tx(db);
    if (!tx.ok())
        return failed;
    // An update that matches no row still executes without error, so the count of changed rows is
    // what shows that `user` exists.
    if (!db.execute(QStringLiteral("update czygl set mm=?,qrmm=? where yhm=?"),
                    {stored->mm, stored->qrmm, user}) ||
        db.changes() != 1)
        return failed;
    // The entry is written before the commit, so a password change that can't be audited is not
    // committed. Both sides hold the same fixed asterisks: neither a password nor its hash reaches
    // the audit.
    if (!store::appendAudit(db, {.action = QStringLiteral("修改密码"),
                                 .table = QStringLiteral("czygl"),
                                 .row = user,
                                 .before = {{QStringLiteral("mm"), QStringLiteral("******")}},
                                 .after = {{QStringLiteral("mm"), QStringLiteral("******")}},
                                 .operatorName = user}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(QStringLiteral("修改成功，下次登录时生效！"));
}

bool isCurrentPassword(store::Database& db, const QString& user, const QString& typed) {
    const auto rows = db.query(QStringLiteral("select mm from czygl where yhm=?"), {user});
    // A failed read and an unknown user both give the same answer as a wrong password.
    if (!rows || rows->isEmpty())
        return false;
    return verifyPassword(rows->first().at(0).toString(), typed);
}

bool hashPasswordStoredAsText(store::Database& db, const QString& user, const QString& typed) {
    store::Transaction tx(db);
    if (!tx.ok())
        return false;
    const auto rows = db.query(QStringLiteral("select mm,qrmm from czygl where yhm=?"), {user});
    if (!rows || rows->size() != 1)
        return false;
    const QString mm = rows->first().at(0).toString();
    const QString qrmm = rows->first().at(1).toString();
    if (mm.isEmpty() || isPasswordHash(mm))
        return true; // nothing readable is stored
    if (!verifyPassword(mm, typed))
        return false;
    const auto newMm = hashPassword(typed);
    // The confirmation is hashed from its own stored text, not from `typed`. One that is already a
    // hash is kept, since hashing it again would give the hash of a hash.
    const auto newQrmm = isPasswordHash(qrmm) ? std::optional<QString>(qrmm) : hashPassword(qrmm);
    if (!newMm || !newQrmm)
        return false;
    // The `mm=?` condition ties the update to the text that was just verified. If the row holds
    // another value by now, no row changes and the result is false.
    if (!db.execute(QStringLiteral("update czygl set mm=?,qrmm=? where yhm=? and mm=?"),
                    {*newMm, *newQrmm, user, mm}) ||
        db.changes() != 1)
        return false;
    return tx.commit();
}

} // namespace auth
