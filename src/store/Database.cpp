// SPDX-License-Identifier: GPL-3.0-or-later
#define SQLITE_HAS_CODEC 1
#include "store/Database.h"

#include "store/Schema.h"
#include "store/Server.h"
#include "store/ServerSql.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace store {

Database::Database() = default;

Database::~Database() {
    close();
}

namespace {
QString openFailedMessage() {
    return QStringLiteral("打开数据库失败。");
}

// How long a statement on the file waits for another connection's lock, in milliseconds.
constexpr int kBusyMilliseconds = 5000;

// Waits for another connection's lock by trying again about every millisecond. SQLite's
// own busy wait sleeps ever longer between tries, up to 100 ms. But a second process that
// saves one transaction after another holds the write lock for all but a few microseconds
// between its commit and its next BEGIN IMMEDIATE, and a try every 100 ms almost never
// falls into that gap: the waiting counter ran out its whole timeout while the other one
// saved hundreds of times, and its save failed with "database is locked". Short tries find
// the gap; the jitter keeps two waiters from trying in step. `tries` counts the tries of
// the current statement: it gives up after about five seconds, as before (later only when
// a loaded machine lets it sleep longer than asked).
int waitForLock(void*, int tries) {
    if (tries >= kBusyMilliseconds)
        return 0;
    std::this_thread::sleep_for(
        std::chrono::microseconds(QRandomGenerator::global()->bounded(500, 1500)));
    return 1;
}

// Removes the file a failed create made, with the journal files SQLite may have left.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = path + QLatin1String(suffix);
        if (QFileInfo(name).isFile())
            QFile::remove(name);
    }
}
} // namespace

void Database::setWaitForLocks(bool wait) {
    if (db_ != nullptr)
        sqlite3_busy_handler(db_, wait ? waitForLock : nullptr, nullptr);
}

Result Database::open(const QString& path, const QByteArray& password) {
    close();
    if (!QFileInfo(path).isFile()) {
        lastError_ = QStringLiteral("file not found");
        return Result::failure(openFailedMessage());
    }
    return openFile(path, password, Opening::Existing);
}

Result Database::openReadOnly(const QString& path, const QByteArray& password) {
    close();
    if (!QFileInfo(path).isFile()) {
        lastError_ = QStringLiteral("file not found");
        return Result::failure(openFailedMessage());
    }
    return openFile(path, password, Opening::ReadOnly);
}

Result Database::create(const QString& path, const QByteArray& password) {
    close();
    // The file is made here, owner-only and never over an existing one; SQLite gives its
    // -wal and -shm files the same permissions.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        lastError_ = QStringLiteral("create: ") + file.errorString();
        return Result::failure(QStringLiteral("无法创建数据库文件：") + path);
    }
    file.close();
    if (!openFile(path, password, Opening::New)) {
        removeDatabaseFiles(path);
        return Result::failure(QStringLiteral("无法创建数据库文件：") + path);
    }
    return Result::success();
}

bool Database::run(const char* sql, QString* firstValue) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK || stmt == nullptr) {
        setError(QString::fromLatin1(sql));
        sqlite3_finalize(stmt);
        return false;
    }
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && firstValue != nullptr)
        *firstValue =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        setError(QString::fromLatin1(sql));
    sqlite3_finalize(stmt);
    return ok;
}

