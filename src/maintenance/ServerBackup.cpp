// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ServerBackup.h"

#include "platform/NativeFile.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/ServerSql.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {

// A dump goes into the file in pieces of this size: each piece is one row.
constexpr qint64 kPieceBytes = qint64(1) << 20;
// Rows of the audit log copied at a time.
constexpr int kAuditPage = 2000;
// The most of a tool's error output kept for the message.
constexpr qint64 kToolMessageBytes = 16 * 1024;
// Every dump of pg_dump's custom format starts so.
const QByteArray kDumpMagic = "PGDMP";

// The audit log's columns, in the order both sides hold them.
const QStringList& auditColumns() {
    // The id stands first on purpose: copyAuditLog takes value(0) of a page's last row as the
    // point where the next page starts. The same list also builds the INSERT, so a row read from
    // the server can be bound as it comes.
    static const QStringList columns{u"id"_s,   u"sj"_s, u"czy"_s, u"dz"_s, u"bm"_s,  u"jl"_s,
                                     u"hykh"_s, u"qz"_s, u"hz"_s,  u"yy"_s, u"qhx"_s, u"hx"_s};
    return columns;
}

// What the container notes of its dump (fwqbfxx.xm).
const QString kInfoFormat = u"格式"_s;
const QString kInfoSize = u"大小"_s;
// Lower-case hex of the SHA-256 over the joined bytes of the pieces; checkServerDump compares it
// as text, so the spelling counts too.
const QString kInfoHash = u"校验"_s;
const QString kInfoPieces = u"块数"_s;
const QString kInfoDatabase = u"数据库"_s;
const QString kInfoServer = u"服务器版本"_s;
const QString kInfoTime = u"备份时间"_s;
// Written by keepDump and compared letter for letter by checkServerDump: with another text here,
// containers written before would be refused.
const QString kFormat = u"pg_dump custom"_s;

QString dumpTable() {
    return QString::fromLatin1(kDumpTable);
}

QString infoTable() {
    return QString::fromLatin1(kDumpInfoTable);
}

// Logs in to the server as the program does. The role's password comes from libpq's own
// sources (its password file, PGPASSWORD) when they serve, else from `password`, which the
// tools then get too: nullopt when neither logs in.
std::optional<QByteArray> logIn(store::ServerConnection& connection,
                                const store::ServerAddress& address, const QByteArray& password) {
    // An empty result is still a success: it says that libpq found the password by itself, and
    // serverToolEnvironment then sets no PGPASSWORD of its own. Callers must therefore test the
    // optional, not the bytes in it.
    if (connection.open(address, {}))
        return QByteArray();
    if (!password.isEmpty() && connection.open(address, password))
        return password;
    return std::nullopt;
}

bool runOn(store::ServerConnection& connection, const QString& sql, const store::Values& values,
           store::Rows* rows = nullptr) {
    // The connection's run always gets a place for rows; statements such as BEGIN and COMMIT pass
    // none, and what comes back for them is dropped here.
    store::Rows ignored;
    return connection.run(sql, values, rows != nullptr ? rows : &ignored);
}

// The tool's own words about its failure, as it wrote them (the last part when long).
QString toolMessage(QProcess& process, const QString& tool) {
    QByteArray said = process.readAllStandardError().trimmed();
    if (said.size() > kToolMessageBytes)
        said = said.right(kToolMessageBytes);
    // Tested before the exit status and code, which say nothing about a program that never ran.
    if (process.error() == QProcess::FailedToStart)
        return u"无法启动 %1：%2"_s.arg(tool, process.errorString());
    if (process.exitStatus() != QProcess::NormalExit)
        return u"%1 意外终止。%2"_s.arg(tool, QString::fromUtf8(said));
    return said.isEmpty() ? u"%1 失败（退出码 %2）。"_s.arg(tool).arg(process.exitCode())
                          : QString::fromUtf8(said);
}

// Waits for `process` to end, ticking meanwhile.
void waitFor(QProcess& process, const Tick& tick) {
    // Waits in slices of 200 ms so that tick gets its turn. waitForFinished returns false both on
    // a timeout and when the process has already ended, so the state decides which it was; without
    // that test the loop would never end in the second case.
    while (!process.waitForFinished(200))
        if (process.state() == QProcess::NotRunning)
            break;
        else if (tick)
            tick();
}

