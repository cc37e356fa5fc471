// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Server.h"

#include "platform/IniFile.h"

#include <QDate>
#include <QLocale>

#if HYJF_SERVER
#include <libpq-fe.h>
#include <poll.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace store {

#if HYJF_SERVER
namespace {
// The header holds the connection as void*, so that code including it needs no libpq header; the
// calls here cast it back through this.
PGconn* pg(void* conn) {
    return static_cast<PGconn*>(conn);
}

// Type numbers of the server's catalogue (pg_type.oid), fixed since its first releases.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// A real number as the server writes it, its words for infinity and NaN included.
double serverDouble(const QByteArray& text) {
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    return text.toDouble();
}

// Turns one field of a text-format result into the variant the rest of the program reads: NULL
// becomes an invalid QVariant, whole numbers qint64, reals double, bytea raw bytes, and other
// types, dates included, a QString. Numbers are parsed straight from the result's own memory
// without a copy, so the result must not be cleared before this returns.
QVariant columnValue(const PGresult* res, int row, int col) {
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char* text = PQgetvalue(res, row, col);
    const int length = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
    case kInt8:
    case kInt4:
    case kInt2:
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case kBool:
        // The server writes booleans as t or f; they come out as 1 or 0 in a qint64, like an
        // integer column.
        return QVariant(qint64(text[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8:
        return QVariant(serverDouble(QByteArray::fromRawData(text, length)));
    case kNumeric: {
        // A sum of whole numbers is whole, as the file counts it.
        const QByteArray number = QByteArray::fromRawData(text, length);
        // Without a point the text may still be no qint64: "42" gives the whole number 42, while
        // "NaN" or a sum beyond 64 bits fails toLongLong() and goes on to the double below.
        // "42.50" has a point and becomes 42.5 directly.
        if (!number.contains('.')) {
            bool ok = false;
            const qint64 whole = number.toLongLong(&ok);
            if (ok)
                return QVariant(whole);
        }
        return QVariant(serverDouble(number));
    }
    case kBytea: {
        size_t size = 0;
        // libpq allocates the unescaped bytes itself; they are copied into the QByteArray before
        // PQfreemem() gives them back.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

// The statement's first word, lower case ("select", "create", …).
QByteArray firstWord(const QByteArray& statement) {
    // Leading blanks and opening brackets are skipped, so "  (SELECT 1)" gives "select". A text
    // that starts with anything else but a letter, such as a comment, gives an empty word, which
    // is neither preparable nor in the list of keepsPrepared().
    qsizetype i = 0;
    while (i < statement.size() && (std::isspace(uchar(statement.at(i))) || statement.at(i) == '('))
        ++i;
    qsizetype end = i;
    while (end < statement.size() && std::isalpha(uchar(statement.at(end))))
        ++end;
    return statement.mid(i, end - i).toLower();
}

// Only queries and changes are prepared: the server prepares nothing else (transaction
// control, SET, EXPLAIN, DDL, DO blocks) and text of several statements is refused either way.
bool preparable(const QByteArray& word) {
    return word == "select" || word == "insert" || word == "update" || word == "delete" ||
           word == "with" || word == "values";
}

// Statements after which every prepared statement still reads the same tables: those
// prepared, and those that change no table. (A plain array: statements run from
// destructors of static objects too.)
bool keepsPrepared(const QByteArray& word) {
    // A word not listed counts as one that may change tables, so an unknown statement costs some
    // preparing again but never leaves an outdated prepared statement in use.
    static constexpr const char* kWords[] = {
        "begin", "start", "commit", "end",     "abort", "rollback", "savepoint", "release",
        "set",   "reset", "show",   "explain", "lock",  "analyze",  "vacuum",    "copy"};
    return preparable(word) || std::any_of(std::begin(kWords), std::end(kWords),
                                           [&word](const char* w) { return word == w; });
}

// As many statements as one connection keeps prepared; past it they start afresh.
constexpr qsizetype kMostPrepared = 500;
// As many statements run once as are remembered for preparing on their next run.
constexpr qsizetype kMostSeen = 4000;
} // namespace

#endif

// Decides how strict open() is about TLS. The names are compared exactly, so another spelling of
// this machine, its network name for example, counts as remote and needs a certificate that can be
// checked.
bool ServerAddress::isLocal() const {
    return host.isEmpty() || host.startsWith(u'/') || host == u"localhost"_s ||
           host == u"127.0.0.1"_s || host == u"::1"_s;
}

// With the default values and no host this reads "服务器 localhost:5432/hyjf".
QString ServerAddress::display() const {
    return u"服务器 %1:%2/%3"_s.arg(host.isEmpty() ? u"localhost"_s : host).arg(port).arg(database);
}

// Only `server` decides whether there is a server at all; the other entries are optional and leave
// the defaults of ServerAddress in place when blank.
std::optional<ServerAddress> serverAddress(const platform::IniFile& config) {
    const QString section = u"db"_s;
    const QString host = config.value(section, u"server"_s).trimmed();
    if (host.isEmpty())
        return std::nullopt;
    ServerAddress a;
    a.host = host;
    bool ok = false;
    // A port that is no number or lies outside 1 to 65535 is passed over without a message:
    // "70000" or "abc" leaves 5432.
    const int port = config.value(section, u"port"_s).trimmed().toInt(&ok);
    if (ok && port > 0 && port < 65536)
        a.port = port;
    if (const QString db = config.value(section, u"database"_s).trimmed(); !db.isEmpty())
        a.database = db;
    if (const QString role = config.value(section, u"role"_s).trimmed(); !role.isEmpty())
        a.role = role;
    // May stay empty: open() then leaves the parameter out and libpq looks in its default place.
    a.sslRootCert = config.value(section, u"sslrootcert"_s).trimmed();
    return a;
}

#if HYJF_SERVER
ServerConnection::ServerConnection() = default;

ServerConnection::~ServerConnection() {
    if (conn_ != nullptr)
        PQfinish(pg(conn_));
}

// Connects anew, closing a connection already open first. After a failure conn_ is null, so
// isOpen() tells the outcome, and lastError_ holds the bare message that the returned Result wraps
// in a sentence for the user.
Result ServerConnection::open(const ServerAddress& address, const QByteArray& password) {
    if (conn_ != nullptr) {
        PQfinish(pg(conn_));
        conn_ = nullptr;
    }
    // Every value goes in as its own parameter: nothing typed into Config.ini can add a
    // setting of its own to the connection.
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    const QByteArray database = address.database.toUtf8();
    const QByteArray role = address.role.toUtf8();
    // "prefer" tries TLS and settles for a plain connection; "verify-full" refuses to connect
    // unless the certificate chain and the host name in it both check out.
    const QByteArray sslmode = address.isLocal() ? "prefer" : "verify-full";
    const QByteArray rootCert = address.sslRootCert.toUtf8();
    // Keys and values are two parallel arrays, each ended by a null pointer: whatever is pushed to
    // one must be pushed to the other. The values point into the QByteArrays above, which
    // therefore have to live until the connect call returns.
    std::vector<const char*> keys{"host",
                                  "port",
                                  "dbname",
                                  "user",
                                  "sslmode",
                                  "application_name",
                                  "connect_timeout",
                                  "client_encoding",
                                  "options"};
    std::vector<const char*> values{host.constData(),
                                    port.constData(),
                                    database.constData(),
                                    role.constData(),
                                    sslmode.constData(),
                                    "hyjf",
                                    "10",
                                    "UTF8",
                                    "-c client_min_messages=warning"};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    if (!rootCert.isEmpty()) {
        keys.push_back("sslrootcert");
        values.push_back(rootCert.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 keeps libpq from expanding the database name: a name with "=" in it stays a name
    // and is not read as a connection string.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        lastError_ = conn != nullptr ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                     : u"out of memory"_s;
        // libpq hands back an object even for a failed connection, and it has to be finished as
        // well; its message was copied out just before.
        if (conn != nullptr)
            PQfinish(conn);
        return Result::failure(
            u"无法连接数据库服务器（%1）：%2"_s.arg(address.display(), lastError_));
    }
    // Set before the SET statements because run() works on conn_. Should one of them fail, the
    // connection is closed and conn_ is null again, so no half-configured connection is left in
    // use.
    conn_ = conn;
    Rows none;
    // A save waits for another counter's at most as long as on the file.
    if (!run(u"SET datestyle = ISO"_s, {}, &none) ||
        !run(u"SET lock_timeout = '5s'"_s, {}, &none) ||
        !run(u"SET extra_float_digits = 1"_s, {}, &none)) {
        PQfinish(conn);
        conn_ = nullptr;
        return Result::failure(
            u"无法连接数据库服务器（%1）：%2"_s.arg(address.display(), lastError_));
    }
    return Result::success();
}

// Collects the tables of the current schema whose `id` the server numbers itself. The old set is
// replaced only once the query has succeeded; a failure leaves it as it was.
bool ServerConnection::loadCounterTables() {
    Rows rows;
    if (!run(u"SELECT table_name FROM information_schema.columns WHERE is_identity = 'YES' "
             "AND column_name = 'id' AND table_schema = current_schema()"_s,
             {}, &rows))
        return false;
    counterTables_.clear();
    for (const Row& r : std::as_const(rows))
        counterTables_.insert(r.value(0).toString());
    return true;
}

// The returned function holds its own cancel object and no longer touches this connection, which
// is what lets another thread call it. The shared pointer frees that object with the last copy of
// the function. Without an open connection the function is empty and must be tested before it is
// called, as copyOut() does.
std::function<void()> ServerConnection::interrupter() const {
    if (conn_ == nullptr)
        return {};
    std::shared_ptr<PGcancel> cancel(PQgetCancel(pg(conn_)), PQfreeCancel);
    return [cancel] {
        // The text of a failed cancel is dropped. A cancel that works shows up as the failure of
        // the running statement, in whichever method is waiting for it.
        char error[256];
        if (cancel)
            PQcancel(cancel.get(), error, int(sizeof error));
    };
}

// Reads the state libpq remembers and sends nothing: a dropped network is noticed only after some
// call has run into it. A connection never opened is not broken.
bool ServerConnection::broken() const {
    return conn_ != nullptr && PQstatus(pg(conn_)) != CONNECTION_OK;
}

// Everything but idle counts, so a failed transaction still waiting for its rollback does too. So
// does a broken connection, whose state libpq reports as unknown.
bool ServerConnection::inTransaction() const {
    return conn_ != nullptr && PQtransactionStatus(pg(conn_)) != PQTRANS_IDLE;
}

// Sends the values as parameters, picks the prepared or the plain way, and appends the result to
// `rows` without emptying it first. changes_ and lastState_ start afresh on each call, but
// lastError_ keeps an older text after a success, so it means something only when this returned
// false.
bool ServerConnection::run(const QString& sql, const Values& values, Rows* rows) {
    changes_ = 0;
    lastState_.clear();
    if (conn_ == nullptr) {
        lastError_ = u"not open"_s;
        return false;
    }
    const int n = int(values.size());
    std::vector<QByteArray> texts(static_cast<size_t>(n));
    // A null pointer is how libpq sends NULL, so values skipped below need nothing more. An empty
    // string has a non-null constData() and goes as '' instead. `texts` has its full size from the
    // start: growing it later could leave these pointers dangling.
    std::vector<const char*> pointers(size_t(n), nullptr);
    std::vector<int> lengths(size_t(n), 0);
    std::vector<int> formats(size_t(n), 0);
    // Type 0 leaves the choice to the server, which infers it from where the parameter stands.
    std::vector<Oid> types(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values.at(i);
        if (!v.isValid() || v.isNull())
            continue;
        QByteArray& text = texts[size_t(i)];
        switch (v.typeId()) {
        case QMetaType::Bool:
            // The server reads 1 and 0 for an integer parameter as well as for a boolean one.
            text = v.toBool() ? "1" : "0";
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest digits that read back as the same double: 0.1 goes as "0.1", without a
            // tail of rounding noise.
            text = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case QMetaType::QDate:
            text = v.toDate().toString(u"yyyy-MM-dd"_s).toUtf8();
            break;
        case QMetaType::QByteArray:
            text = v.toByteArray();
            // Format 1 sends the bytes as they are, with no escaping, so the length counts and
            // zero bytes inside are kept.
            formats[size_t(i)] = 1;
            types[size_t(i)] = kBytea;
            break;
        default:
            text = v.toString().toUtf8();
        }
        pointers[size_t(i)] = text.constData();
        lengths[size_t(i)] = int(text.size());
    }
    const QByteArray statement = sql.toUtf8();
    const QByteArray word = firstWord(statement);
    // The same text with a bytea value elsewhere is another statement to the server.
    QByteArray key;
    QByteArray name;
    if (!keepsPrepared(word))
        forgetPrepared(); // DDL may change what the prepared statements read
    if (preparable(word)) {
        key.reserve(statement.size() + n + 1);
        // The statement, a zero byte, then one letter per value: with two values of which the
        // second is bytea, the key ends in ".b".
        key.append(statement).append('\0');
        for (int i = 0; i < n; ++i)
            key.append(types[size_t(i)] == kBytea ? 'b' : '.');
        // The first run of a key only lands in seen_, the second prepares it, say as hyjf_1, and
        // executes that, and from the third on it is found here. A statement run just once thus
        // never costs the extra round trip of preparing.
        if (const auto found = prepared_.constFind(key); found != prepared_.cend()) {
            name = *found;
        } else if (seen_.contains(key)) {
            // At 500 all are dropped together, seen_ included. This statement is prepared all the
            // same, and the others begin again with a plain run.
            if (prepared_.size() >= kMostPrepared)
                forgetPrepared();
            // The counter never goes back, so a name still lying on the server after
            // forgetPrepared() could not drop it cannot clash with a new one.
            const QByteArray next = "hyjf_" + QByteArray::number(++lastPrepared_);
            PGresult* made =
                PQprepare(pg(conn_), next.constData(), statement.constData(), n, types.data());
            if (PQresultStatus(made) != PGRES_COMMAND_OK) {
                // The statement itself is at fault, as it would have been run unprepared.
                failed(made);
                PQclear(made);
                return false;
            }
            PQclear(made);
            seen_.remove(key);
            prepared_.insert(key, next);
            name = next;
        } else {
            // Emptying the set costs each statement in it no more than one further unprepared run.
            if (seen_.size() >= kMostSeen)
                seen_.clear();
            seen_.insert(key);
        }
    }
    // The last 0 asks for results as text, the form columnValue() parses. The types are passed
    // only on the plain way; a prepared statement had them fixed when it was prepared.
    PGresult* res = !name.isEmpty()
                        ? PQexecPrepared(pg(conn_), name.constData(), n, pointers.data(),
                                         lengths.data(), formats.data(), 0)
                        : PQexecParams(pg(conn_), statement.constData(), n, types.data(),
                                       pointers.data(), lengths.data(), formats.data(), 0);
    ExecStatusType status = PQresultStatus(res);
    if (!name.isEmpty() && status == PGRES_FATAL_ERROR &&
        QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) == "0A000") {
        // A table's columns changed under the prepared statement (another counter upgraded
        // the database): it is prepared again when next run. Outside a transaction nothing was
        // lost and it runs now unprepared; inside one the transaction fails as on any error.
        prepared_.remove(key);
        if (PQtransactionStatus(pg(conn_)) == PQTRANS_IDLE) {
            PQclear(PQexec(pg(conn_), ("DEALLOCATE " + name).constData()));
            PQclear(res);
            res = PQexecParams(pg(conn_), statement.constData(), n, types.data(), pointers.data(),
                               lengths.data(), formats.data(), 0);
            status = PQresultStatus(res);
        }
    }
    // failed() reads its message out of the result, so it has to come before PQclear().
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        failed(res);
        PQclear(res);
        return false;
    }
    // For a SELECT the server reports the rows returned, so changes_ holds that number then; where
    // it reports none, as for SET, the empty text becomes 0.
    changes_ = QByteArray(PQcmdTuples(res)).toLongLong();
    const int rowCount = PQntuples(res);
    const int columns = PQnfields(res);
    // Rows returned by an INSERT serve only for the new id and never reach `rows`. The word must
    // open the text, all in capitals or all in small letters.
    const bool returnedId = statement.startsWith("INSERT") || statement.startsWith("insert");
    // Of several inserted rows the last one counts: ids 7, 8 and 9 leave 9. An INSERT that returns
    // no single `id` column leaves the earlier lastInsertId_ standing.
    if (returnedId && rowCount > 0 && columns == 1 && QByteArray(PQfname(res, 0)) == "id")
        lastInsertId_ = QByteArray(PQgetvalue(res, rowCount - 1, 0)).toLongLong();
    if (rows != nullptr && !returnedId) {
        rows->reserve(rows->size() + rowCount);
        for (int r = 0; r < rowCount; ++r) {
            Row row;
            row.resize(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = columnValue(res, r, c);
            rows->append(std::move(row));
        }
    }
    PQclear(res);
    return true;
}

// Called before a statement that may change tables, and when prepared_ is full. Both sets are
// emptied, so each statement is run plain once before it is prepared again.
void ServerConnection::forgetPrepared() {
    seen_.clear();
    if (prepared_.isEmpty())
        return;
    prepared_.clear();
    // Prepared statements are the connection's, not the transaction's: dropped even inside
    // one. In a failed transaction the server takes nothing; they stay there unused.
    const PGTransactionStatusType state = PQtransactionStatus(pg(conn_));
    if (state == PQTRANS_IDLE || state == PQTRANS_INTRANS)
        PQclear(PQexec(pg(conn_), "DEALLOCATE ALL"));
}

// Records message and SQLSTATE and always returns false, so that callers can return it directly.
// The result stays the caller's to clear. With nullptr, or a result without a message, the text
// comes from the connection; lastState_ stays empty when the result carries no code.
bool ServerConnection::failed(const void* result) {
    const auto* res = static_cast<const PGresult*>(result);
    lastError_ =
        res != nullptr ? QString::fromUtf8(PQresultErrorMessage(res)).trimmed() : QString();
    if (lastError_.isEmpty())
        lastError_ = QString::fromUtf8(PQerrorMessage(pg(conn_))).trimmed();
    lastState_.clear();
    if (res != nullptr)
        if (const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE))
            lastState_ = QString::fromLatin1(state);
    return false;
}

namespace {
// Reads every result the connection still has after a statement; true when none failed.
// The first failure is kept in `first`.
bool drainResults(PGconn* conn, PGresult** first) {
    // libpq takes no new command until PQgetResult() has returned null, so the loop goes on past a
    // failure.
    bool ok = true;
    while (PGresult* res = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && ok) {
            ok = false;
            *first = res;
            // This result now belongs to the caller, who reads it and clears it; hence it skips
            // the PQclear() below.
            continue;
        }
        PQclear(res);
    }
    return ok;
}
} // namespace

// After a success the connection is in copy mode and takes no other statement until endCopyIn()
// has been called.
bool ServerConnection::beginCopyIn(const QString& statement) {
    lastState_.clear();
    if (conn_ == nullptr) {
        lastError_ = u"not open"_s;
        return false;
    }
    PGresult* res = PQexec(pg(conn_), statement.toUtf8().constData());
    const bool ok = PQresultStatus(res) == PGRES_COPY_IN;
    if (!ok)
        failed(res);
    PQclear(res);
    return ok;
}

bool ServerConnection::putCopyData(const char* data, qsizetype size) {
    // libpq takes an int at a time.
    constexpr qsizetype kMost = 1 << 30;
    // The cuts may fall in the middle of a row, since the server sees one stream. 2.5 GiB is cut
    // into two parts of 1073741824 bytes and one of 536870912; a size of 0 sends nothing and
    // succeeds. True means only that libpq took the data: a row the server rejects is reported by
    // endCopyIn().
    while (size > 0) {
        const int part = int(std::min(size, kMost));
        if (PQputCopyData(pg(conn_), data, part) != 1)
            return failed(nullptr);
        data += part;
        size -= part;
    }
    return true;
}

// Ends the copy and waits for the server's verdict on all its rows. An abandoned copy returns
// false even though the abandoning worked, with the reason in the server's error message.
bool ServerConnection::endCopyIn(const QString& abandon) {
    const QByteArray reason = abandon.toUtf8();
    if (PQputCopyEnd(pg(conn_), abandon.isEmpty() ? nullptr : reason.constData()) != 1) {
        // The message is taken before draining, which could replace it on the connection; what the
        // drained results say is then ignored.
        failed(nullptr);
        PGresult* ignored = nullptr;
        drainResults(pg(conn_), &ignored);
        PQclear(ignored);
        return false;
    }
    PGresult* first = nullptr;
    const bool ok = drainResults(pg(conn_), &first);
    if (!ok)
        failed(first);
    PQclear(first);
    if (ok)
        lastError_.clear();
    return ok && abandon.isEmpty();
}

// Waits for the rows one at a time and hands each to `onRow`, whose pointer is good only during
// that call because the line is freed right after it.
bool ServerConnection::copyOut(const QString& statement,
                               const std::function<bool(const char*, qsizetype)>& onRow) {
    lastState_.clear();
    if (conn_ == nullptr) {
        lastError_ = u"not open"_s;
        return false;
    }
    PGresult* res = PQexec(pg(conn_), statement.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_OUT) {
        failed(res);
        PQclear(res);
        return false;
    }
    PQclear(res);
    bool stopped = false;
    for (;;) {
        char* line = nullptr;
        const int size = PQgetCopyData(pg(conn_), &line, 0);
        if (size < 0)
            break; // -1: the copy is done; -2: it failed (the result says why)
        // Once `stopped` is set `onRow` is not called again. The cancel makes the server quit
        // early instead of sending the whole remainder to be thrown away.
        if (!stopped && !onRow(line, size)) {
            // The rest is read and dropped: the connection stays usable.
            stopped = true;
            if (const std::function<void()> cancel = interrupter())
                cancel();
        }
        PQfreemem(line);
    }
    PGresult* first = nullptr;
    const bool ok = drainResults(pg(conn_), &first);
    if (!ok)
        failed(first);
    PQclear(first);
    // Checked after draining, so the text replaces the server's own message about the cancel. It
    // also makes the copy fail when the cancel came too late and the server had already finished.
    if (stopped) {
        lastError_ = u"copy stopped"_s;
        return false;
    }
    return ok;
}

// Sends the statement without waiting for it, then calls `tick` between short waits. It fills
// neither changes_ nor any rows, and a statement that finishes quickly may never tick.
bool ServerConnection::runTicking(const QString& sql, const std::function<void()>& tick) {
    lastState_.clear();
    if (conn_ == nullptr) {
        lastError_ = u"not open"_s;
        return false;
    }
    const QByteArray statement = sql.toUtf8();
    if (!keepsPrepared(firstWord(statement)))
        forgetPrepared();
    if (PQsendQuery(pg(conn_), statement.constData()) != 1)
        return failed(nullptr);
    while (PQisBusy(pg(conn_))) {
        // Waits until the server has sent something, at most 100 ms. A timeout is no error: the
        // loop reads what there is, ticks and waits again. A signal (EINTR) does not end the loop
        // either; on any other error it is left, and draining the results tells what went wrong.
        pollfd wait{PQsocket(pg(conn_)), POLLIN, 0};
        if (::poll(&wait, 1, 100) < 0 && errno != EINTR)
            break;
        if (PQconsumeInput(pg(conn_)) != 1)
            break;
        if (tick)
            tick();
    }
    PGresult* first = nullptr;
    const bool ok = drainResults(pg(conn_), &first);
    if (!ok)
        failed(first);
    PQclear(first);
    return ok;
}

#else
// Without libpq the same class still links, but conn_ is never set: isOpen() stays false and each
// operation fails at once, so callers need no conditional code of their own.
ServerConnection::ServerConnection() = default;
ServerConnection::~ServerConnection() = default;
Result ServerConnection::open(const ServerAddress& address, const QByteArray&) {
    lastError_ = u"built without a server client"_s;
    return Result::failure(u"本版本不能连接数据库服务器（%1）。"_s.arg(address.display()));
}
bool ServerConnection::loadCounterTables() {
    return false;
}
bool ServerConnection::broken() const {
    return false;
}
// Empty, as for a connection that is not open: calling it untested would throw.
std::function<void()> ServerConnection::interrupter() const {
    return {};
}
bool ServerConnection::inTransaction() const {
    return false;
}
// Leaves `rows` and lastError_ alone, so the text set by open() remains the reason to show.
bool ServerConnection::run(const QString&, const Values&, Rows*) {
    return false;
}
bool ServerConnection::beginCopyIn(const QString&) {
    return false;
}
bool ServerConnection::putCopyData(const char*, qsizetype) {
    return false;
}
bool ServerConnection::endCopyIn(const QString&) {
    return false;
}
bool ServerConnection::copyOut(const QString&, const std::function<bool(const char*, qsizetype)>&) {
    return false;
}
bool ServerConnection::runTicking(const QString&, const std::function<void()>&) {
    return false;
}
bool ServerConnection::failed(const void*) {
    return false;
}
#endif

} // namespace store
