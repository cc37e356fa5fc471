// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Upgrade.h"

#include "store/Audit.h"
#include "store/Database.h"
#include "store/ListSettings.h"
#include "store/SaveKeys.h"
#include "store/Schema.h"
#include "store/Summary.h"
#include "store/WalletSchema.h"

#include <QList>

#include <functional>
#include <optional>

namespace store {

namespace {

QString readFailedMessage() {
    return QStringLiteral("读取数据库版本失败，数据库未升级。");
}

// Step 1: version 1.06 files lack the scratch table of the points recalculation.
Result addTempTable(Database& db) {
    const QString failed = QStringLiteral("创建出错，错误代码：01。");
    const Fetched<bool> has = hasTempTable(db);
    if (!has)
        return Result::failure(failed);
    if (!*has && !db.execute(createTempTableStatement()))
        return Result::failure(failed);
    return Result::success();
}

// Step 2: the unique keys ignore the case of ASCII letters. Rows that already collide
// that way stop the step; the operator mends them and the next start tries again.
Result uniqueKeysIgnoreCase(Database& db) {
    struct Titled {
        QString table;
        QString title;
    };
    const QList<Titled> titles{{QStringLiteral("hy"), QStringLiteral("会员卡号")},
                               {QStringLiteral("klb"), QStringLiteral("卡类别名称")},
                               {QStringLiteral("czygl"), QStringLiteral("登录名称")}};
    const QString failed = QStringLiteral("数据库升级失败，错误代码：02。");
    for (const CaseInsensitiveKey& key : caseInsensitiveKeys()) {
        const auto clash = db.query(
            QStringLiteral("select min(%1) from %2 where %1<>'' group by %1 collate nocase "
                           "having count(*)>1 limit 1")
                .arg(key.column, key.table));
        if (!clash)
            return Result::failure(failed);
        if (!clash->isEmpty()) {
            QString title;
            for (const Titled& t : titles)
                if (t.table == key.table)
                    title = t.title;
            return Result::failure(
                QStringLiteral("数据库升级未完成：") + title + QStringLiteral("'") +
                clash->first().first().toString() +
                QStringLiteral("'与其他记录只差字母大小写。请修改后重新启动本系统。"));
        }
        if (!db.execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(key.index)) ||
            !db.execute(createIndexStatement(key)))
            return Result::failure(failed);
    }
    // Exact card-number lookups lost the old unique index; give them their own.
    if (!db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS hy_hykh_exact ON hy(hykh)")))
        return Result::failure(failed);
    return Result::success();
}

// Step 3: the goods names get an index (the counter's drop-down of known names).
Result indexGoodsNames(Database& db) {
    if (!db.execute(goodsNameIndexStatement()))
        return Result::failure(QStringLiteral("数据库升级失败，错误代码：03。"));
    return Result::success();
}

// Step 4: the birthday reminders read their rows from an index alone; the dead-card check
// finds replaced numbers through an index that ignores case.
Result readingIndexes(Database& db) {
    if (!db.execute(QStringLiteral("DROP INDEX IF EXISTS hy_sr_md")) ||
        !db.execute(birthdayIndexStatement()) || !db.execute(deadCardIndexStatement()))
        return Result::failure(QStringLiteral("数据库升级失败，错误代码：04。"));
    return Result::success();
}

// Adds the rights `first` … `last` as columns of czygl, held by every operator who may
// manage operators (he could grant them to himself anyway).
bool addRights(Database& db, int first, int last) {
    const auto columns = db.query(QStringLiteral("PRAGMA table_info(czygl)"));
    if (!columns)
        return false;
    QStringList have;
    for (const auto& row : *columns)
        have << row.at(1).toString(); // cid, name, type, …
    for (int i = first; i <= last; ++i) {
        const QString column = permissionColumn(i);
        if (have.contains(column))
            continue;
        if (!db.execute(QStringLiteral("ALTER TABLE czygl ADD COLUMN %1 INTEGER NOT NULL DEFAULT 0")
                            .arg(column)) ||
            !db.execute(QStringLiteral("UPDATE czygl SET %1=1 WHERE %2<>0")
                            .arg(column, permissionColumn(1))))
            return false;
    }
    return true;
}

std::optional<bool> hasTable(Database& db, const QString& table) {
    const Fetched<QVariant> n = db.scalar(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
        {table});
    return n ? std::optional<bool>(n->toLongLong() > 0) : std::nullopt;
}

// Step 5: stored value and count cards. Their tables are new; the operators get the rights
// a30 … a37 as columns after the first 29, held by every operator who may manage operators
// (he could grant them to himself anyway); the two ledgers get their document counters.
Result walletTables(Database& db) {
    const QString failed = QStringLiteral("数据库升级失败，错误代码：05。");
    if (!addRights(db, firstPermissionCount + 1, walletPermissionCount))
        return Result::failure(failed);
    // A file that holds the first table of a list holds all of it (its statements only ever
    // run in one transaction): a new file marked older keeps its tables as they are.
    const std::pair<QString, QStringList> schemas[] = {
        {QStringLiteral("czye"), storedValueSchema()}, {QStringLiteral("jck"), countCardSchema()}};
    for (const auto& [table, statements] : schemas) {
        const Fetched<QVariant> present = db.scalar(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
            {table});
        if (!present)
            return Result::failure(failed);
        if (present->toInt() > 0)
            continue;
        for (const QString& sql : statements)
            if (!db.execute(sql))
                return Result::failure(failed);
    }
    for (const QString& counter : {kStoredValueCounter, kCountCardCounter})
        if (!db.execute(QStringLiteral("INSERT INTO zdbh(xm,nr) SELECT ?,'0000000000' WHERE NOT "
                                       "EXISTS (SELECT 1 FROM zdbh WHERE xm=?)"),
                        {counter, counter}))
            return Result::failure(failed);
    if (!addMissingListColumns(db, {QStringLiteral("czmx"), QStringLiteral("jcmx")}))
        return Result::failure(failed);
    return Result::success();
}

// Step 6: the audit log and the summary tables with their triggers, counted from the data
// already there; the indexes every header sort of the member list pages from; and the rights
// a38 (audit log) and a39 (dashboard) for whoever may manage operators.
//
// A file that holds the first table of a list holds all of it (a new file marked older keeps
// its tables). Summary tables without their switch hzkg were made by a build that kept them
// without triggers: they are made again.
Result auditAndSummaries(Database& db) {
    const QString failed = QStringLiteral("数据库升级失败，错误代码：06。");
    if (!addRights(db, walletPermissionCount + 1, permissionCount))
        return Result::failure(failed);
    const std::optional<bool> hasAudit = hasTable(db, QStringLiteral("czrz"));
    const std::optional<bool> hasSummaries = hasTable(db, QStringLiteral("hzkg"));
    if (!hasAudit || !hasSummaries)
        return Result::failure(failed);
    QStringList statements;
    if (!*hasAudit)
        statements << auditSchema();
    if (!*hasSummaries) {
        for (const char* table : {"hyhd", "hdrs", "rjhz", "xfhz", "yhd", "lbrs", "czhz", "zhz"})
            statements << QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table);
        statements << summarySchema();
    }
    for (const QString& sql : statements + memberSortIndexStatements())
        if (!db.execute(sql))
            return Result::failure(failed);
    if (!addMissingListColumns(db, {kAuditTable}) || !rebuildSummaries(db))
        return Result::failure(failed);
    return Result::success();
}

// Step 7: members per day of last activity, so that counting the members active since a day
// reads a few hundred day rows. Step 6 of this build made it already.
Result activityDays(Database& db) {
    const QString failed = QStringLiteral("数据库升级失败，错误代码：07。");
    const std::optional<bool> has = hasTable(db, QStringLiteral("hdrs"));
    if (!has)
        return Result::failure(failed);
    if (!*has)
        for (const QString& sql : activityDaysSchema())
            if (!db.execute(sql))
                return Result::failure(failed);
    return Result::success();
}

// Step 8: the keys of the counter's saves, so that every purchase, return and redemption
// posts once however often it is sent. A new file marked older keeps its table.
Result saveKeys(Database& db) {
    const QString failed = QStringLiteral("数据库升级失败，错误代码：08。");
    const std::optional<bool> has = hasTable(db, kSaveKeyTable);
    if (!has)
        return Result::failure(failed);
    if (!*has)
        for (const QString& sql : saveKeySchema())
            if (!db.execute(sql))
                return Result::failure(failed);
    return Result::success();
}

struct Step {
    int version;
    std::function<Result(Database&)> run;
    QString failed; // when the step cannot begin or end
};

const QList<Step>& steps() {
    static const QList<Step> all{
        {1, addTempTable, QStringLiteral("创建出错，错误代码：01。")},
        {2, uniqueKeysIgnoreCase, QStringLiteral("数据库升级失败，错误代码：02。")},
        {3, indexGoodsNames, QStringLiteral("数据库升级失败，错误代码：03。")},
        {4, readingIndexes, QStringLiteral("数据库升级失败，错误代码：04。")},
        {5, walletTables, QStringLiteral("数据库升级失败，错误代码：05。")},
        {6, auditAndSummaries, QStringLiteral("数据库升级失败，错误代码：06。")},
        {7, activityDays, QStringLiteral("数据库升级失败，错误代码：07。")},
        {8, saveKeys, QStringLiteral("数据库升级失败，错误代码：08。")}};
    return all;
}

} // namespace

