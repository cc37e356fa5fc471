// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Schema.h"

namespace store {

namespace {
using T = ColumnType;

// Describes the tables as data and turns that data into the SQL of a new database. tables() and
// ledgerTables() each build a list on first use and keep it, and the lookup functions return
// pointers into those lists, or null when nothing matches. createStatements() walks tables()
// through columnSql() and then adds the indexes; it does not cover ledgerTables(). Names are
// compared exactly, with case, throughout.
ColumnDef c(const char16_t* name, ColumnType type) {
    return {QString::fromUtf16(name), type};
}

// Seven fixed columns, then one yes/no column per permission. The names come from
// permissionColumn(), which initialiseDatabase() uses as well, so a change of permissionCount
// reaches the table and the Admin row together.
QList<ColumnDef> operatorColumns() {
    QList<ColumnDef> cols{c(u"id", T::Counter), c(u"yhm", T::Text), c(u"mm", T::Text),
                          c(u"qrmm", T::Text),  c(u"zt", T::Text),  c(u"ms", T::Text),
                          c(u"qx", T::Text)};
    for (int i = 1; i <= permissionCount; ++i)
        cols.append({permissionColumn(i), T::YesNo});
    return cols;
}

// The order here is the order of the CREATE TABLE statements and of the columns within each table.
// The type given to a column decides its storage and its default through columnSql().
QList<TableDef> buildTables() {
    return {
        {QStringLiteral("hy"),
         {c(u"id", T::Counter), c(u"hykh", T::Text), c(u"klb", T::Text), c(u"hyxm", T::Text),
          c(u"xb", T::Text), c(u"sfzh", T::Text), c(u"srlx", T::Text), c(u"sr", T::Date),
          c(u"jf", T::Number), c(u"dz", T::Text), c(u"gddh", T::Text), c(u"sjhm", T::Text),
          c(u"qyrq", T::Date), c(u"ktgsbz", T::YesNo), c(u"bz", T::Text), c(u"tjrkh", T::Text),
          c(u"tjrxm", T::Text), c(u"tcbl", T::Number)}},
        {QStringLiteral("klb"),
         {c(u"id", T::Counter), c(u"klb", T::Text), c(u"jfbl", T::Number), c(u"lp", T::YesNo),
          c(u"xj", T::YesNo), c(u"xx", T::Number), c(u"sx", T::Number)}},
        {QStringLiteral("lsjl"),
         {c(u"id", T::Counter), c(u"dh", T::Text), c(u"hykh", T::Text), c(u"hyxm", T::Text),
          c(u"dhlp", T::Text), c(u"fxj", T::Number), c(u"zjjf", T::Number), c(u"zjyy", T::Text),
          c(u"sj", T::Timestamp), c(u"jsr", T::Text)}},
        {QStringLiteral("xfjl"),
         {c(u"id", T::Counter), c(u"dh", T::Text), c(u"hykh", T::Text), c(u"hyxm", T::Text),
          c(u"sp", T::Text), c(u"xfjer", T::Number), c(u"zjyy", T::Text), c(u"sj", T::Timestamp),
          c(u"jsr", T::Text)}},
        {QStringLiteral("lp"),
         {c(u"id", T::Counter), c(u"lpmc", T::Text), c(u"dw", T::Text), c(u"sl", T::Number),
          c(u"xyjf", T::Number)}},
        {QStringLiteral("lprk"),
         {c(u"id", T::Counter), c(u"lpmc", T::Text), c(u"dw", T::Text), c(u"sl", T::Number),
          c(u"rq", T::Date), c(u"xyjf", T::Number), c(u"bz", T::Text), c(u"jsr", T::Text)}},
        {QStringLiteral("lpsy"),
         {c(u"id", T::Counter), c(u"dh", T::Text), c(u"hykh", T::Text), c(u"hyxm", T::Text),
          c(u"lpmc", T::Text), c(u"dw", T::Text), c(u"sl", T::Number), c(u"rq", T::Date),
          c(u"jsr", T::Text)}},
        {QStringLiteral("ktgs"),
         {c(u"id", T::Counter), c(u"hykh", T::Text), c(u"hyxm", T::Text),
          c(u"ktgssj", T::Timestamp), c(u"gsjsr", T::Text), c(u"qxgssj", T::Timestamp),
          c(u"qxgsjsr", T::Text)}},
        {QStringLiteral("zsgs"),
         {c(u"id", T::Counter), c(u"jkh", T::Text), c(u"xkh", T::Text), c(u"hyxm", T::Text),
          c(u"yyjf", T::Number), c(u"sj", T::Timestamp), c(u"jsr", T::Text)}},
        {QStringLiteral("czygl"), operatorColumns()},
        {QStringLiteral("zdbh"), {c(u"xm", T::Text), c(u"nr", T::Text)}},
        {QStringLiteral("zdbk"), {c(u"id", T::Key), c(u"zdbk", T::Switch), c(u"jfgz", T::Switch)}},
        {QStringLiteral("xpsz"),
         {c(u"id", T::Key), c(u"mc", T::Text), c(u"zm", T::Text), c(u"bjtp", T::Text),
          c(u"dyj", T::Text), c(u"xpkd", T::Number), c(u"xpw", T::Text), c(u"fs", T::Number),
          c(u"qy", T::YesNo)}},
        {QStringLiteral("lbsz"),
         {c(u"id", T::Counter), c(u"bm", T::Text), c(u"zdm", T::Text), c(u"btm", T::Text),
          c(u"lk", T::Number), c(u"xs", T::YesNo), c(u"wz", T::Number), c(u"bh", T::Number)}},
        // temp has the fixed shape old databases get from the version check.
        {QStringLiteral("temp"), {c(u"hykh", T::Text), c(u"jf", T::Number)}},
    };
}

// One column's definition inside CREATE TABLE. For example, jf of type Number becomes "jf REAL NOT
// NULL DEFAULT 0".
QString columnSql(const ColumnDef& col) {
    switch (col.type) {
    case T::Counter:
        // AUTOINCREMENT keeps SQLite from giving the id of a deleted row to a later one.
        return col.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case T::Key:
        // For tables whose writer names the id itself, as the first rows of xpsz and zdbk do with
        // id 1.
        return col.name + QStringLiteral(" INTEGER PRIMARY KEY");
    case T::Text:
    case T::Timestamp:
        // Timestamps are stored as text, and a column left out of an insert becomes an empty
        // string, so readers meet '' here and not NULL.
        return col.name + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    case T::Number:
        return col.name + QStringLiteral(" REAL NOT NULL DEFAULT 0");
    case T::YesNo:
    case T::Switch:
    case T::Fen:
    case T::Count:
        // These four are whole numbers. Keeping Fen as INTEGER makes amounts exact, without the
        // rounding a REAL column brings.
        return col.name + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    case T::Date:
        // The one type that admits NULL: a date left out of an insert is NULL, not an empty
        // string, and a query has to allow for that.
        return col.name + QStringLiteral(" TEXT");
    }
    // Reached only by a value that is none of the enumerators above. Leaving out a default label
    // lets the compiler warn when a new ColumnType has no case.
    return col.name;
}
} // namespace

// The pointer leads into this table's own column list, so it lasts only as long as the TableDef
// and its list stay unchanged. Null means there is no such column.
const ColumnDef* TableDef::column(const QString& columnName) const {
    for (const ColumnDef& col : columns)
        if (col.name == columnName)
            return &col;
    return nullptr;
}

// The static is built once, on the first call, and is then shared. table() hands out pointers into
// it, so it must never become a list returned by value.
const QList<TableDef>& tables() {
    static const QList<TableDef> all = buildTables();
    return all;
}

// Searches the main tables alone; a ledger table such as czmx gives null here and is found through
// listTable().
const TableDef* table(const QString& name) {
    for (const TableDef& t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Kept apart from tables() on purpose of use: createStatements() and requiredTableNames() walk
// only the main list, so an entry here is neither created nor required by them. Amounts in these
// tables are Fen, whole numbers, where the main tables use REAL.
const QList<TableDef>& ledgerTables() {
    static const QList<TableDef> all{
        {QStringLiteral("czmx"),
         {c(u"id", T::Counter), c(u"hyid", T::Count), c(u"hykh", T::Text), c(u"hyxm", T::Text),
          c(u"lx", T::Text), c(u"je", T::Fen), c(u"bjbd", T::Fen), c(u"zsbd", T::Fen),
          c(u"bjye", T::Fen), c(u"zsye", T::Fen), c(u"zffs", T::Text), c(u"dh", T::Text),
          c(u"cxid", T::Count), c(u"mjh", T::Text), c(u"bz", T::Text), c(u"sj", T::Timestamp),
          c(u"jsr", T::Text)}},
        {QStringLiteral("jcmx"),
         {c(u"id", T::Counter), c(u"jckid", T::Count), c(u"hyid", T::Count), c(u"hykh", T::Text),
          c(u"hyxm", T::Text), c(u"lx", T::Text), c(u"mc", T::Text), c(u"xm", T::Text),
          c(u"csbd", T::Count), c(u"sycs", T::Count), c(u"je", T::Fen), c(u"zffs", T::Text),
          c(u"dh", T::Text), c(u"cxid", T::Count), c(u"mjh", T::Text), c(u"bz", T::Text),
          c(u"sj", T::Timestamp), c(u"jsr", T::Text)}},
        {QStringLiteral("czrz"),
         {c(u"id", T::Counter), c(u"sj", T::Timestamp), c(u"czy", T::Text), c(u"dz", T::Text),
          c(u"bm", T::Text), c(u"jl", T::Text), c(u"hykh", T::Text), c(u"qz", T::Text),
          c(u"hz", T::Text), c(u"yy", T::Text), c(u"qhx", T::Text), c(u"hx", T::Text)}},
    };
    return all;
}

// The main tables are searched first, so a name present in both lists would resolve to the main
// one. The two lists share no name, and new entries should keep it that way.
const TableDef* listTable(const QString& name) {
    if (const TableDef* t = table(name))
        return t;
    for (const TableDef& t : ledgerTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Numbers start at 1 and end at permissionCount, so 1 gives "a1". The number is not checked, and
// one outside that range names a column czygl does not have.
QString permissionColumn(int number) {
    return QStringLiteral("a%1").arg(number);
}

// temp is left out, so a database without it still has every name in this list.
QStringList requiredTableNames() {
    QStringList names;
    for (const TableDef& t : tables())
        if (t.name != QStringLiteral("temp"))
            names << t.name;
    return names;
}

// Values that must be unique without regard to letter case: with "vip" stored, "VIP" is refused as
// a duplicate. SQLite's NOCASE folds only the ASCII letters. Both the index statements and
// caseInsensitiveKey() draw on this list.
const QList<CaseInsensitiveKey>& caseInsensitiveKeys() {
    static const QList<CaseInsensitiveKey> keys{
        {QStringLiteral("hy"), QStringLiteral("hykh"), QStringLiteral("hy_hykh")},
        {QStringLiteral("klb"), QStringLiteral("klb"), QStringLiteral("klb_klb")},
        {QStringLiteral("czygl"), QStringLiteral("yhm"), QStringLiteral("czygl_yhm")},
    };
    return keys;
}

// Table and column must both match. Null is the ordinary answer for a column without such a key,
// so the caller has to test for it.
const CaseInsensitiveKey* caseInsensitiveKey(const QString& tableName, const QString& column) {
    for (const CaseInsensitiveKey& key : caseInsensitiveKeys())
        if (key.table == tableName && key.column == column)
            return &key;
    return nullptr;
}

// IF NOT EXISTS lets this statement run again on a database that already has the index.
QString goodsNameIndexStatement() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS xfjl_sp ON xfjl(sp)");
}

QString createIndexStatement(const CaseInsensitiveKey& key) {
    // Empty card numbers and category names may repeat; every operator has a name.
    const bool emptyRepeats = key.table != QStringLiteral("czygl");
    // For hy this gives CREATE UNIQUE INDEX hy_hykh ON hy(hykh COLLATE NOCASE) WHERE hykh <> ''.
    // The WHERE makes the index partial: rows with an empty value are not in it and so cannot
    // clash. For czygl the condition is missing, and two empty names would collide.
    return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2(%3 COLLATE NOCASE)")
               .arg(key.index, key.table, key.column) +
           (emptyRepeats ? QStringLiteral(" WHERE %1 <> ''").arg(key.column) : QString());
}

// substr() counts from 1, so 1990-03-15 yields 03-15. SQLite uses an index on an expression only
// when the query writes the same expression, so a reminder query must keep substr(sr, 6, 5)
// exactly.
QString birthdayIndexStatement() {
    // The birthday reminders ask for a few month-days of one calendar at a time; the index
    // holds every column the list shows, so the rows are read from it alone.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS hy_birthday ON hy(substr(sr, 6, 5), srlx, "
                          "hykh, hyxm, sr, jf, gddh, sjhm)");
}

// The collation is part of the index: a comparison under NOCASE can use it, while an exact one is
// served by zsgs_jkh from createStatements().
QString deadCardIndexStatement() {
    // Every card check asks whether the number was given up in a replacement, ignoring the
    // case of letters as card numbers do.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS zsgs_jkh_nocase ON zsgs(jkh COLLATE NOCASE)");
}

QStringList memberSortIndexStatements() {
    QStringList sql;
    // One single-column index each; %1 is replaced in both places, so jf gives hy_jf ON hy(jf).
    // Columns such as hyxm and sjhm are absent because createStatements() indexes them itself.
    for (const char16_t* column : {u"klb", u"xb", u"srlx", u"sr", u"jf", u"dz", u"gddh", u"qyrq",
                                   u"ktgsbz", u"bz", u"tjrxm", u"tcbl"})
        sql << QStringLiteral("CREATE INDEX IF NOT EXISTS hy_%1 ON hy(%1)")
                   .arg(QString::fromUtf16(column));
    return sql;
}

// Written by hand, so its column names must be kept in step with the temp entry in buildTables().
// Unlike columnSql() output, both columns admit NULL, and SQLite does not enforce the length of
// 50.
QString createTempTableStatement() {
    return QStringLiteral("create table temp(hykh varchar(50),jf real)");
}

// All tables come first, since an index needs its table. The CREATE TABLE statements have no IF
// NOT EXISTS, so the list suits an empty database and fails at once on one that already has these
// tables.
QStringList createStatements() {
    QStringList sql;
    for (const TableDef& t : tables()) {
        // Going through columnSql() would add NOT NULL and defaults and so change the fixed shape.
        if (t.name == QStringLiteral("temp")) {
            sql << createTempTableStatement();
            continue;
        }
        QStringList cols;
        for (const ColumnDef& col : t.columns)
            cols << columnSql(col);
        // For zdbh the result is CREATE TABLE zdbh (xm TEXT NOT NULL DEFAULT '', nr TEXT NOT NULL
        // DEFAULT '').
        sql << QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", ")));
    }
    for (const CaseInsensitiveKey& key : caseInsensitiveKeys())
        sql << createIndexStatement(key);
    // The leading column decides which searches an index serves, so the order inside the brackets
    // matters: lsjl(hykh, sj) finds one card's rows in order of time, while lsjl(sj, zjjf) finds a
    // period across all cards.
    sql << QStringLiteral(
               // Card numbers are looked up exactly, which the unique index above cannot serve.
               "CREATE INDEX hy_hykh_exact ON hy(hykh)")
        << QStringLiteral("CREATE INDEX hy_hyxm ON hy(hyxm)")
        << QStringLiteral("CREATE INDEX hy_sjhm ON hy(sjhm)")
        << QStringLiteral("CREATE INDEX hy_sfzh ON hy(sfzh)")
        << QStringLiteral("CREATE INDEX hy_tjrkh ON hy(tjrkh)") << memberSortIndexStatements()
        << birthdayIndexStatement()
        << QStringLiteral("CREATE INDEX lsjl_dh ON lsjl(dh)")
        // Covering indexes for the per-card and per-period totals of the history.
        << QStringLiteral("CREATE INDEX lsjl_hykh_zjjf ON lsjl(hykh, zjjf)")
        << QStringLiteral("CREATE INDEX lsjl_hykh_sj ON lsjl(hykh, sj)")
        << QStringLiteral("CREATE INDEX lsjl_sj_zjjf ON lsjl(sj, zjjf)")
        << QStringLiteral("CREATE INDEX xfjl_hykh ON xfjl(hykh)")
        << QStringLiteral("CREATE INDEX xfjl_dh ON xfjl(dh)")
        << QStringLiteral("CREATE INDEX xfjl_sj ON xfjl(sj)") << goodsNameIndexStatement()
        << QStringLiteral("CREATE INDEX lp_lpmc_dw ON lp(lpmc, dw)")
        << QStringLiteral("CREATE INDEX lprk_lpmc_dw ON lprk(lpmc, dw)")
        << QStringLiteral("CREATE INDEX lpsy_dh ON lpsy(dh)")
        << QStringLiteral("CREATE INDEX lpsy_hykh ON lpsy(hykh)")
        << QStringLiteral("CREATE INDEX ktgs_hykh ON ktgs(hykh)")
        << QStringLiteral("CREATE INDEX zsgs_jkh ON zsgs(jkh)") << deadCardIndexStatement()
        << QStringLiteral("CREATE INDEX zsgs_xkh ON zsgs(xkh)")
        << QStringLiteral("CREATE INDEX lbsz_bm ON lbsz(bm, btm)");
    return sql;
}

} // namespace store
