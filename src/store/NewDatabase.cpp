#include "store/NewDatabase.h"

#include "platform/IniFile.h"
#include "store/Database.h"
#include "store/ListDefaults.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace store {

QByteArray defaultDatabasePassword() {
    return QByteArrayLiteral("hyjf#2.0@db");
}

QByteArray databasePassword(const platform::IniFile& config) {
    if (!config.contains(QStringLiteral("db"), QStringLiteral("password")))
        return defaultDatabasePassword();
    return config.value(QStringLiteral("db"), QStringLiteral("password")).toUtf8();
}

bool initialiseDatabase(Database& db) {
    Transaction tx(db);
    if (!tx.ok())
        return false;
    for (const QString& sql : createStatements())
        if (!db.execute(sql))
            return false;

    // Operator Admin: empty password, every permission, administrator.
    QString columns = QStringLiteral("yhm,mm,qrmm,zt,ms,qx");
    QString marks = QStringLiteral("?,?,?,?,?,?");
    Values values{QStringLiteral("Admin"),
                  QString(),
                  QString(),
                  QStringLiteral("可用"),
                  QStringLiteral("系统管理员"),
                  QStringLiteral("操作员管理")};
    for (int i = 1; i <= permissionCount; ++i) {
        columns += QLatin1Char(',') + permissionColumn(i);
        marks += QStringLiteral(",?");
        values << 1;
    }
    if (!db.execute(QStringLiteral("insert into czygl(%1) values(%2)").arg(columns, marks), values))
        return false;

    const bool ok =
        db.execute(QStringLiteral("insert into xpsz(id,mc,zm,bjtp,dyj,xpkd,xpw,fs,qy) "
                                  "values(1,'','','','',58,'',1,0)")) &&
        db.execute(QStringLiteral("insert into zdbk(id,zdbk,jfgz) values(1,1,?)"), {roundHalfUp}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {QStringLiteral("消费单号"), QStringLiteral("0000000000")}) &&
        db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"),
                   {QStringLiteral("兑换单号"), QStringLiteral("0000000000")});
    if (!ok)
        return false;

    for (const DefaultListColumn& col : defaultListColumns()) {
        if (!db.execute(QStringLiteral("insert into lbsz(bm,zdm,btm,lk,xs,wz,bh) "
                                       "values(?,?,?,?,1,?,?)"),
                        {col.key, col.column, col.title, col.width, col.number, col.number}))
            return false;
    }
    return tx.commit();
}

Result createDatabaseFile(const QString& path, const QByteArray& password) {
    if (QFileInfo::exists(path))
        return Result::failure(QStringLiteral("数据库文件已存在，不会覆盖：") + path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Result::failure(QStringLiteral("无法创建数据目录：") +
                               QFileInfo(path).absolutePath());
    Database db;
    if (!db.create(path, password))
        return Result::failure(QStringLiteral("无法创建数据库文件：") + path);
    if (!initialiseDatabase(db)) {
        const QString error = db.lastError();
        db.close();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return Result::failure(QStringLiteral("无法写入新数据库：") + error);
    }
    return Result::success();
}

bool hasTempTable(Database& db) {
    return db.query(QStringLiteral("select hykh from temp limit 1")).has_value();
}

bool createTempTable(Database& db) {
    return db.execute(createTempTableStatement());
}

} // namespace store
