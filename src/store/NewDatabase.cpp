// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/NewDatabase.h"

#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/ListDefaults.h"
#include "store/SaveKeys.h"
#include "store/Schema.h"
#include "store/Server.h"
#include "store/ServerSql.h"
#include "store/Summary.h"
#include "store/WalletSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

// Chooses between a server and a local file for a data home's database, then opens or creates it
// there. The home functions build a fresh IniFile from Config.ini on each call and branch on
// serverAddress(), so they agree as long as that file is unchanged. databasePassword() yields the
// password that the opening and creating functions take as an argument. Both ways of creating end
// in initialiseDatabase(), which writes the layout and the first rows in one transaction.
QByteArray defaultDatabasePassword() {
    return QByteArrayLiteral("hyjf#2.0@db");
}

QString emptyPasswordMessage() {
    return QStringLiteral("Config.ini 中 [db] 的 password 为空。请填写数据库密码，"
                          "或删除这一行以使用默认密码。");
}

Fetched<QByteArray> databasePassword(const platform::IniFile& config) {
    // Read as the raw line: a password may hold commas, semicolons and '=', which the
    // general settings reader would turn into a list or a comment.
    const std::optional<QString> configured =
        config.rawValue(QStringLiteral("db"), QStringLiteral("password"));
    if (!configured)
        return defaultDatabasePassword();
    if (configured->isEmpty())
        return Fetched<QByteArray>::failure(emptyPasswordMessage());
    // UTF-8 rather than the local encoding, so a password with non-ASCII characters gives the same
    // bytes under every locale.
    return configured->toUtf8();
}

// Every early return leaves before tx.commit(), so a failed statement never reaches the commit.
// The bool carries no reason; callers fetch it from db.lastError() straight afterwards.
bool initialiseDatabase(Database& db) {
    Transaction tx(db);
    if (!tx.ok())
        return false;
    if (db.isServer())
        for (const QString& sql : serverSupportStatements())
            if (!db.execute(sql))
                return false;
    // Tables come before the rows below that fill them. The first failing statement ends the whole
    // run.
    for (const QString& sql : createStatements() + storedValueSchema() + countCardSchema() +
                                  auditSchema() + summarySchema() + saveKeySchema())
        if (!db.execute(sql))
            return false;

    // Operator Admin: empty password, every permission, administrator.
    QString columns = QStringLiteral("yhm,mm,qrmm,zt,ms,qx");
    // Columns, marks and values must grow in step: six fixed entries each, then one more of each
    // per permission. With three permissions the insert would have nine names, nine marks and nine
    // values.
    QString marks = QStringLiteral("?,?,?,?,?,?");
    Values values{QStringLiteral("Admin"),
                  QString(),
                  QString(),
                  QStringLiteral("可用"),
                  QStringLiteral("系统管理员"),
                  QStringLiteral("操作员管理")};
    // Counts from 1 because the columns are a1, a2 and so on. operatorColumns() builds czygl with
    // the same bound and the same permissionColumn(), so the names here match the table.
    for (int i = 1; i <= permissionCount; ++i) {
        columns += QLatin1Char(',') + permissionColumn(i);
        marks += QStringLiteral(",?");
        values << 1;
    }
    if (!db.execute(QStringLiteral("insert into czygl(%1) values(%2)").arg(columns, marks), values))
        return false;

    // The && chain stops at the first failure, which keeps db.lastError() on the statement that
    // failed. The counters are text, so ten zeros keep their full width.
    const bool ok =
        db.execute(QStringLiteral("insert into xpsz(id,mc,zm,bjtp,dyj,xpkd,xpw,fs,qy) "
                                  "values(1,'','','','',58,'',1,0)")) &&
        db.execute(QStringLiteral("insert into zdbk(id,zdbk,jfgz) values(1,1,?)"), {roundHalfUp}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {QStringLiteral("消费单号"), QStringLiteral("0000000000")}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {QStringLiteral("兑换单号"), QStringLiteral("0000000000")}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {kStoredValueCounter, QStringLiteral("0000000000")}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {kCountCardCounter, QStringLiteral("0000000000")});
    if (!ok)
        return false;
    if (!db.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)))
        return false;

    // wz and bh both start out as col.number, so the bound list names that value twice.
    for (const DefaultListColumn& col : defaultListColumns()) {
        if (!db.execute(QStringLiteral("insert into lbsz(bm,zdm,btm,lk,xs,wz,bh) "
                                       "values(?,?,?,?,?,?,?)"),
                        {col.key, col.column, col.title, col.width, col.shown ? 1 : 0, col.number,
                         col.number}))
            return false;
    }
    // A failed commit is a failed initialisation too, and the caller then cleans up or reports as
    // for any other step.
    return tx.commit();
}