Result Database::openFile(const QString& path, const QByteArray& password, Opening how) {
    const auto fail = [this](const QString& context, const QString& message) {
        setError(context);
        close();
        return Result::failure(message);
    };
    // Read only: as a URI whose path is percent-encoded, so no character of the name can add
    // a parameter of its own.
    const bool readOnly = how == Opening::ReadOnly;
    const QByteArray native =
        readOnly
            ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1"
            : path.toUtf8();
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(native.constData(), &db_, flags, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("open"), openFailedMessage());
    path_ = path;
    location_ = path;
    ++generation_;
    // The key goes through the API, never into a statement text. The page size must be
    // the same at every open of a SQLCipher 3 file. Reading sqlite_master proves the key.
    if (sqlite3_key(db_, password.constData(), int(password.size())) != SQLITE_OK)
        return fail(QStringLiteral("key"), openFailedMessage());
    if (!run("PRAGMA cipher_page_size = 4096") || !run("SELECT count(*) FROM sqlite_master"))
        return fail(QStringLiteral("key"), openFailedMessage());

    if (how != Opening::New) {
        // Nothing may be written before the file is known to be ours and not newer than
        // this program: the journal-mode switch below writes to the file.
        QString version;
        if (!run("PRAGMA user_version", &version))
            return fail(QStringLiteral("version"), openFailedMessage());
        if (version.toInt() > schemaVersion) {
            lastError_ = QStringLiteral("schema version %1 is newer than %2")
                             .arg(version)
                             .arg(schemaVersion);
            close();
            return Result::failure(
                QStringLiteral("数据库版本高于本程序，请使用新版本的会员积分管理系统。"));
        }
        const QStringList required = requiredTableNames();
        QString marks;
        Values names;
        for (const QString& name : required) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            names << name;
        }
        const Fetched<QVariant> found = scalar(
            QStringLiteral("select count(*) from sqlite_master where type='table' and name in (%1)")
                .arg(marks),
            names);
        if (!found)
            return fail(QStringLiteral("tables"), openFailedMessage());
        if (found->toLongLong() != required.size()) {
            lastError_ = QStringLiteral("not a database of this program");
            close();
            return Result::failure(openFailedMessage());
        }
    }

    if (readOnly)
        return Result::success();
    sqlite3_busy_handler(db_, waitForLock, nullptr);
    // WAL with full sync: a commit is on disk when it returns, and a crash at any moment
    // leaves either the whole transaction or none of it. Sorting and scratch data stay in
    // memory, so nothing of the data reaches the disk unencrypted.
    QString mode;
    if (!run("PRAGMA journal_mode = WAL", &mode))
        return fail(QStringLiteral("journal_mode"), openFailedMessage());
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        lastError_ = QStringLiteral("journal_mode: got ") + mode;
        close();
        return Result::failure(openFailedMessage());
    }
    if (!run("PRAGMA synchronous = FULL") || !run("PRAGMA temp_store = MEMORY"))
        return fail(QStringLiteral("pragma"), openFailedMessage());
    return Result::success();
}

void Database::close() {
    for (sqlite3_stmt* stmt : std::as_const(cache_))
        sqlite3_finalize(stmt);
    cache_.clear();
    translated_.clear();
    if (server_ != nullptr) {
        server_.reset();
        ++generation_;
    }
    serverAddress_.reset();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        ++generation_;
    }
    savepointDepth_ = 0;
}

void Database::setError(const QString& context) {
    lastError_ = context + QStringLiteral(": ");
    if (db_ == nullptr)
        return;
    lastError_ += QString::fromUtf8(sqlite3_errmsg(db_));
    // The extended code tells apart the kinds of one message: "database is locked" alone
    // is a lock another connection held too long, with (517) a stale snapshot and with
    // (261) a recovery under way.
    if (const int code = sqlite3_extended_errcode(db_); code != sqlite3_errcode(db_))
        lastError_ += QStringLiteral(" (%1)").arg(code);
}

Result Database::openServer(const ServerAddress& address, const QByteArray& password,
                            bool allowEmpty) {
    close();
    auto server = std::make_unique<ServerConnection>();
    if (const Result opened = server->open(address, password); !opened) {
        lastError_ = server->lastError();
        return opened;
    }
    server_ = std::move(server);
    serverAddress_ = address;
    path_.clear();
    location_ = address.display();
    ++generation_;
    const auto fail = [this](const QString& message) {
        close();
        return Result::failure(message);
    };
    const QString unreadable = QStringLiteral("数据库服务器上的数据库无法读取（%1）。");
    const Fetched<bool> made = serverSchemaMade();
    if (!made)
        return fail(unreadable.arg(address.display()));
    if (!*made) {
        if (allowEmpty)
            return Result::success();
        lastError_ = QStringLiteral("no schema");
        return fail(
            QStringLiteral("数据库服务器上还没有会员积分的数据库（%1）。").arg(address.display()));
    }
    const Fetched<QVariant> version = scalar(QStringLiteral("PRAGMA user_version"));
    if (!version)
        return fail(unreadable.arg(address.display()));
    if (version->toLongLong() > schemaVersion) {
        lastError_ = QStringLiteral("schema version %1 is newer than %2")
                         .arg(version->toLongLong())
                         .arg(schemaVersion);
        return fail(QStringLiteral("数据库版本高于本程序，请使用新版本的会员积分管理系统。"));
    }
    if (!server_->loadCounterTables()) {
        lastError_ = server_->lastError();
        return fail(unreadable.arg(address.display()));
    }
    return Result::success();
}

