// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ListSettings.h"

#include "store/ListDefaults.h"

#include <algorithm>

namespace store {

// Keeps the column settings of the lists in the table lbsz: which columns a list shows, in what
// order, how wide and under what title. Reads and writes both go by the list key in bm. The column
// chooser reads with columnChoices() and stores with storeColumnChoices(); what that writes to xs
// and wz decides what shownListColumns() returns next. Failures come back as one of the messages
// defined here, except in addMissingListColumns(), which answers with a bare false.
const QStringList& listKeys() {
    static const QStringList keys{
        QStringLiteral("hy"),   QStringLiteral("ktgs"), QStringLiteral("zsgs"),
        QStringLiteral("lsjl"), QStringLiteral("xfjl"), QStringLiteral("lp"),
        QStringLiteral("lprk"), QStringLiteral("lpsy"), QStringLiteral("czmx"),
        QStringLiteral("jcmx"), QStringLiteral("czrz")};
    return keys;
}

bool isListKey(const QString& key) {
    return listKeys().contains(key);
}

QString noShownColumnMessage() {
    return QStringLiteral("请至少选择一列显示!");
}
QString choiceFailedMessage() {
    return QStringLiteral("保存显示列失败!请退出重试");
}
QString widthsFailedMessage() {
    return QStringLiteral("保存列宽失败!请退出重试");
}
QString widthsSavedMessage() {
    return QStringLiteral("保存列宽成功!");
}
QString columnsReadFailedMessage() {
    return QStringLiteral("读取显示列失败!请退出重试");
}

Fetched<QList<ListColumn>> shownListColumns(Database& db, const QString& key) {
    QList<ListColumn> columns;
    // A key outside listKeys() is refused before any statement runs.
    const TableDef* def = isListKey(key) ? listTable(key) : nullptr;
    if (def == nullptr)
        return Fetched<QList<ListColumn>>::failure(columnsReadFailedMessage());
    const bool read = db.forEach(
        QStringLiteral("select zdm, btm, lk from lbsz where bm = ? and xs = 1 "
                       "order by wz, bh, id"),
        {key}, [&](const Row& row) {
            const QString name = row.at(0).toString();
            // zdm is only looked up in the table's definition; the name passed on is the
            // definition's own, so no text from lbsz ends up as a column name in SQL.
            const ColumnDef* col = def->column(name);
            // The id is every row's key, never a shown column of its own.
            if (col == nullptr || col->type == ColumnType::Counter)
                return;
            // lk goes through double, so a width stored as 80.7 becomes 80.
            columns.append({col->name, row.at(1).toString(), int(row.at(2).toDouble()), col->type});
        });
    if (!read)
        return Fetched<QList<ListColumn>>::failure(columnsReadFailedMessage());
    return columns;
}

Fetched<QList<ColumnChoice>> columnChoices(Database& db, const QString& key) {
    QList<ColumnChoice> choices;
    const bool read =
        db.forEach(QStringLiteral("select btm, xs from lbsz where bm = ? order by bh, id"), {key},
                   [&](const Row& row) {
                       choices.append({row.at(0).toString(), row.at(1).toLongLong() != 0});
                   });
    if (!read)
        return Fetched<QList<ColumnChoice>>::failure(columnsReadFailedMessage());
    return choices;
}

Result storeColumnChoices(Database& db, const QString& key, const QList<ColumnChoice>& choices) {
    if (std::none_of(choices.begin(), choices.end(), [](const ColumnChoice& c) { return c.shown; }))
        return Result::failure(noShownColumnMessage());
    Transaction tx(db);
    if (!tx.ok())
        return Result::failure(choiceFailedMessage());
    // Hidden entries take a position too: shown, hidden, shown gives xs 1, 0, 1 and wz 1, 2, 3.
    qint64 position = 1;
    for (const ColumnChoice& choice : choices) {
        if (!db.execute(QStringLiteral("update lbsz set xs = ?, wz = ? where bm = ? and btm = ?"),
                        {qint64(choice.shown ? 1 : 0), position++, key, choice.title}))
            return Result::failure(choiceFailedMessage());
    }
    if (!tx.commit())
        return Result::failure(choiceFailedMessage());
    return Result::success();
}

bool addMissingListColumns(Database& db, const QStringList& keys) {
    for (const QString& key : keys) {
        const Fetched<QVariant> rows =
            db.scalar(QStringLiteral("select count(*) from lbsz where bm = ?"), {key});
        if (!rows)
            return false;
        // A key with even one row is left as it is, so an earlier choice is not overwritten and a
        // second call adds nothing.
        if (rows->toLongLong() > 0)
            continue;
        for (const DefaultListColumn& col : defaultListColumns()) {
            if (col.key != key)
                continue;
            // The default's number fills both wz and bh, so the first display order is the fixed
            // order of the chooser.
            if (!db.execute(QStringLiteral("insert into lbsz(bm,zdm,btm,lk,xs,wz,bh) "
                                           "values(?,?,?,?,?,?,?)"),
                            {col.key, col.column, col.title, col.width, col.shown ? 1 : 0,
                             col.number, col.number}))
                return false;
        }
    }
    return true;
}

// A failing statement returns before commit(), so no width is stored without the others. Rows are
// found by key and title, as in storeColumnChoices().
Result saveColumnWidths(Database& db, const QString& key, const QList<ColumnWidth>& widths) {
    Transaction tx(db);
    if (!tx.ok())
        return Result::failure(widthsFailedMessage());
    for (const ColumnWidth& w : widths) {
        if (!db.execute(QStringLiteral("update lbsz set lk = ? where bm = ? and btm = ?"),
                        {qint64(w.width), key, w.title}))
            return Result::failure(widthsFailedMessage());
    }
    if (!tx.commit())
        return Result::failure(widthsFailedMessage());
    return Result::success(widthsSavedMessage());
}

} // namespace store