QString noTool(const QString& name) {
    return u"找不到 PostgreSQL 的 %1 程序，请将它装在本程序所在的文件夹或系统的 PATH 中。"_s.arg(
        name);
}

// The container's tables: those every database file has (so that it opens as one of ours
// and its audit log is read as any other), the audit log, and the dump's own.
bool makeContainer(store::Database& file) {
    // The first statement that fails ends the work. The tables made before it are left to the
    // caller, which runs this inside its transaction and deletes the file on failure.
    for (const QString& sql : store::createStatements() + store::auditSchema())
        if (!file.execute(sql))
            return false;
    return file.execute(u"CREATE TABLE "_s + dumpTable() +
                        u" (xh INTEGER PRIMARY KEY, nr BLOB NOT NULL)"_s) &&
           file.execute(u"CREATE TABLE "_s + infoTable() +
                        u" (xm TEXT PRIMARY KEY, nr TEXT NOT NULL DEFAULT '')"_s);
}

// Copies the server's audit log, as the snapshot sees it, into the container.
store::Result copyAuditLog(store::ServerConnection& server, store::Database& file,
                           const Tick& tick) {
    // The lookup is limited to the current schema, because a table of the same name in another
    // schema is not the one the unqualified SELECT below is meant for.
    store::Rows present;
    if (!runOn(
            server,
            u"SELECT count(*) FROM pg_tables WHERE tablename=$1 AND schemaname=current_schema()"_s,
            {store::kAuditTable}, &present) ||
        present.isEmpty())
        return store::Result::failure(u"audit log: "_s + server.lastError());
    if (present.first().value(0).toLongLong() == 0)
        return store::Result::success(); // a database of an older program has none
    const QString columns = auditColumns().join(u',');
    // Pages go by the last id seen and not by an offset, so each read starts where the one before
    // ended. With 4500 rows the pages hold 2000, 2000 and 500 rows, and a fourth, empty read ends
    // the loop.
    const QString read = u"SELECT "_s + columns + u" FROM "_s + store::kAuditTable +
                         u" WHERE id>$1 ORDER BY id LIMIT "_s + QString::number(kAuditPage);
    QStringList marks;
    for (qsizetype i = 0; i < auditColumns().size(); ++i)
        marks << u"?"_s;
    // One question mark for each column, so the statement follows auditColumns() when that list
    // changes.
    const QString write = u"INSERT INTO "_s + store::kAuditTable + u"("_s + columns +
                          u") VALUES("_s + marks.join(u',') + u")"_s;
    // The first page asks for id>0, which relies on the log's ids starting at 1 or above.
    qint64 last = 0;
    for (;;) {
        store::Rows rows;
        if (!runOn(server, read, {last}, &rows))
            return store::Result::failure(u"audit log: "_s + server.lastError());
        if (rows.isEmpty())
            return store::Result::success();
        for (const store::Row& row : std::as_const(rows))
            if (!file.execute(write, row))
                return store::Result::failure(u"audit log copy: "_s + file.lastError());
        // Moves the start of the next page on. This relies on ORDER BY id: in another order the
        // last row need not hold the highest id, and rows would be skipped or copied twice.
        last = rows.last().value(0).toLongLong();
        if (tick)
            tick();
    }
}

