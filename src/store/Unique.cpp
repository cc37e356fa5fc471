// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Unique.h"

#include "store/Database.h"
#include "store/Schema.h"

namespace store {

QString duplicateMessage(const QString& title, const QString& value) {
    return title + QStringLiteral("重复,已经存在'") + value + QStringLiteral("',请重新输入!");
}

Result checkSingleLine(const QString& title, const QString& value) {
    for (const QChar ch : value) {
        if (ch.category() == QChar::Other_Control)
            return Result::failure(title + QStringLiteral("不能包含换行符、制表符等控制字符!"));
    }
    return Result::success();
}

Result checkUnique(Database& db, const QString& title, const QString& tableName,
                   const QString& column, const QString& value, std::optional<qint64> excludeId) {
    const TableDef* t = table(tableName);
    Q_ASSERT(t != nullptr && t->hasColumn(column));
    if (t == nullptr || !t->hasColumn(column))
        return Result::failure(uniqueCheckFailedMessage(title));
    // Written so that the column's unique index answers it: the same collation and, for
    // the partial indexes, the same "<> ''" term.
    const bool ignoreCase = caseInsensitiveKey(t->name, column) != nullptr;
    QString sql =
        QStringLiteral("select count(*) from %1 where %2=?%3 and %2<>''")
            .arg(t->name, column, ignoreCase ? QStringLiteral(" collate nocase") : QString());
    Values values{value};
    if (excludeId) {
        sql += QStringLiteral(" and id<>?");
        values << *excludeId;
    }
    const Fetched<QVariant> count = db.scalar(sql, values);
    // A check that cannot run must not let a duplicate through, nor call the value one.
    if (!count)
        return Result::failure(uniqueCheckFailedMessage(title));
    if (count->toLongLong() > 0)
        return Result::failure(duplicateMessage(title, value));
    return Result::success();
}

QString uniqueCheckFailedMessage(const QString& title) {
    return QStringLiteral("读取数据失败，无法检查") + title + QStringLiteral("是否重复。");
}

} // namespace store
