// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace platform {
class IniFile;
}

namespace store {

using Values = QVariantList; // bound values, in the order of the `?` placeholders
using Row = QVariantList;    // one result row, columns in select-list order
using Rows = QList<Row>;

// Where the shop's database server is: `[db]` of Config.ini names it with `server`
// (host name or address, or a socket folder starting with /), `port`, `database` and
// `role`. Without `server` the data home's encrypted file is the database.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database = QStringLiteral("hyjf");
    QString role = QStringLiteral("hyjf");
    // `sslmode` of libpq. A server on another machine is reached over TLS only, with its
    // certificate checked against the shop's root certificate (`[db] sslrootcert`, or
    // libpq's own default file); on this machine the connection stays local.
    QString sslRootCert;

    bool isLocal() const;
    // What the login window and the messages show: "服务器 host:port/database".
    QString display() const;
};

// The server address of a Config.ini, or nullopt when it names none (the file database).
std::optional<ServerAddress> serverAddress(const platform::IniFile& config);

// One connection to the server (libpq). The statement texts it runs are already in the
// server's dialect.
class ServerConnection {
public:
    ServerConnection();
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // An empty password lets libpq take it from its password file.
    Result open(const ServerAddress& address, const QByteArray& password);
    bool isOpen() const { return conn_ != nullptr; }
    // The connection broke (the server went away or the network dropped).
    bool broken() const;

    // Cancels the running statement; callable from another thread while this is open.
    std::function<void()> interrupter() const;
    // Runs one statement. A query or change run a second time on this connection is
    // prepared on the server (its parameter types left to the server, as unprepared) and
    // from then on only executed: the server parses it once instead of at every save.
    bool run(const QString& sql, const Values& values, Rows* rows);
    qint64 changes() const { return changes_; }
    qint64 lastInsertId() const { return lastInsertId_; }
    bool inTransaction() const;
    const QString& lastError() const { return lastError_; }
    // The SQLSTATE of the last failure ("40001", "23505", …), empty for none.
    const QString& lastState() const { return lastState_; }
    const QSet<QString>& counterTables() const { return counterTables_; }
    bool loadCounterTables();

    // Bulk copies in the server's text format of COPY: one row a line, the columns apart by
    // tabs, \N for NULL, backslash escapes. `statement` is COPY … FROM STDIN: beginCopyIn()
    // starts it, putCopyData() sends rows (any number of whole or partial lines at a time)
    // and endCopyIn() ends it; with an `abandon` reason the statement fails instead and
    // nothing of it stays.
    bool beginCopyIn(const QString& statement);
    bool putCopyData(const char* data, qsizetype size);
    bool endCopyIn(const QString& abandon = {});
    // `statement` is COPY … TO STDOUT: calls `onRow` with each row (its line, ending in its
    // newline). `onRow` returning false stops the copy, which then fails.
    bool copyOut(const QString& statement,
                 const std::function<bool(const char* line, qsizetype size)>& onRow);
    // Runs a statement without values that may take long (an index built over millions of
    // rows), calling `tick` about ten times a second meanwhile.
    bool runTicking(const QString& sql, const std::function<void()>& tick);

    // Statements prepared on the server now (for the tests).
    qsizetype preparedCount() const { return prepared_.size(); }

private:
    bool failed(const void* result);
    // Forgets the prepared statements, dropping them on the server when it can take that.
    void forgetPrepared();

    void* conn_ = nullptr;
    qint64 changes_ = 0;
    qint64 lastInsertId_ = 0;
    QString lastError_;
    QString lastState_;
    QSet<QString> counterTables_;
    // Statement text and the kinds of its values → the name it is prepared under.
    QHash<QByteArray, QByteArray> prepared_;
    // Statements run once, unprepared: prepared when they come again.
    QSet<QByteArray> seen_;
    // Names are never used twice on one connection.
    quint64 lastPrepared_ = 0;
};

} // namespace store