// Runs pg_dump in `snapshot` and keeps its output in the container, piece by piece. What
// the tool says of its failure goes to `told` too.
store::Result keepDump(const store::ServerAddress& address, const QByteArray& rolePassword,
                       const QString& snapshot, store::Database& file, const Tick& tick,
                       QString* told) {
    // For failures of the tool itself, whose words are worth showing to the operator. Failures of
    // the container file are returned without it and leave told as it was.
    const auto tell = [told](const QString& text) {
        if (told != nullptr)
            *told = text;
        return store::Result::failure(text);
    };
    const QString tool = serverToolPath(u"pg_dump"_s);
    if (tool.isEmpty())
        return tell(noTool(u"pg_dump"_s));
    QProcess dump;
    dump.setProcessEnvironment(serverToolEnvironment(address, rolePassword));
    // With no input and with --no-password, pg_dump fails when it lacks a password instead of
    // waiting for someone to type one.
    dump.setStandardInputFile(QProcess::nullDevice());
    // The server accepts the snapshot's name only while the transaction that exported it is open,
    // so writeServerBackup must not end that transaction before this function returns.
    dump.start(tool, {u"--format=custom"_s, u"--no-password"_s, u"--snapshot="_s + snapshot,
                      toolDatabaseArgument(address)});
    if (!dump.waitForStarted(-1))
        return tell(toolMessage(dump, u"pg_dump"_s));

    const QString write = u"INSERT INTO "_s + dumpTable() + u"(xh,nr) VALUES(?,?)"_s;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    qint64 pieces = 0;
    QByteArray piece;
    bool kept = true;
    // Stores the collected piece as the next row and counts it. Rows are numbered from 1, as
    // checkServerDump expects. A dump of 2.5 MiB becomes rows 1 and 2 of 1048576 bytes and row 3
    // of 524288, with size 2621440 and pieces 3. After a failed insert kept stays false and no
    // further row is written.
    const auto keep = [&] {
        kept = kept && file.execute(write, {pieces + 1, piece});
        hash.addData(piece);
        size += piece.size();
        ++pieces;
        piece.clear();
    };
    for (;;) {
        // Asks only for what the piece still lacks, so a piece never grows beyond kPieceBytes
        // however the pipe delivers the data. With 1000000 bytes collected, at most 48576 more are
        // read.
        const QByteArray read = dump.read(kPieceBytes - piece.size());
        if (!read.isEmpty()) {
            piece += read;
            if (piece.size() >= kPieceBytes)
                keep();
            if (!kept) {
                // The file takes no more: the rest of the dump would go nowhere.
                dump.kill();
                // Waits for the killed process to be gone, since a QProcess should not be
                // destroyed while its program still runs.
                dump.waitForFinished(-1);
                return store::Result::failure(u"dump: "_s + file.lastError());
            }
            continue;
        }
        // The end is looked for only after an empty read, so output that was still buffered when
        // pg_dump ended is taken first.
        if (dump.state() == QProcess::NotRunning)
            break;
        // Returns early when output arrives and after 200 ms at the latest, so tick is also called
        // while the server is slow to send.
        dump.waitForReadyRead(200);
        if (tick)
            tick();
    }
    // The rest, shorter than a full piece. It is empty when the dump's length is an exact multiple
    // of kPieceBytes, and then no empty row is added.
    if (!piece.isEmpty())
        keep();
    // The end of the output alone does not prove a whole dump: pg_dump may stop halfway through.
    // The pieces stored by then lie in the caller's uncommitted transaction.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return tell(toolMessage(dump, u"pg_dump"_s));
    // Only the insert of the last, short piece can still be unreported here; a failure inside the
    // loop has already returned.
    if (!kept)
        return store::Result::failure(u"dump: "_s + file.lastError());
    // The notes come last because size, hash and number of pieces are known only now. Numbers are
    // kept as decimal text, which checkServerDump turns back into integers.
    const QString info = u"INSERT INTO "_s + infoTable() + u"(xm,nr) VALUES(?,?)"_s;
    const bool noted =
        file.execute(info, {kInfoFormat, kFormat}) &&
        file.execute(info, {kInfoSize, QString::number(size)}) &&
        file.execute(info, {kInfoHash, QString::fromLatin1(hash.result().toHex())}) &&
        file.execute(info, {kInfoPieces, QString::number(pieces)}) &&
        file.execute(info, {kInfoDatabase, address.database}) &&
        file.execute(info, {kInfoTime, QDateTime::currentDateTime().toString(Qt::ISODate)});
    return noted ? store::Result::success()
                 : store::Result::failure(u"dump notes: "_s + file.lastError());
}

// The value the container notes under `key`; empty when it has none.
store::Fetched<QString> noted(store::Database& file, const QString& key) {
    const store::Fetched<QVariant> value =
        file.scalar(u"SELECT nr FROM "_s + infoTable() + u" WHERE xm=?"_s, {key});
    if (!value)
        return store::Fetched<QString>::failure(file.lastError());
    return value->toString();
}

} // namespace

QString serverToolPath(const QString& name) {
    // Given a list of folders, findExecutable looks in those alone, so a tool beside the program
    // is preferred to one on the PATH. An empty result means that neither place has it.
    QString found = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name);
    return found;
}

