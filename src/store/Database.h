// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"
#include "store/Server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class ServerConnection;

// One connection to the encrypted database file, or to the shop's database server. Values
// are always bound; statement texts come only from the program's own constants. Statements
// are prepared once per connection and reused. On a server they are written the same way
// and translated to its dialect (store/ServerSql.h).
//
// Bound values: a null QVariant binds NULL, bool binds 0/1, QDate binds "yyyy-MM-dd",
// integers and doubles bind as numbers, everything else as text. Read values come back as
// qint64, double, QString or a null QVariant.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database file of this program with the password. Fails with
    // "打开数据库失败。" when the file is missing, damaged, not ours (an empty file, no
    // tables of ours) or the password does not fit, and with its own message when the file
    // was written by a newer version of the program. Nothing is written to a file it
    // refuses. Never creates a file. lastError() holds the technical reason.
    Result open(const QString& path, const QByteArray& password);
    // Opens such a file to read it only, as it lies: the file is taken to stay unchanged
    // while it is open, so nothing is created beside it, nothing is locked and a log beside
    // it is not read. The same refusals as open(); nothing is ever written.
    Result openReadOnly(const QString& path, const QByteArray& password);
    // Creates a new, empty encrypted file readable by its owner only (fails if the file
    // exists or cannot be made; a file it made is removed again on failure).
    Result create(const QString& path, const QByteArray& password);
    // Connects to the database server and checks its schema as open() checks a file: a
    // server database without this program's tables, or of a newer program, is refused.
    // An empty server database is refused too, unless `allowEmpty`: the caller then makes
    // the schema (initialiseDatabase). The message names the server.
    Result openServer(const ServerAddress& address, const QByteArray& password,
                      bool allowEmpty = false);
    void close();
    bool isOpen() const { return db_ != nullptr || server_ != nullptr; }
    bool isServer() const { return server_ != nullptr; }
    // The file's path; on a server empty.
    const QString& path() const { return path_; }
    // What the login window shows: the file's path or the server's name.
    const QString& location() const { return location_; }
    // The server this connection reaches; nullopt on a file.
    std::optional<ServerAddress> serverAddress() const { return serverAddress_; }
    // Stops the statement running on this connection, from any thread, while the
    // connection is open; empty when closed.
    std::function<void()> interrupter() const;
    // Whether the server's connection broke: a save whose commit then failed may or may
    // not have been written.
    bool connectionLost() const;
    // On a server: whether its database has this program's tables; false on a file.
    Fetched<bool> serverSchemaMade();

    // Runs one statement; true when it ran without error.
    bool execute(const QString& sql, const Values& values = {});
    // Runs a select; nullopt when it cannot run.
    std::optional<Rows> query(const QString& sql, const Values& values = {});
    // First column of the first row: a null QVariant when the value is NULL or there is no
    // row; a failure (with lastError() as its message) when the statement cannot run.
    Fetched<QVariant> scalar(const QString& sql, const Values& values = {});
    // Calls `onRow` for every result row without collecting them; false on failure.
    template <typename F> bool forEach(const QString& sql, const Values& values, F&& onRow);

    qint64 lastInsertId() const;
    int changes() const; // rows changed by the last execute
    const QString& lastError() const { return lastError_; }
    bool inTransaction() const;
    // Changes at every open and close, so that a transaction begun on an earlier
    // connection leaves the current one alone.
    quint64 generation() const { return generation_; }

    // Who works on this connection and what time it is for the audit log: the logged-in
    // operator and the session's clock (the system clock when none is set).
    void setActor(const QString& operatorName) { actor_ = operatorName; }
    const QString& actor() const { return actor_; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    sqlite3* handle() const { return db_; }
    // On the file: whether a statement waits for another connection's lock (about five
    // seconds, the default) or fails at once.
    void setWaitForLocks(bool wait);
    // Called with the text of every statement as the program wrote it, before it runs.
    void setTrace(std::function<void(const QString&)> trace) { trace_ = std::move(trace); }

private:
    friend class Transaction;
    enum class Opening { Existing, New, ReadOnly };
    Result openFile(const QString& path, const QByteArray& password, Opening how);
    bool run(const char* sql, QString* firstValue = nullptr);
    sqlite3_stmt* prepare(const QString& sql, const Values& values);
    bool step(sqlite3_stmt* stmt, Row* row, bool* done);
    void finish(sqlite3_stmt* stmt);
    void setError(const QString& context);

    bool serverRun(const QString& sql, const Values& values, Rows* rows);
    bool forEachOnServer(const QString& sql, const Values& values,
                         const std::function<void(const Row&)>& onRow);

    sqlite3* db_ = nullptr;
    std::unique_ptr<ServerConnection> server_;
    QHash<QString, QStringList> translated_;
    std::optional<ServerAddress> serverAddress_;
    std::function<void(const QString&)> trace_;
    QString path_;
    QString location_;
    QString lastError_;
    QHash<QString, sqlite3_stmt*> cache_;
    int savepointDepth_ = 0;
    quint64 generation_ = 0;
    QString actor_;
    std::function<QDateTime()> clock_;
};

template <typename F> bool Database::forEach(const QString& sql, const Values& values, F&& onRow) {
    if (server_ != nullptr)
        return forEachOnServer(sql, values, [&onRow](const Row& row) { onRow(row); });
    sqlite3_stmt* stmt = prepare(sql, values);
    if (stmt == nullptr)
        return false;
    Row row;
    bool done = false;
    while (step(stmt, &row, &done)) {
        if (done) {
            finish(stmt);
            return true;
        }
        onRow(row);
    }
    finish(stmt);
    return false;
}

// A transaction on the connection: rolled back on destruction unless committed. Inside
// another transaction it becomes a savepoint, so a failing inner part undoes only itself.
// A transaction whose connection was closed (and perhaps opened again) in the meantime
// was already undone by the close; it then does nothing when it ends.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return active_; } // false when the transaction could not begin
    [[nodiscard]] bool commit();
    void rollback();

private:
    bool stillOurs();

    Database& db_;
    bool active_ = false;
    int level_ = 0;
    quint64 generation_ = 0;
};

// A larger page cache on the connection for one large write, put back as it was when this
// ends. Rewriting a million card numbers touches index pages in random order; with the
// default cache every page is decrypted and encrypted again many times.
class LargeWriteCache {
public:
    LargeWriteCache(Database& db, int mebibytes);
    ~LargeWriteCache();
    LargeWriteCache(const LargeWriteCache&) = delete;
    LargeWriteCache& operator=(const LargeWriteCache&) = delete;

    bool ok() const { return ok_ || server_; } // false when the cache size could not be set

private:
    Database& db_;
    qint64 previous_ = 0;
    bool ok_ = false;
    bool server_ = false; // the server keeps its own cache: nothing to set
};

} // namespace store
