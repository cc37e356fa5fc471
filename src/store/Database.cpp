#define SQLITE_HAS_CODEC 1
#include "store/Database.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <sqlite3.h>

namespace store {

Database::Database() = default;

Database::~Database() {
    close();
}

bool Database::open(const QString& path, const QByteArray& password) {
    if (!QFileInfo(path).isFile()) {
        lastError_ = QStringLiteral("file not found");
        return false;
    }
    return openFile(path, password, SQLITE_OPEN_READWRITE);
}

bool Database::create(const QString& path, const QByteArray& password) {
    if (QFileInfo::exists(path)) {
        lastError_ = QStringLiteral("file exists");
        return false;
    }
    return openFile(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool Database::openFile(const QString& path, const QByteArray& password, int flags) {
    close();
    const QByteArray native = path.toUtf8();
    if (sqlite3_open_v2(native.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        setError(QStringLiteral("open"));
        close();
        return false;
    }
    path_ = path;
    // The key goes through the API, never into a statement text. The page size must be
    // the same at every open of a SQLCipher 3 file.
    if (sqlite3_key(db_, password.constData(), int(password.size())) != SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        setError(QStringLiteral("key"));
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // WAL with full sync: a commit is on disk when it returns, and a crash at any moment
    // leaves either the whole transaction or none of it.
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return true;
}

void Database::close() {
    for (sqlite3_stmt* stmt : std::as_const(cache_))
        sqlite3_finalize(stmt);
    cache_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    savepointDepth_ = 0;
}

void Database::setError(const QString& context) {
    lastError_ = context + QStringLiteral(": ") +
                 (db_ != nullptr ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString());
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

QVariant Database::scalar(const QString& sql, const Values& values) {
    sqlite3_stmt* stmt = prepare(sql, values);
    if (stmt == nullptr)
        return {};
    Row row;
    bool done = false;
    QVariant result;
    if (step(stmt, &row, &done) && !done && !row.isEmpty())
        result = row.first();
    finish(stmt);
    return result;
}

qint64 Database::lastInsertId() const {
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const {
    return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

bool Database::inTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

Transaction::Transaction(Database& db) : db_(db) {
    if (!db_.isOpen())
        return;
    if (db_.savepointDepth_ == 0) {
        active_ = db_.execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        active_ = db_.execute(QStringLiteral("SAVEPOINT sp%1").arg(db_.savepointDepth_));
    }
    if (active_)
        level_ = db_.savepointDepth_++;
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!active_)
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
    if (!active_)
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

} // namespace store