QProcessEnvironment serverToolEnvironment(const store::ServerAddress& address,
                                          const QByteArray& rolePassword) {
    // What the program's connection sets is set here the same way; libpq's other settings
    // (its password file, its service file) reach the tool as they reach the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PGHOST would send the tool to another server than the program's when the
    // address names no host; without it libpq uses its own default.
    if (address.host.isEmpty())
        env.remove(u"PGHOST"_s);
    else
        env.insert(u"PGHOST"_s, address.host);
    // PGHOSTADDR would override where PGHOST leads, and PGSERVICE would bring in a set of
    // connection settings from the service file; either could make the tool work on another
    // database.
    env.remove(u"PGHOSTADDR"_s);
    env.remove(u"PGSERVICE"_s);
    env.insert(u"PGPORT"_s, QString::number(address.port));
    env.insert(u"PGUSER"_s, address.role);
    // A remote server must show a certificate that is valid and names this host. For a local one
    // encryption is used when offered but not demanded.
    env.insert(u"PGSSLMODE"_s, address.isLocal() ? u"prefer"_s : u"verify-full"_s);
    if (!address.sslRootCert.isEmpty())
        env.insert(u"PGSSLROOTCERT"_s, address.sslRootCert);
    env.insert(u"PGAPPNAME"_s, u"hyjf"_s);
    env.insert(u"PGCONNECT_TIMEOUT"_s, u"10"_s);
    env.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
    env.insert(u"PGOPTIONS"_s, u"-c client_min_messages=warning"_s);
    // When logIn needed no password, a PGPASSWORD from the program's own environment is left in
    // place, as it may be the very source that served.
    if (!rolePassword.isEmpty())
        env.insert(u"PGPASSWORD"_s, QString::fromUtf8(rolePassword));
    return env;
}

QString toolDatabaseArgument(const store::ServerAddress& address) {
    QString quoted = address.database;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would itself be doubled and the quote would end the value. The name a'b\c
    // becomes a\'b\\c.
    quoted.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s);
    // The name is wrapped in a connection string because the tools read a bare argument containing
    // an equals sign as one, and would then take part of such a name for settings.
    return u"--dbname=dbname='"_s + quoted + u"'"_s;
}

store::Fetched<bool> isServerBackup(store::Database& file) {
    // The kind is told by the presence of the dump's table alone; whether the dump in it is whole
    // is for checkServerDump to say.
    const store::Fetched<QVariant> found = file.scalar(
        u"select count(*) from sqlite_master where type='table' and name=?"_s, {dumpTable()});
    if (!found)
        return store::Fetched<bool>::failure(file.lastError());
    return found->toLongLong() > 0;
}

store::Result checkServerDump(store::Database& file, const Tick& tick) {
    const auto refused = [](const QString& why) {
        return store::Result::failure(u"server backup: "_s + why);
    };
    const store::Fetched<QString> format = noted(file, kInfoFormat);
    const store::Fetched<QString> size = noted(file, kInfoSize);
    const store::Fetched<QString> hashText = noted(file, kInfoHash);
    const store::Fetched<QString> pieces = noted(file, kInfoPieces);
    if (!format || !size || !hashText || !pieces)
        return refused(u"notes unreadable"_s);
    // Comes before the dump is read, so a container of another format is refused without going
    // through all its pieces.
    if (*format != kFormat)
        return refused(u"unknown format "_s + *format);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    // The number the next row must carry, so after the last row it is one more than the rows seen.
    qint64 expected = 1;
    bool ordered = true;
    bool magic = false;
    const bool read = file.forEach(u"SELECT xh,nr FROM "_s + dumpTable() + u" ORDER BY xh"_s, {},
                                   [&](const store::Row& row) {
                                       // Once false it stays false. Rows 1, 2, 4 fail at the
                                       // third, where 3 is expected, so a missing piece is noticed
                                       // even before the totals are compared.
                                       ordered = ordered && row.value(0).toLongLong() == expected;
                                       const QByteArray bytes = row.value(1).toByteArray();
                                       if (expected == 1)
                                           magic = bytes.startsWith(kDumpMagic);
                                       ++expected;
                                       total += bytes.size();
                                       // Hashing piece after piece gives the same result as
                                       // hashing the joined dump, so only one row has to be in
                                       // memory at a time.
                                       hash.addData(bytes);
                                       if (tick)
                                           tick();
                                   });
    if (!read)
        return refused(file.lastError());
    // A note that is no number reads as 0 and so does not match a dump that has pieces.
    if (!ordered || expected - 1 != pieces->toLongLong() || total != size->toLongLong())
        return refused(u"the dump is not whole"_s);
    if (QString::fromLatin1(hash.result().toHex()) != *hashText)
        return refused(u"the dump does not match its checksum"_s);
    // The checksum shows only that the bytes are those that were stored; this shows that they
    // begin as a pg_dump archive does. It also refuses a container with no pieces, whose counts
    // and checksum could agree.
    if (!magic)
        return refused(u"no dump of pg_dump"_s);
    return store::Result::success();
}