std::function<void()> Database::interrupter() const {
    if (server_ != nullptr)
        return server_->interrupter();
    if (db_ == nullptr)
        return {};
    sqlite3* handle = db_;
    return [handle] { sqlite3_interrupt(handle); };
}

Fetched<bool> Database::serverSchemaMade() {
    if (server_ == nullptr)
        return false;
    // The version table is the server's own; a database without it has nothing of ours.
    const Fetched<QVariant> found =
        scalar(QStringLiteral("select count(*) from pg_tables where tablename=? and schemaname="
                              "current_schema()"),
               {QString::fromLatin1(kServerVersionTable)});
    if (!found)
        return Fetched<bool>::failure(found.message());
    return found->toLongLong() > 0;
}

bool Database::connectionLost() const {
    return server_ != nullptr && server_->broken();
}

bool Database::serverRun(const QString& sql, const Values& values, Rows* rows) {
    if (trace_)
        trace_(sql);
    auto found = translated_.constFind(sql);
    if (found == translated_.cend()) {
        // A table made on this connection may carry a counter: look again after it.
        QStringList statements = serverStatements(sql, server_->counterTables());
        found = translated_.insert(sql, std::move(statements));
    }
    const QStringList& statements = *found;
    for (const QString& statement : statements) {
        if (!server_->run(statement, statements.size() == 1 ? values : Values(), rows)) {
            lastError_ = server_->lastError();
            static const bool trace = qEnvironmentVariableIsSet("HYJF_SQL_TRACE");
            if (trace)
                qWarning("server: %s\n  in: %s", qPrintable(lastError_), qPrintable(statement));
            return false;
        }
    }
    if (sql.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) {
        translated_.clear();
        (void)server_->loadCounterTables();
    }
    return true;
}

bool Database::forEachOnServer(const QString& sql, const Values& values,
                               const std::function<void(const Row&)>& onRow) {
    Rows rows;
    if (!serverRun(sql, values, &rows))
        return false;
    for (const Row& row : std::as_const(rows))
        onRow(row);
    return true;
}

namespace {
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QDate: {
        const QByteArray text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
        const QByteArray blob = v.toByteArray();
        return sqlite3_bind_blob(stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                              sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}
} // namespace

sqlite3_stmt* Database::prepare(const QString& sql, const Values& values) {
    if (db_ == nullptr) {
        lastError_ = QStringLiteral("not open");
        return nullptr;
    }
    if (trace_)
        trace_(sql);
    sqlite3_stmt* stmt = cache_.value(sql, nullptr);
    if (stmt == nullptr) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) !=
                SQLITE_OK ||
            stmt == nullptr) {
            setError(QStringLiteral("prepare"));
            return nullptr;
        }
        cache_.insert(sql, stmt);
    }
    if (sqlite3_bind_parameter_count(stmt) != values.size()) {
        lastError_ = QStringLiteral("bind: %1 values for %2 placeholders")
                         .arg(values.size())
                         .arg(sqlite3_bind_parameter_count(stmt));
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (bindValue(stmt, i + 1, values.at(i)) != SQLITE_OK) {
            setError(QStringLiteral("bind"));
            finish(stmt);
            return nullptr;
        }
    }
    return stmt;
}

bool Database::step(sqlite3_stmt* stmt, Row* row, bool* done) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        *done = true;
        return true;
    }
    if (rc != SQLITE_ROW) {
        setError(QStringLiteral("step"));
        return false;
    }
    *done = false;
    if (row != nullptr) {
        const int n = sqlite3_column_count(stmt);
        row->resize(n);
        for (int i = 0; i < n; ++i)
            (*row)[i] = columnValue(stmt, i);
    }
    return true;
}

