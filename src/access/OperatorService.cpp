// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/OperatorService.h"

#include "store/Audit.h"

#include "access/Account.h"
#include "access/Password.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Unique.h"

#include <QStringList>

namespace auth {

namespace {

// Lists, adds, changes and deletes the operators in czygl, where each right has a column of its
// own and qx carries the administrator marker. A write goes through its checks, the statement, an
// audit entry and the commit; a failure on the way returns before the commit. Statements and value
// lists are built by walking allRights(), so its order ties columns, placeholders and values
// together. Changes and deletions also guard against losing the last usable administrator.
const QString& table() {
    static const QString name = QStringLiteral("czygl");
    return name;
}

// Both the select in details() and the insert in add() take their right columns from here, in the
// order of allRights().
QString permissionColumns() {
    QStringList columns;
    for (const Right right : allRights())
        columns << rightColumn(right);
    return columns.join(QLatin1Char(','));
}

// The marker follows the right to manage operators: who holds it is an administrator.
QString markerFor(const OperatorForm& form) {
    // Derived from the form at each save: change() rewrites qx too, so giving or taking the right
    // also sets or clears the marker.
    return form.holds(Right::Operators) ? QString::fromUtf16(administratorMarker)
                                        : QStringLiteral("");
}

QString readFailedMessage() {
    return QStringLiteral("读取操作员信息失败!");
}

// The wildcards on both sides find the marker anywhere within qx.
QString likeAdministrator() {
    return QLatin1Char('%') + QString::fromUtf16(administratorMarker) + QLatin1Char('%');
}

} // namespace

store::Fetched<QList<OperatorItem>> OperatorService::list() {
    QList<OperatorItem> items;
    const bool read = db_.forEach(
        QStringLiteral("select id,yhm,zt from czygl order by id"), {},
        [&items](const store::Row& row) {
            items.append({row.at(0).toLongLong(), row.at(1).toString(), row.at(2).toString()});
        });
    // Rows collected before the failure are not handed out.
    if (!read)
        return store::Fetched<QList<OperatorItem>>::failure(readFailedMessage());
    return items;
}

store::Fetched<OperatorDetails> OperatorService::details(qint64 id) {
    const auto rows = db_.query(
        QStringLiteral("select yhm,mm,zt,ms,%1 from czygl where id=?").arg(permissionColumns()),
        {id});
    if (!rows || rows->isEmpty())
        return store::Fetched<OperatorDetails>::failure(readFailedMessage());
    const store::Row& row = rows->first();
    OperatorDetails d;
    d.id = id;
    d.name = row.at(0).toString();
    // Only the fact that a password is stored leaves this method, not its value.
    d.hasPassword = !row.at(1).toString().isEmpty();
    d.state = row.at(2).toString();
    d.description = row.at(3).toString();
    // Four fixed columns come first, so the right with index 2 is read from column 6. This holds
    // only while rightIndex() matches the position in allRights(), which sets the column order of
    // the select.
    for (const Right right : allRights())
        d.permissions << (row.at(4 + rightIndex(right)).toLongLong() != 0);
    return d;
}

int OperatorService::usableAdministrators() {
    // A row counts only if it has the marker, the usable state and the right to manage operators,
    // all three.
    const store::Fetched<QVariant> count =
        db_.scalar(QStringLiteral("select count(id) from czygl where qx like ? and zt=? and %1=1")
                       .arg(rightColumn(Right::Operators)),
                   {likeAdministrator(), QString::fromUtf16(stateUsable)});
    // -1 keeps a failed read apart from a true count of 0; callers must test for it.
    return count ? count->toInt() : -1;
}

store::Result OperatorService::validate(const OperatorForm& form, std::optional<qint64> id) {
    if (form.name.isEmpty())
        return store::Result::failure(QStringLiteral("用户名不能为空!"));
    if (store::Result line = store::checkSingleLine(QStringLiteral("用户名"), form.name); !line)
        return line;
    // A form without a password skips this comparison; change() then leaves the stored one as it
    // is.
    if (form.password && *form.password != form.confirmation)
        return store::Result::failure(passwordMismatchMessage());
    // `id` is empty for a new operator and names the edited row when called from change().
    return store::checkUnique(db_, QStringLiteral("用户名"), table(), QStringLiteral("yhm"),
                              form.name, id);
}

store::Result OperatorService::add(const OperatorForm& form, qint64* newId) {
    const store::Result valid = validate(form, std::nullopt);
    if (!valid)
        return valid;
    const store::Result failed = store::Result::failure(QStringLiteral("添加操作员失败!"));
    // A form without a password is stored like one with an empty password.
    const auto stored = hashPasswords(form.password.value_or(QString()), form.confirmation);
    if (!stored)
        return failed;

    // Six marks for the six fixed columns, yhm to qx. The loop adds one mark and one value per
    // right, so three rights would give nine of each. The values must keep the column order of the
    // insert.
    QString marks = QStringLiteral("?,?,?,?,?,?");
    store::Values values{form.name,  stored->mm,       stored->qrmm,
                         form.state, form.description, markerFor(form)};
    for (const Right right : allRights()) {
        marks += QStringLiteral(",?");
        values << (form.holds(right) ? 1 : 0);
    }
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    if (!db_.execute(QStringLiteral("insert into czygl(yhm,mm,qrmm,zt,ms,qx,%1) values(%2)")
                         .arg(permissionColumns(), marks),
                     values))
        return failed;
    // Taken straight after the insert, before further statements run on the same database; the
    // audit needs it.
    const qint64 id = db_.lastInsertId();
    if (!store::auditChange(db_, QStringLiteral("新增操作员"), QStringLiteral("czygl"), id, {}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    // Written only after the commit, so on failure the caller's variable keeps its value.
    if (newId != nullptr)
        *newId = id;
    return store::Result::success(QStringLiteral("添加成功!             "));
}

store::Result OperatorService::change(qint64 id, const OperatorForm& form,
                                      const QString& currentOperator) {
    const store::Result valid = validate(form, id);
    if (!valid)
        return valid;
    const store::Result failed = store::Result::failure(QStringLiteral("修改操作员失败!"));
    const store::Fetched<QVariant> oldName =
        db_.scalar(QStringLiteral("select yhm from czygl where id=?"), {id});
    if (!oldName || oldName->isNull())
        return failed;
    // changePassword() finds the logged-in operator by yhm, so after such a rename the old name
    // would match no row. The other fields of the operator's own row can still be changed.
    if (oldName->toString() == currentOperator && form.name != currentOperator)
        return store::Result::failure(QStringLiteral("不能修改当前登录操作员的用户名!"));

    // The text and the values grow side by side. Placeholders are bound by position, so each added
    // column needs its value at the same step, and the id comes last for the where clause.
    QString sql = QStringLiteral("update czygl set yhm=?");
    store::Values values{form.name};
    // Without a new password, mm and qrmm are left out of the statement and keep what they hold.
    if (form.password) {
        const auto stored = hashPasswords(*form.password, form.confirmation);
        if (!stored)
            return failed;
        sql += QStringLiteral(",mm=?,qrmm=?");
        values << stored->mm << stored->qrmm;
    }
    sql += QStringLiteral(",zt=?,ms=?,qx=?");
    values << form.state << form.description << markerFor(form);
    for (const Right right : allRights()) {
        sql += QStringLiteral(",%1=?").arg(rightColumn(right));
        values << (form.holds(right) ? 1 : 0);
    }
    sql += QStringLiteral(" where id=?");
    values << id;

    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // Read before the update, because the audit needs the old values.
    const std::optional<QVariantMap> row = store::rowById(db_, QStringLiteral("czygl"), id);
    if (!row)
        return failed;
    const int before = usableAdministrators();
    if (!db_.execute(sql, values) || db_.changes() != 1)
        return failed;
    // Counting again after the update covers each way to lose an administrator, by state or by
    // right, without working it out from the form. Going from 1 to 0 is refused; 0 to 0 passes, so
    // operators can still be edited when there was no usable administrator before.
    const int after = usableAdministrators();
    // Must come before the comparison: a failed second count of -1 is not 0 and would slip past
    // it.
    if (before < 0 || after < 0)
        return failed;
    // Nobody could log in and manage the operators any more: refuse, nothing is written.
    if (before > 0 && after == 0)
        return store::Result::failure(QStringLiteral("至少需要保留一个可用的管理员!"));
    if (!store::auditChange(db_, QStringLiteral("修改操作员"), QStringLiteral("czygl"), id, *row))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(QStringLiteral("修改成功!"));
}

store::Result OperatorService::checkDelete(qint64 id, const QString& currentOperator) {
    // The database works out both conditions for the row: column 1 tells whether qx has the
    // marker, column 2 whether the operator is usable and may manage operators.
    const auto rows =
        db_.query(QStringLiteral("select yhm,qx like ?,zt=? and %1=1 from czygl where id=?")
                      .arg(rightColumn(Right::Operators)),
                  {likeAdministrator(), QString::fromUtf16(stateUsable), id});
    if (!rows || rows->isEmpty())
        return store::Result::failure(QStringLiteral("删除操作员失败!"));
    const store::Row& row = rows->first();
    const bool administrator = row.at(1).toLongLong() != 0;
    const bool usable = row.at(2).toLongLong() != 0;
    // This count includes stopped administrators. With one usable and one stopped, it is 2 and
    // passes, and the check on usable ones then refuses to delete the usable one. A failed count
    // refuses as well in both checks.
    const store::Fetched<QVariant> all = db_.scalar(
        QStringLiteral("select count(id) from czygl where qx like ?"), {likeAdministrator()});
    if (administrator && (!all || all->toLongLong() <= 1))
        return store::Result::failure(QStringLiteral("禁止删除最后的一个管理员!"));
    // A stopped administrator cannot stand in for the last usable one.
    if (administrator && usable && usableAdministrators() <= 1)
        return store::Result::failure(QStringLiteral("禁止删除最后的一个管理员!"));
    // Checked last, so the last administrator who tries to delete the own account gets the message
    // about administrators.
    if (row.at(0).toString() == currentOperator)
        return store::Result::failure(QStringLiteral("不能删除当前登录的操作员!"));
    return store::Result::success();
}

store::Result OperatorService::remove(qint64 id, const QString& currentOperator) {
    const store::Result failed = store::Result::failure(QStringLiteral("删除操作员失败!"));
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // Runs inside the transaction, so the counts it relies on and the delete belong together.
    const store::Result allowed = checkDelete(id, currentOperator);
    if (!allowed)
        return allowed;
    // The row is read first, since after the delete nothing would be left to put in the audit.
    const std::optional<QVariantMap> row = store::rowById(db_, QStringLiteral("czygl"), id);
    if (!row || !db_.execute(QStringLiteral("delete from czygl where id=?"), {id}) ||
        db_.changes() != 1)
        return failed;
    if (!store::auditChange(db_, QStringLiteral("删除操作员"), QStringLiteral("czygl"), id, *row))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success();
}

} // namespace auth