store::Result writeServerBackup(store::Database& db, const QByteArray& password,
                                const QString& target, const Tick& tick, QString* told) {
    // Failures passed through here also reach told, for the operator; the others are technical and
    // only returned.
    const auto tell = [told](const store::Result& failed) {
        if (told != nullptr)
            *told = failed.message();
        return failed;
    };
    if (!db.isServer() || !db.serverAddress())
        return store::Result::failure(u"not connected to a database server"_s);
    const store::ServerAddress address = *db.serverAddress();
    // Read here and written into the container at the end, so the backup carries the schema
    // version of the database it came from.
    const store::Fetched<QVariant> version = db.scalar(u"PRAGMA user_version"_s);
    if (!version)
        return store::Result::failure(u"version: "_s + db.lastError());

    // The snapshot the dump is made in, held until it is written; the audit log is copied
    // in the same snapshot.
    store::ServerConnection server;
    const std::optional<QByteArray> rolePassword = logIn(server, address, password);
    if (!rolePassword)
        return tell(store::Result::failure(server.lastError()));
    store::Rows exported;
    // Repeatable read keeps one snapshot for the whole transaction. At the server's default level
    // each statement would see newer data, and the audit log copied page by page would not match
    // the dump.
    if (!runOn(server, u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s, {}) ||
        !runOn(server, u"SELECT pg_export_snapshot()"_s, {}, &exported) || exported.isEmpty())
        return store::Result::failure(u"snapshot: "_s + server.lastError());
    const QString snapshot = exported.first().value(0).toString();

    // Built in the target's own folder, so that the last step is a rename and an existing target
    // stays untouched until the new file is complete and checked.
    const QString partial = target + u".part"_s;
    removeDatabaseFiles(partial);
    store::Result written = store::Result::success();
    {
        // The block ends the transaction and then the file object, in that order, before the file
        // is checked by its name, deleted or renamed.
        store::Database file;
        if (const store::Result created = file.create(partial, password); !created) {
            removeDatabaseFiles(partial);
            return store::Result::failure(u"cannot create "_s + partial + u": "_s +
                                          file.lastError());
        }
        // Tables, audit log, dump, notes and version are one transaction, so a container never
        // holds a committed half.
        store::Transaction tx(file);
        if (!tx.ok() || !makeContainer(file))
            written = store::Result::failure(u"container: "_s + file.lastError());
        if (written)
            written = copyAuditLog(server, file, tick);
        if (written)
            written = keepDump(address, *rolePassword, snapshot, file, tick, told);
        // The commit belongs to the condition: a container whose last write fails counts as not
        // written, like one whose copy failed.
        if (written && (!file.execute(u"PRAGMA user_version = %1"_s.arg(version->toLongLong())) ||
                        !tx.commit()))
            written = store::Result::failure(u"container: "_s + file.lastError());
    }
    (void)runOn(server, u"COMMIT"_s, {});
    // The finished file is opened anew under its temporary name, so one that cannot be opened with
    // the password never replaces an earlier backup.
    if (written)
        written = checkCandidate(partial, password, tick);
    if (!written) {
        removeDatabaseFiles(partial);
        return written;
    }
    // Journal files are found by the database file's name; after the rename these would stay
    // behind under a name that no longer has a database.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(partial + QLatin1String(suffix));
    if (!platform::renameOver(partial, target)) {
        removeDatabaseFiles(partial);
        return store::Result::failure(u"cannot rename to "_s + target);
    }
    // The rename is a change to the folder and not to the file's contents, so the folder has to be
    // synced as well.
    platform::syncFolder(target);
    return store::Result::success();
}