bool UpgradePlan::needed() const {
    return fromVersion < schemaVersion;
}

Fetched<bool> hasTempTable(Database& db) {
    const Fetched<QVariant> count = db.scalar(
        QStringLiteral("select count(*) from sqlite_master where type='table' and name='temp'"));
    if (!count)
        return Fetched<bool>::failure(readFailedMessage());
    return count->toLongLong() > 0;
}

Fetched<int> fileVersion(Database& db) {
    const Fetched<QVariant> version = db.scalar(QStringLiteral("PRAGMA user_version"));
    if (!version)
        return Fetched<int>::failure(readFailedMessage());
    return int(version->toLongLong());
}

Fetched<UpgradePlan> planUpgrade(Database& db) {
    const Fetched<int> version = fileVersion(db);
    if (!version)
        return Fetched<UpgradePlan>::failure(version.message());
    UpgradePlan plan;
    plan.fromVersion = *version;
    if (plan.fromVersion < 1) {
        const Fetched<bool> has = hasTempTable(db);
        if (!has)
            return Fetched<UpgradePlan>::failure(has.message());
        plan.from106 = !*has;
    }
    return plan;
}

Result upgradeDatabase(Database& db) {
    const Fetched<int> version = fileVersion(db);
    if (!version)
        return version.result();
    for (const Step& step : steps()) {
        if (step.version <= *version)
            continue;
        Transaction tx(db);
        if (!tx.ok())
            return Result::failure(step.failed);
        // Another counter may have found the database behind at the same time and taken the
        // write lock first: its steps are done once it lets go.
        const Fetched<int> now = fileVersion(db);
        if (!now)
            return now.result();
        if (*now >= step.version)
            continue;
        const Result done = step.run(db);
        if (!done)
            return done; // rolled back by tx
        if (!db.execute(QStringLiteral("PRAGMA user_version = %1").arg(step.version)) ||
            !tx.commit())
            return Result::failure(step.failed);
    }
    return Result::success();
}

} // namespace store
