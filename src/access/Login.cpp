// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Login.h"

#include "access/OperatorService.h"
#include "access/Password.h"
#include "store/Database.h"

namespace auth {

// Checks login attempts against a copy of the usable operators' names and stored passwords, which
// is read once by load(). attempt() works on that copy and not on the database, so a later change
// there shows only after another load().
bool Login::load(store::Database& db) {
    names_.clear();
    stored_.clear();
    adminHint_ = false;
    const bool read = db.forEach(QStringLiteral("select yhm,mm from czygl where zt=?"),
                                 {QString::fromUtf16(stateUsable)}, [this](const store::Row& row) {
                                     // Both lists grow in the same callback, which keeps a name
                                     // and its password at the same index.
                                     names_ << row.at(0).toString();
                                     stored_ << row.at(1).toString();
                                 });
    if (!read) {
        // Rows delivered before the read failed are dropped, so no partial list remains.
        names_.clear();
        stored_.clear();
        return false;
    }
    const auto admin =
        db.query(QStringLiteral("select mm from czygl where yhm=?"), {QStringLiteral("Admin")});
    if (!admin)
        return false;
    // True only when the Admin row exists and its password is empty. The query has no condition on
    // zt, so the state of Admin plays no part.
    adminHint_ = !admin->isEmpty() && admin->first().at(0).toString().isEmpty();
    return true;
}

Login::Outcome Login::attempt(const QString& name, const QString& password) {
    if (name.isEmpty())
        return Outcome::NoName;
    const qsizetype at = names_.indexOf(name);
    // Returns before the counter is touched.
    if (at < 0)
        return Outcome::UnknownName;
    if (!verifyPassword(stored_.at(at), password)) {
        ++failures_;
        // With the limit of 3, the first two wrong passwords give WrongPassword and the third
        // gives TooManyFailures. A success does not reset the count.
        return failures_ >= maxPasswordFailures ? Outcome::TooManyFailures : Outcome::WrongPassword;
    }
    return Outcome::Success;
}

bool Login::passwordStoredAsText(const QString& name) const {
    const qsizetype at = names_.indexOf(name);
    return at >= 0 && !stored_.at(at).isEmpty() && !isPasswordHash(stored_.at(at));
}

QString Login::message(Outcome outcome) {
    switch (outcome) {
    case Outcome::NoName:
        return QStringLiteral("请选择用户名进行登录。");
    case Outcome::UnknownName:
        return QStringLiteral("输入有误！系统初始用户名：Admin  密码为空");
    case Outcome::WrongPassword:
        return QStringLiteral("密码错误，请检查后重新输入。");
    case Outcome::TooManyFailures:
        return QStringLiteral("密码错误次数太多，程序将停止运行。");
    case Outcome::Success:
        break;
    }
    return QString();
}

} // namespace auth