store::Result restoreServerBackup(store::Database& db, const QByteArray& password,
                                  const QString& backup, const Tick& tick, QString* told) {
    const auto tell = [told](const store::Result& failed) {
        if (told != nullptr)
            *told = failed.message();
        return failed;
    };
    if (!db.isServer() || !db.serverAddress())
        return store::Result::failure(u"not connected to a database server"_s);
    // The restore drops and makes tables: locks this connection held would stop it.
    if (db.inTransaction())
        return store::Result::failure(u"inside a transaction"_s);
    // A copy, because db is opened again with this address at the end.
    const store::ServerAddress address = *db.serverAddress();
    const QString tool = serverToolPath(u"pg_restore"_s);
    // Looked for before the backup is opened, so a missing tool costs no long check.
    if (tool.isEmpty())
        return tell(store::Result::failure(noTool(u"pg_restore"_s)));

    // The dump for pg_restore, readable by this user only, in a folder only this user
    // can enter; both go when this ends.
    QTemporaryDir scratch(QDir::tempPath() + u"/hyjf-restore-XXXXXX"_s);
    if (!scratch.isValid())
        return store::Result::failure(u"no scratch folder: "_s + scratch.errorString());
    QFile::setPermissions(scratch.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString dumpPath = scratch.filePath(u"hyjf.dump"_s);
    {
        store::Database file;
        // Opened read only: restoring must not alter the backup, and the file may lie on a medium
        // that takes no writes.
        if (const store::Result opened = file.openReadOnly(backup, password); !opened)
            return store::Result::failure(u"open: "_s + file.lastError());
        const store::Fetched<bool> server = isServerBackup(file);
        if (!server)
            return store::Result::failure(server.message());
        if (!*server)
            return tell(
                store::Result::failure(u"这是数据库文件的备份，不能恢复到数据库服务器。"_s));
        // The whole dump is verified before anything is written or the server is touched, so a
        // damaged backup leaves the database as it was.
        if (const store::Result whole = checkServerDump(file, tick); !whole)
            return whole;
        QFile out(dumpPath);
        // NewOnly refuses a file that already exists, and the permissions are given at creation,
        // so there is no moment in which the dump is readable by others.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return store::Result::failure(u"cannot create "_s + dumpPath);
        bool wrote = true;
        // The pieces joined in the order of xh are byte for byte what pg_dump wrote; pg_restore
        // needs them as one file.
        const bool read = file.forEach(u"SELECT nr FROM "_s + dumpTable() + u" ORDER BY xh"_s, {},
                                       [&](const store::Row& row) {
                                           const QByteArray bytes = row.value(0).toByteArray();
                                           wrote = wrote && out.write(bytes) == bytes.size();
                                           if (tick)
                                               tick();
                                       });
        out.close();
        // Read after close, which writes out what QFile still held in its buffer: a full disk may
        // show only there.
        if (!read || !wrote || out.error() != QFileDevice::NoError)
            return store::Result::failure(u"cannot write "_s + dumpPath);
    }

    // The trial login finds out which password the tool needs and reports a failed login before
    // pg_restore is started. The block ends the probe before the restore begins.
    std::optional<QByteArray> rolePassword;
    {
        store::ServerConnection probe;
        rolePassword = logIn(probe, address, password);
        if (!rolePassword)
            return tell(store::Result::failure(probe.lastError()));
    }
    // One transaction: what the dump holds replaces what the database holds, or, at the
    // first error, nothing changes.
    QProcess restore;
    restore.setProcessEnvironment(serverToolEnvironment(address, *rolePassword));
    restore.setStandardInputFile(QProcess::nullDevice());
    restore.setStandardOutputFile(QProcess::nullDevice());
    // The objects in the dump are dropped first, and one that does not exist yet is no error. With
    // --no-owner the restored tables belong to the role logged in here, so the roles of the server
    // that was backed up need not exist.
    restore.start(tool, {u"--clean"_s, u"--if-exists"_s, u"--no-owner"_s, u"--single-transaction"_s,
                         u"--exit-on-error"_s, u"--no-password"_s, toolDatabaseArgument(address),
                         dumpPath});
    if (!restore.waitForStarted(-1))
        return tell(store::Result::failure(toolMessage(restore, u"pg_restore"_s)));
    waitFor(restore, tick);
    // Removed at once, whether the restore succeeded or not, instead of lying there until the
    // scratch folder goes.
    QFile::remove(dumpPath);
    // Past this check the restore is committed. A failure to reopen further down therefore does
    // not mean that the old contents are still there.
    if (restore.exitStatus() != QProcess::NormalExit || restore.exitCode() != 0)
        return tell(store::Result::failure(toolMessage(restore, u"pg_restore"_s)));

    // A new connection sees the restored tables as they are now.
    if (const store::Result reopened = db.openServer(address, *rolePassword); !reopened)
        return store::Result::failure(u"reopen: "_s + db.lastError());
    return store::Result::success();
}

} // namespace maintenance