namespace {
// The role's password of a server: the one written in Config.ini, or none for libpq's file.
QByteArray serverPassword(const platform::IniFile& config, const QByteArray& password) {
    // The password passed in may be the built-in default, which is meant for the local file.
    // Looking for the key again keeps that default from being sent to a server.
    return config.rawValue(QStringLiteral("db"), QStringLiteral("password")).has_value()
               ? password
               : QByteArray();
}
} // namespace

Result openHomeDatabase(Database& db, const platform::DataHome& home, const QByteArray& password) {
    const platform::IniFile config(home.configPath());
    if (const std::optional<ServerAddress> server = serverAddress(config))
        return db.openServer(*server, serverPassword(config, password));
    return db.open(home.databasePath(), password);
}

bool homeUsesServer(const platform::DataHome& home) {
    return serverAddress(platform::IniFile(home.configPath())).has_value();
}

QString homeDatabaseName(const platform::DataHome& home) {
    if (const std::optional<ServerAddress> server =
            serverAddress(platform::IniFile(home.configPath())))
        return server->display();
    // Native separators are for display; the path that is opened stays in Qt's own form.
    return QStringLiteral("文件 ") + QDir::toNativeSeparators(home.databasePath());
}

// Makes the same choice as openHomeDatabase(). The two must stay alike, or a database would be
// created in one place and looked for in another.
Result createHomeDatabase(const platform::DataHome& home, const QByteArray& password) {
    const platform::IniFile config(home.configPath());
    if (const std::optional<ServerAddress> server = serverAddress(config))
        return createServerDatabase(*server, serverPassword(config, password));
    return createDatabaseFile(home.databasePath(), password);
}

Result createServerDatabase(const ServerAddress& address, const QByteArray& password) {
    Database db;
    if (const Result opened = db.openServer(address, password, true); !opened)
        return opened;
    // Two questions are kept apart: `made` tells whether the check could be read at all, `*made`
    // whether the schema is there. Testing only the first would take an existing database for a
    // failed read or an empty one.
    const Fetched<bool> made = db.serverSchemaMade();
    if (!made)
        return Result::failure(QStringLiteral("无法写入新数据库：") + db.lastError());
    if (*made)
        return Result::failure(QStringLiteral("数据库服务器上已有会员积分的数据库，不会覆盖：") +
                               address.display());
    if (!initialiseDatabase(db))
        return Result::failure(QStringLiteral("无法写入新数据库：") + db.lastError());
    return Result::success();
}

Result createDatabaseFile(const QString& path, const QByteArray& password) {
    if (password.isEmpty())
        return Result::failure(emptyPasswordMessage());
    if (QFileInfo::exists(path))
        return Result::failure(QStringLiteral("数据库文件已存在，不会覆盖：") + path);
    // A -wal file left beside a missing database would be replayed into the new one.
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return Result::failure(QStringLiteral("数据库日志文件已存在，不会覆盖：") + path +
                               QStringLiteral("-wal"));
    const QString folder = QFileInfo(path).absolutePath();
    // Recorded before mkpath(), because afterwards the folder exists either way and undo could not
    // tell a new folder from one that was already there.
    const bool madeFolder = !QFileInfo::exists(folder);
    if (madeFolder &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)))
        return Result::failure(QStringLiteral("无法创建数据目录：") + folder);
    const auto undo = [&] {
        if (madeFolder)
            QDir().rmdir(folder); // only when empty
    };

    Database db;
    const Result created = db.create(path, password);
    if (!created) {
        undo();
        return created;
    }
    if (!initialiseDatabase(db)) {
        // Copied before close() and the removals, so the message still describes the step that
        // failed.
        const QString error = db.lastError();
        // Closed before the files are removed, since Windows does not delete a file that is still
        // open.
        db.close();
        for (const QString& name :
             {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
              path + QStringLiteral("-journal")})
            if (QFileInfo(name).isFile())
                QFile::remove(name);
        // Comes after the removals, because rmdir() refuses a folder that still holds a file.
        undo();
        return Result::failure(QStringLiteral("无法写入新数据库：") + error);
    }
    return Result::success();
}

} // namespace store