void Database::finish(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

bool Database::execute(const QString& sql, const Values& values) {
    if (server_ != nullptr)
        return serverRun(sql, values, nullptr);
    sqlite3_stmt* stmt = prepare(sql, values);
    if (stmt == nullptr)
        return false;
    bool done = false;
    bool ok = true;
    while (ok && !done)
        ok = step(stmt, nullptr, &done);
    finish(stmt);
    return ok;
}

std::optional<Rows> Database::query(const QString& sql, const Values& values) {
    Rows rows;
    if (!forEach(sql, values, [&rows](const Row& row) { rows.append(row); }))
        return std::nullopt;
    return rows;
}

Fetched<QVariant> Database::scalar(const QString& sql, const Values& values) {
    if (server_ != nullptr) {
        Rows rows;
        if (!serverRun(sql, values, &rows))
            return Fetched<QVariant>::failure(lastError_);
        if (rows.isEmpty() || rows.first().isEmpty())
            return QVariant();
        return rows.first().first();
    }
    sqlite3_stmt* stmt = prepare(sql, values);
    if (stmt == nullptr)
        return Fetched<QVariant>::failure(lastError_);
    Row row;
    bool done = false;
    const bool stepped = step(stmt, &row, &done);
    finish(stmt);
    if (!stepped)
        return Fetched<QVariant>::failure(lastError_);
    if (done || row.isEmpty())
        return QVariant();
    return row.first();
}

qint64 Database::lastInsertId() const {
    if (server_ != nullptr)
        return server_->lastInsertId();
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const {
    if (server_ != nullptr)
        return int(server_->changes());
    return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

bool Database::inTransaction() const {
    if (server_ != nullptr)
        return server_->inTransaction();
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

Transaction::Transaction(Database& db) : db_(db) {
    if (!db_.isOpen())
        return;
    if (db_.savepointDepth_ == 0 && db_.isServer()) {
        // One writer at a time, as on the file: every counter's save waits for the one
        // before it to end, so a read inside the save sees every earlier save whole.
        active_ =
            db_.execute(QStringLiteral("BEGIN")) &&
            db_.execute(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kServerWriteLock});
        if (!active_ && db_.inTransaction())
            db_.execute(QStringLiteral("ROLLBACK"));
    } else if (db_.savepointDepth_ == 0) {
        active_ = db_.execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        active_ = db_.execute(QStringLiteral("SAVEPOINT sp%1").arg(db_.savepointDepth_));
    }
    if (active_) {
        level_ = db_.savepointDepth_++;
        generation_ = db_.generation_;
    }
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::stillOurs() {
    // Closing the connection undid the transaction and reset the nesting; a later
    // connection has transactions of its own.
    if (active_ && generation_ != db_.generation_)
        active_ = false;
    return active_;
}

bool Transaction::commit() {
    if (!stillOurs())
        return false;
    const bool ok = level_ == 0 ? db_.execute(QStringLiteral("COMMIT"))
                                : db_.execute(QStringLiteral("RELEASE sp%1").arg(level_));
    if (!ok) {
        rollback();
        return false;
    }
    active_ = false;
    --db_.savepointDepth_;
    return true;
}

void Transaction::rollback() {
    if (!stillOurs())
        return;
    if (level_ == 0) {
        db_.execute(QStringLiteral("ROLLBACK"));
    } else {
        db_.execute(QStringLiteral("ROLLBACK TO sp%1").arg(level_));
        db_.execute(QStringLiteral("RELEASE sp%1").arg(level_));
    }
    active_ = false;
    --db_.savepointDepth_;
}

LargeWriteCache::LargeWriteCache(Database& db, int mebibytes) : db_(db) {
    server_ = db_.isServer();
    if (server_)
        return;
    const Fetched<QVariant> previous = db_.scalar(QStringLiteral("PRAGMA cache_size"));
    if (!previous || !previous->isValid())
        return;
    previous_ = previous->toLongLong();
    // A negative size counts KiB instead of pages.
    ok_ = db_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-qint64(mebibytes) * 1024));
}

LargeWriteCache::~LargeWriteCache() {
    if (ok_)
        (void)db_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(previous_));
}

} // namespace store
