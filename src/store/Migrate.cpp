// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Migrate.h"

#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "store/Bulk.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "store/Server.h"
#include "store/ServerSql.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace store {

// Copies a whole database from one home to another, each end an encrypted file or a PostgreSQL
// server, and proves the copy by comparing figures. copyDatabase() opens the source in one
// snapshot, takes its figures, readies an empty target, then passes rows table by table as lines
// of COPY's text format from read() to row(). End holds what both kinds answer; FileEnd and
// ServerEnd keep their own connection, dropped indexes and write state between startTable(),
// row(), endTable() and finish(). The figures are taken again on the target, and proved() holds if
// at least one was compared and none differs.
bool CopyOutcome::proved() const {
    for (const CopyFigure& f : figures)
        if (!f.same())
            return false;
    return !figures.isEmpty();
}

namespace {

// Rows between two progress reports, and between two commits on a file target.
constexpr qint64 kReportEvery = 8192;
// Counted per table, as startTable() sets written_ back to 0: a table of 1200000 rows is committed
// after 500000, after 1000000 and once more in endTable().
constexpr qint64 kRowsPerCommit = 500000;
// What goes to the server in one piece during a COPY.
constexpr qsizetype kCopyChunk = 1 << 20;

// The tables a new database has rows in; a target holding nothing else has no data yet
// (czygl: its one operator, Admin).
const QSet<QString>& firstRowTables() {
    // prepare() leaves these out of its check for existing data and then truncates them with the
    // rest, so whatever they hold on the target gives way to the source's rows.
    static const QSet<QString> names{u"xpsz"_s, u"zdbk"_s, u"zdbh"_s, u"lbsz"_s,
                                     u"czsz"_s, u"zhz"_s,  u"hzkg"_s};
    return names;
}
const QString kOperators = u"czygl"_s;
// The switch of the summary triggers: written last, so that the file's triggers stay quiet
// while the rows they sum come in.
const QString kSummarySwitch = u"hzkg"_s;

// Names from the catalogues are our own tables and columns; anything else is refused
// rather than put into a statement.
bool plainName(const QString& name) {
    static const QRegularExpression shape(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return shape.match(name).hasMatch();
}

// Puts the quotes around but does not double one inside, so the name must contain none;
// plainName() admits no such name. Quoting keeps the case of a name on the server, which folds
// unquoted ones to lower case.
QString quoted(const QString& name) {
    return u"\""_s + name + u"\""_s;
}

QString quotedList(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << quoted(n);
    return out.join(u',');
}

// ---- the text format of COPY -------------------------------------------------------------

void appendEscaped(QByteArray& out, const char* text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        // Tab and newline end a field and a line in this format and the backslash starts an
        // escape, so none of them may stand bare inside a value. A value that is the text \N goes
        // out as \\N and so is no null; splitLine() gives it back as \N.
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Writes the shortest digits that read back to the same value, so a finite double survives the
// trip from to_chars() to from_chars() unchanged, with no locale involved: 0.1 goes out as 0.1 and
// 5.0 as 5. On an error nothing is appended.
template <typename T> void appendNumber(QByteArray& out, T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end - buffer : 0);
}

// The fields of one line, unescaped; a null field is told by `null`.
struct Fields {
    // Reused from line to line: the vectors only grow, so just the first `count` entries belong to
    // the current line and the rest are left from a wider one.
    std::vector<QByteArray> text;
    std::vector<bool> null;
    int count = 0;
};

// Cuts one COPY line at its tabs and undoes the escapes. Splitting comes first, which works
// because a tab inside a value arrives as \t, two plain characters. An empty line gives one empty
// field, and the newline at the end is optional.
bool splitLine(const char* line, qsizetype size, Fields& out) {
    if (size > 0 && line[size - 1] == '\n')
        --size;
    out.count = 0;
    qsizetype start = 0;
    // Runs one step past the last character, so that the final field, which no tab follows, is
    // closed too: for a, tab, b the size is 3 and the second field ends at i = 3.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && line[i] != '\t')
            continue;
        const int n = out.count++;
        if (size_t(n) >= out.text.size()) {
            out.text.resize(size_t(n) + 1);
            out.null.resize(size_t(n) + 1);
        }
        const char* field = line + start;
        const qsizetype length = i - start;
        start = i + 1;
        QByteArray& value = out.text[size_t(n)];
        // Tested on the raw text, before any unescaping: only a field of exactly \N is null, while
        // an empty field is an empty string.
        out.null[size_t(n)] = length == 2 && field[0] == '\\' && field[1] == 'N';
        value.resize(0);
        if (out.null[size_t(n)])
            continue;
        // A field without a backslash needs no unescaping and is taken over in one piece.
        if (std::memchr(field, '\\', size_t(length)) == nullptr) {
            value.append(field, length);
            continue;
        }
        for (qsizetype j = 0; j < length; ++j) {
            char c = field[j];
            // A lone backslash at the field's end has nothing to escape and is kept as it is.
            if (c != '\\' || j + 1 >= length) {
                value += c;
                continue;
            }
            c = field[++j];
            switch (c) {
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'v':
                value += '\v';
                break;
            case 'x': {
                int code = 0;
                int digits = 0;
                // At most two hex digits belong to the code: \x414 is the byte 41 hex, the letter
                // A, followed by the character 4. With no digit after it the x stands for itself.
                while (digits < 2 && j + 1 < length && std::isxdigit(uchar(field[j + 1]))) {
                    const char h = field[++j];
                    // Setting bit 0x20 turns A to F into lower case, so one subtraction serves
                    // both: B becomes b, and 1 + 10 = 11.
                    code = code * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                value += digits > 0 ? char(code) : 'x';
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // One to three octal digits: \101 is 1*64 + 0*8 + 1 = 65, the letter A.
                    int code = c - '0';
                    for (int k = 0;
                         k < 2 && j + 1 < length && field[j + 1] >= '0' && field[j + 1] <= '7'; ++k)
                        code = code * 8 + (field[++j] - '0');
                    value += char(code);
                } else {
                    value += c;
                }
            }
        }
    }
    return true;
}

// ---- what both kinds of database answer ------------------------------------------------

struct Column {
    QString name;
    // Tells FileEnd::row() how to bind a field; a server target takes the text as it comes.
    enum Kind { Integer, Real, Text } kind = Text;
};

// What the copy needs to know of one table. The column order decides the order of the fields in a
// line, so reading and writing must use the same Table. The key is ready-quoted SQL for an ORDER
// BY, empty when there is no primary key.
struct Table {
    QString name;
    QList<Column> columns; // in the target's order
    QString key;           // the primary key's columns, to read in their order
    QStringList names() const {
        QStringList out;
        for (const Column& c : columns)
            out << c.name;
        return out;
    }
};

// The figures the proof compares.
struct Sum {
    QString label;
    QString table;
    QString column;
    enum Kind { Hundredths, Fen, Whole } kind; // a REAL summed in hundredths, INTEGER fen, a count
};

// The order here is the order of the figures and of their labels: figures() and figureLabels()
// both walk this list after the row counts, and copyDatabase() pairs them by index.
const QList<Sum>& sums() {
    static const QList<Sum> all{
        {u"会员现有积分合计"_s, u"hy"_s, u"jf"_s, Sum::Hundredths},
        {u"积分历史合计"_s, u"lsjl"_s, u"zjjf"_s, Sum::Hundredths},
        {u"储值本金余额合计（元）"_s, u"czye"_s, u"bj"_s, Sum::Fen},
        {u"储值赠送余额合计（元）"_s, u"czye"_s, u"zs"_s, Sum::Fen},
        {u"计次卡剩余次数合计"_s, u"jckmx"_s, u"sycs"_s, Sum::Whole},
        {u"礼品库存合计"_s, u"lp"_s, u"sl"_s, Sum::Hundredths},
    };
    return all;
}

// 12345 gives 123.45. The sign is set by itself because the division drops it for small amounts:
// -5 has whole 0 and part -5 and comes out as -0.05.
QString hundredthsText(qint64 value) {
    const qint64 whole = value / 100;
    const qint64 part = value % 100;
    const QString sign = value < 0 ? u"-"_s : QString();
    return sign + QString::number(std::abs(whole)) + u"."_s +
           QString::number(std::abs(part)).rightJustified(2, u'0');
}

// One end of the copy.
class End {
public:
    virtual ~End() = default;
    virtual QString where() const = 0;
    virtual QString error() const = 0;
    // The default for `values` counts for calls through End; the overrides declare none, so calls
    // inside ServerEnd pass {} themselves.
    virtual Fetched<QVariant> scalar(const QString& sql, const Values& values = {}) = 0;
    virtual Fetched<QStringList> tableNames() = 0;
    virtual Fetched<Table> table(const QString& name) = 0;
    virtual Fetched<qint64> version() = 0;
    // The counters' last values, by table (the file's sqlite_sequence, the server's
    // identity sequences); a counter never used is missing.
    virtual Fetched<QHash<QString, qint64>> counters() = 0;
    // A sum of whole numbers, as the text of the proof.
    virtual QString sumSql(const Sum& sum) const = 0;

    // Runs a statement that gives one whole number and returns it as text. Both ends go through
    // the same conversion, so equal numbers are equal strings.
    Fetched<QString> figure(const QString& sql) {
        const Fetched<QVariant> v = scalar(sql);
        if (!v)
            return Fetched<QString>::failure(v.message());
        return QString::number(v->toLongLong());
    }

    // The figures of the proof, in the order of `tables`.
    Fetched<QList<QString>> figures(const QStringList& tables, const std::function<void()>& tick) {
        // Position 0 is the version, then come the row counts, then one entry per sum.
        // copyDatabase() reads the row count of table i at i + 1 and figureLabels() builds its
        // labels in the same order, so a change of order here has to be made there too.
        QList<QString> out;
        const Fetched<qint64> v = version();
        if (!v)
            return Fetched<QList<QString>>::failure(v.message());
        out << QString::number(*v);
        for (const QString& t : tables) {
            if (tick)
                tick();
            const Fetched<QString> n = figure(u"SELECT count(*) FROM "_s + quoted(t));
            if (!n)
                return Fetched<QList<QString>>::failure(n.message());
            out << *n;
        }
        for (const Sum& s : sums()) {
            if (tick)
                tick();
            // A dash keeps the place of a sum whose table is not in the list, so the figures after
            // it stay at their index.
            if (!tables.contains(s.table)) {
                out << u"-"_s;
                continue;
            }
            const Fetched<QString> n = figure(sumSql(s));
            if (!n)
                return Fetched<QList<QString>>::failure(n.message());
            // Hundredths and Fen both arrive as whole hundredths and get two decimals; Whole is a
            // plain count.
            out << (s.kind == Sum::Whole ? *n : hundredthsText(n->toLongLong()));
        }
        return out;
    }
};

// One label for each entry of End::figures(): for two tables that is 1 + 2 + 6 = 9.
QList<QString> figureLabels(const QStringList& tables) {
    QList<QString> out{u"数据库版本"_s};
    for (const QString& t : tables)
        out << u"表 %1 行数"_s.arg(t);
    for (const Sum& s : sums())
        out << s.label;
    return out;
}

// What a table's declared type makes of a value on the file.
Column::Kind fileKind(const QString& declared) {
    // The test for INT comes first, as SQLite itself ranks it: BIGINT is Integer, and so is
    // FLOATING POINT, because of the INT in POINT. What matches nothing is Text, also a type such
    // as DECIMAL; row() then binds the text and leaves the conversion to the column's affinity.
    const QString t = declared.toUpper();
    if (t.contains(u"INT"_s))
        return Column::Integer;
    if (t.contains(u"REAL"_s) || t.contains(u"FLOA"_s) || t.contains(u"DOUB"_s))
        return Column::Real;
    return Column::Text;
}

// ---- the encrypted file ---------------------------------------------------------------------

class FileEnd final : public End {
public:
    explicit FileEnd(QString path) : path_(std::move(path)) {}
    // A statement still prepared here belongs to a copy that stopped midway. It is finalized while
    // db_ is still alive, as members are destroyed after this body. The file itself stays:
    // removing it takes discard().
    ~FileEnd() override {
        if (insert_ != nullptr)
            sqlite3_finalize(insert_);
    }

    QString where() const override { return u"文件 "_s + QDir::toNativeSeparators(path_); }
    QString error() const override { return db_.lastError(); }
    Database& db() { return db_; }

    Result openSource(const QByteArray& password) {
        // A missing file gets a message with its path before any attempt to open it.
        if (!QFileInfo(path_).isFile())
            return Result::failure(u"数据库文件不存在："_s + path_);
        if (const Result opened = db_.open(path_, password); !opened)
            return opened;
        // One read transaction: every table and every figure from the same moment.
        if (!db_.execute(u"BEGIN"_s) || !db_.scalar(u"SELECT count(*) FROM sqlite_master"_s))
            return Result::failure(u"无法读取源数据库："_s + db_.lastError());
        // BEGIN alone takes no snapshot in SQLite; it starts with the first read, which is the
        // count above. Nothing here ends the transaction, so it is still open for figures() and
        // read().
        return Result::success();
    }

    Fetched<QVariant> scalar(const QString& sql, const Values& values) override {
        return db_.scalar(sql, values);
    }

    Fetched<QStringList> tableNames() override {
        // The underscore is escaped because a bare one in LIKE stands for any character: without
        // that a table named sqlite1x would be left out as well.
        const std::optional<Rows> rows =
            db_.query(u"SELECT name FROM sqlite_master WHERE type='table' AND "
                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"_s);
        if (!rows)
            return Fetched<QStringList>::failure(db_.lastError());
        QStringList names;
        for (const Row& r : *rows)
            names << r.value(0).toString();
        return names;
    }

    Fetched<Table> table(const QString& name) override {
        const std::optional<Rows> rows = db_.query(u"PRAGMA table_info("_s + quoted(name) + u")"_s);
        if (!rows)
            return Fetched<Table>::failure(db_.lastError());
        Table t{name, {}, {}};
        // table_info lists the columns in table order and numbers those of the key from 1, with 0
        // for the others. The map sorts them by that number: for a key (b, a) on columns a, b it
        // holds 1 for b and 2 for a, so b comes first.
        QMap<qint64, QString> key;
        for (const Row& r : *rows) {
            t.columns.append({r.value(1).toString(), fileKind(r.value(2).toString())});
            if (r.value(5).toLongLong() > 0)
                key.insert(r.value(5).toLongLong(), quoted(r.value(1).toString()));
        }
        t.key = QStringList(key.values()).join(u',');
        return t;
    }

    Fetched<qint64> version() override {
        const Fetched<QVariant> v = db_.scalar(u"PRAGMA user_version"_s);
        if (!v)
            return Fetched<qint64>::failure(v.message());
        return v->toLongLong();
    }

    Fetched<QHash<QString, qint64>> counters() override {
        QHash<QString, qint64> out;
        const Fetched<QVariant> has =
            db_.scalar(u"SELECT count(*) FROM sqlite_master WHERE name='sqlite_sequence'"_s);
        if (!has)
            return Fetched<QHash<QString, qint64>>::failure(has.message());
        // SQLite makes sqlite_sequence only once a table with AUTOINCREMENT exists; without it
        // there are no counters and the empty result is no error.
        if (has->toLongLong() == 0)
            return out;
        const std::optional<Rows> rows = db_.query(u"SELECT name, seq FROM sqlite_sequence"_s);
        if (!rows)
            return Fetched<QHash<QString, qint64>>::failure(db_.lastError());
        for (const Row& r : *rows)
            out.insert(r.value(0).toString(), r.value(1).toLongLong());
        return out;
    }

    QString sumSql(const Sum& s) const override {
        // round() of the file: half away from zero, as the server's side computes it.
        const QString value = s.kind == Sum::Hundredths
                                  ? u"cast(round(%1*100) as integer)"_s.arg(quoted(s.column))
                                  : quoted(s.column);
        // sum() over no rows is null; coalesce() makes it 0, so an empty table gives the same
        // figure on both ends.
        return u"SELECT coalesce(sum(%1),0) FROM %2"_s.arg(value, quoted(s.table));
    }

    // Every row of `t` as lines of COPY's text format.
    bool read(const Table& t, const std::function<bool(const char*, qsizetype)>& onLine) {
        // The columns are named in the order of `t`, whatever order this file has them in, since
        // the target fills its fields by position. onLine may stop the reading by returning false;
        // readError_ is not set then, as the error is the writer's.
        const QByteArray sql =
            (u"SELECT "_s + quotedList(t.names()) + u" FROM "_s + quoted(t.name)).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_.handle(), sql.constData(), int(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            readError_ = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
            sqlite3_finalize(stmt);
            return false;
        }
        // Finalizes the statement on each way out below, also when onLine stops in the middle.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
        const int columns = sqlite3_column_count(stmt);
        QByteArray line;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            line.resize(0);
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    line += '\t';
                // The case is chosen by what the value is stored as, not by the declared type, as
                // one SQLite column may hold several kinds.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    line += "\\N";
                    break;
                case SQLITE_INTEGER:
                    appendNumber(line, qint64(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    appendNumber(line, sqlite3_column_double(stmt, c));
                    break;
                default: {
                    // Text and blobs alike are taken by their bytes and their length, so a zero
                    // byte inside does not cut the value short.
                    const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                    appendEscaped(line, text, sqlite3_column_bytes(stmt, c));
                }
                }
            }
            line += '\n';
            if (!onLine(line.constData(), line.size()))
                return false;
        }
        // The loop also ends on an error; only SQLITE_DONE means that the last row was reached.
        if (rc != SQLITE_DONE) {
            readError_ = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
            return false;
        }
        return true;
    }
    const QString& readError() const { return readError_; }

    // ---- as the target ----

    // Makes the new file and readies it for the rows: nothing in it, its indexes dropped.
    Result create(const QByteArray& password) {
        // made_ is still false here, so the discard() that follows this failure leaves the
        // existing file alone.
        if (QFileInfo::exists(path_))
            return Result::failure(u"目标数据目录中已有数据库文件，不会覆盖："_s +
                                   QDir::toNativeSeparators(path_));
        if (const Result made = createDatabaseFile(path_, password); !made)
            return made;
        // From here on the file is this copy's own and discard() may delete it.
        made_ = true;
        if (const Result opened = db_.open(path_, password); !opened)
            return opened;
        // A file nobody else has open yet, removed again if the copy fails: written without
        // a journal and without waiting for the disk, and synced once at the end.
        if (!db_.execute(u"PRAGMA journal_mode = OFF"_s) ||
            !db_.execute(u"PRAGMA synchronous = OFF"_s) ||
            !db_.execute(u"PRAGMA cache_size = -262144"_s))
            return failure(u"无法写入新数据库"_s);
        // Indexes that SQLite makes for a constraint have no sql and cannot be dropped, so they
        // stay. The statements of the others are kept in indexes_, from which finish() builds them
        // again after the rows.
        const std::optional<Rows> indexes =
            db_.query(u"SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT "
                      "NULL ORDER BY name"_s);
        if (!indexes)
            return failure(u"无法写入新数据库"_s);
        Transaction tx(db_);
        // The switch goes first: without it the summary triggers stay quiet.
        if (!tx.ok() || !db_.execute(u"DELETE FROM "_s + kSummarySwitch))
            return failure(u"无法写入新数据库"_s);
        const Fetched<QStringList> names = tableNames();
        if (!names)
            return failure(u"无法写入新数据库"_s);
        // Clears the first rows a new database comes with, since the source brings its own.
        // kSummarySwitch is empty already and passes through here a second time without effect.
        for (const QString& t : *names)
            if (!plainName(t) || !db_.execute(u"DELETE FROM "_s + quoted(t)))
                return failure(u"无法写入新数据库"_s);
        // The counters continue from the source's, not from the first rows'.
        if (!db_.execute(u"DELETE FROM sqlite_sequence"_s))
            return failure(u"无法写入新数据库"_s);
        for (const Row& index : *indexes) {
            if (!plainName(index.value(0).toString()) ||
                !db_.execute(u"DROP INDEX "_s + quoted(index.value(0).toString())))
                return failure(u"无法写入新数据库"_s);
            indexes_ << index.value(1).toString();
        }
        if (!tx.commit())
            return failure(u"无法写入新数据库"_s);
        return Result::success();
    }

    // Prepares one insert for the whole table and opens the first batch. A successful call needs
    // its endTable(), which finalizes insert_ and commits; a copy that stops in between is cleared
    // away by discard().
    bool startTable(const Table& t) {
        table_ = t;
        QStringList marks;
        for (qsizetype i = 0; i < t.columns.size(); ++i)
            marks << u"?"_s;
        const QByteArray sql = (u"INSERT INTO "_s + quoted(t.name) + u"("_s +
                                quotedList(t.names()) + u") VALUES("_s + marks.join(u',') + u")"_s)
                                   .toUtf8();
        if (sqlite3_prepare_v2(db_.handle(), sql.constData(), int(sql.size()), &insert_, nullptr) !=
            SQLITE_OK)
            return writeFailed();
        written_ = 0;
        return begin();
    }

    // Binds one COPY line to the prepared insert, field n to parameter n + 1, and runs it. The
    // fields must come in the order of table_.columns. When a batch is full it is committed and
    // the next one begun, so a transaction is open whenever this returns true.
    bool row(const char* line, qsizetype size) {
        splitLine(line, size, fields_);
        if (fields_.count != table_.columns.size()) {
            writeError_ =
                u"a row of %1 columns for %2"_s.arg(fields_.count).arg(table_.columns.size());
            return false;
        }
        for (int c = 0; c < fields_.count; ++c) {
            const QByteArray& text = fields_.text[size_t(c)];
            int rc = SQLITE_OK;
            bool bound = false;
            if (fields_.null[size_t(c)]) {
                rc = sqlite3_bind_null(insert_, c + 1);
                bound = true;
            } else if (table_.columns.at(c).kind == Column::Integer) {
                qint64 v = 0;
                const auto [end, ec] = std::from_chars(text.cbegin(), text.cend(), v);
                // The number must use up the whole field. For 12.5 in an Integer column
                // from_chars() stops at the point with 12, so nothing is bound here and the full
                // text 12.5 is bound below instead of a cut-off 12.
                if (ec == std::errc() && end == text.cend()) {
                    rc = sqlite3_bind_int64(insert_, c + 1, v);
                    bound = true;
                }
            } else if (table_.columns.at(c).kind == Column::Real) {
                double v = 0;
                const auto [end, ec] = std::from_chars(text.cbegin(), text.cend(), v);
                if (ec == std::errc() && end == text.cend()) {
                    rc = sqlite3_bind_double(insert_, c + 1, v);
                    bound = true;
                }
            }
            // SQLITE_STATIC makes no copy: the bytes stay in fields_, which is not touched again
            // until the next line, after the step.
            if (!bound)
                rc = sqlite3_bind_text(insert_, c + 1, text.constData(), int(text.size()),
                                       SQLITE_STATIC);
            if (rc != SQLITE_OK)
                return writeFailed();
        }
        const int rc = sqlite3_step(insert_);
        // Reset before the result is looked at, so the insert is ready for the next line. After a
        // failed step sqlite3_reset() reports the same error again, so writeFailed() still finds
        // its message.
        sqlite3_reset(insert_);
        if (rc != SQLITE_DONE)
            return writeFailed();
        if (++written_ % kRowsPerCommit == 0)
            return commit() && begin();
        return true;
    }

    bool endTable() {
        sqlite3_finalize(insert_);
        // Null again, so that neither discard() nor the destructor finalizes it twice.
        insert_ = nullptr;
        return commit();
    }

    // The indexes again, the counters, the version; then the file is synced and back to the
    // program's journal.
    bool finish(const QHash<QString, qint64>& counters, qint64 version,
                const std::function<void()>& tick) {
        // The commit below then waits for the disk, for every page written before it.
        if (!db_.execute(u"PRAGMA synchronous = FULL"_s))
            return false;
        Transaction tx(db_);
        if (!tx.ok())
            return false;
        {
            // Lives only for the index builds; the closing brace ends it before the counters.
            EngineTicks ticking(db_, tick);
            for (const QString& sql : std::as_const(indexes_))
                if (!db_.execute(sql))
                    return false;
        }
        // Raises a counter but does not lower it, so ids of deleted rows are not given out again:
        // with rows up to id 850 and a source counter of 900 the inserts left 850 and the update
        // sets 900. A null seq means the table has no entry here yet, as when it got no rows.
        for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
            const Fetched<QVariant> seq =
                db_.scalar(u"SELECT seq FROM sqlite_sequence WHERE name=?"_s, {it.key()});
            if (!seq)
                return false;
            if (seq->isNull()) {
                if (!db_.execute(u"INSERT INTO sqlite_sequence(name, seq) VALUES(?, ?)"_s,
                                 {it.key(), it.value()}))
                    return false;
            } else if (seq->toLongLong() < it.value() &&
                       !db_.execute(u"UPDATE sqlite_sequence SET seq=? WHERE name=?"_s,
                                    {it.value(), it.key()})) {
                return false;
            }
        }
        // The order matters: user_version goes in with the commit, and only then can the journal
        // mode change, as SQLite does not switch to WAL inside a transaction. A failed step keeps
        // the later ones from running.
        return db_.execute(u"PRAGMA user_version = %1"_s.arg(version)) && tx.commit() &&
               db_.scalar(u"PRAGMA journal_mode = WAL"_s).ok();
    }

    // Removes the file this copy made.
    void discard() {
        // The statement goes before the connection, which SQLite does not fully close while one is
        // still prepared. The connection goes before the files, which Windows may refuse to delete
        // while they are open.
        if (insert_ != nullptr)
            sqlite3_finalize(insert_);
        insert_ = nullptr;
        db_.close();
        // Without made_ the file is not this copy's, for example one that create() found already
        // there.
        if (!made_)
            return;
        // The file itself and what SQLite may leave beside it: the write-ahead log, its shared
        // memory and the rollback journal.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString name = path_ + QLatin1String(suffix);
            if (QFileInfo(name).isFile())
                QFile::remove(name);
        }
        made_ = false;
    }
    bool made() const { return made_; }
    // A message kept by row() or writeFailed() wins over the connection's last error, which may
    // belong to a later statement.
    QString writeError() const { return writeError_.isEmpty() ? db_.lastError() : writeError_; }

private:
    Result failure(const QString& what) {
        return Result::failure(what + u"："_s + db_.lastError());
    }
    // Returns false so that a caller can end with it. The message is taken at once, before another
    // call on the connection replaces it.
    bool writeFailed() {
        writeError_ = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
        return false;
    }
    bool begin() { return db_.execute(u"BEGIN"_s) || writeFailed(); }
    bool commit() { return db_.execute(u"COMMIT"_s) || writeFailed(); }

    QString path_;
    Database db_;
    bool made_ = false;
    QStringList indexes_;
    Table table_;
    sqlite3_stmt* insert_ = nullptr;
    Fields fields_;
    qint64 written_ = 0;
    QString readError_;
    QString writeError_;
};

// ---- the server ---------------------------------------------------------------------------

class ServerEnd final : public End {
public:
    // Only stores the address and the password; openSource() or prepare() connects, depending on
    // which end of the copy this is.
    ServerEnd(ServerAddress address, QByteArray password)
        : address_(std::move(address)), password_(std::move(password)) {}

    QString where() const override { return address_.display(); }
    QString error() const override { return conn_.lastError(); }
    ServerConnection& connection() { return conn_; }

    Result openSource() {
        if (const Result opened = conn_.open(address_, password_); !opened)
            return opened;
        const Fetched<bool> made = schemaMade();
        if (!made)
            return Result::failure(u"无法读取源数据库："_s + made.message());
        if (!*made)
            return Result::failure(u"数据库服务器上还没有会员积分的数据库（%1）。"_s.arg(where()));
        // One snapshot: every table and every figure from the same moment, whatever the
        // counters write meanwhile.
        if (!run(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s))
            return Result::failure(u"无法读取源数据库："_s + conn_.lastError());
        // PostgreSQL takes the snapshot at the first query after BEGIN, not at BEGIN itself.
        // figures() and read() share it, as nothing between them ends the transaction.
        return Result::success();
    }

    bool run(const QString& sql, const Values& values = {}, Rows* rows = nullptr) {
        return conn_.run(sql, values, rows);
    }

    Fetched<QVariant> scalar(const QString& sql, const Values& values) override {
        Rows rows;
        if (!conn_.run(sql, values, &rows))
            return Fetched<QVariant>::failure(conn_.lastError());
        // No row is not a failure: the caller gets a null value, which toLongLong() reads as 0.
        if (rows.isEmpty() || rows.first().isEmpty())
            return QVariant();
        return rows.first().first();
    }

    // The version table stands for the whole schema: if it is there, the tables are taken as made.
    // current_schema() keeps a table of the same name in another schema from counting.
    Fetched<bool> schemaMade() {
        const Fetched<QVariant> n =
            scalar(u"SELECT count(*) FROM pg_tables WHERE schemaname=current_schema() AND "
                   "tablename=$1"_s,
                   {QString::fromLatin1(kServerVersionTable)});
        if (!n)
            return Fetched<bool>::failure(n.message());
        return n->toLongLong() > 0;
    }

    Fetched<QStringList> tableNames() override {
        Rows rows;
        if (!run(u"SELECT tablename::text FROM pg_tables WHERE schemaname=current_schema() AND "
                 "tablename<>$1 ORDER BY tablename"_s,
                 {QString::fromLatin1(kServerVersionTable)}, &rows))
            return Fetched<QStringList>::failure(conn_.lastError());
        QStringList names;
        for (const Row& r : std::as_const(rows))
            names << r.value(0).toString();
        return names;
    }

    Fetched<Table> table(const QString& name) override {
        Rows rows;
        if (!run(u"SELECT column_name::text, data_type::text FROM information_schema.columns "
                 "WHERE table_schema=current_schema() AND table_name=$1 ORDER BY "
                 "ordinal_position"_s,
                 {name}, &rows))
            return Fetched<Table>::failure(conn_.lastError());
        Table t{name, {}, {}};
        for (const Row& r : std::as_const(rows)) {
            const QString type = r.value(1).toString();
            t.columns.append({r.value(0).toString(),
                              type == u"bigint"_s || type == u"integer"_s ? Column::Integer
                              : type == u"double precision"_s             ? Column::Real
                                                                          : Column::Text});
        }
        Rows key;
        // indkey holds the column numbers in key order, but the join returns them in no set order,
        // so array_position() sorts them: for indkey 3 1 column 3 comes first. The quoted name
        // keeps its case through the cast to regclass.
        if (!run(u"SELECT a.attname::text FROM pg_index i JOIN pg_attribute a ON "
                 "a.attrelid=i.indrelid AND a.attnum=ANY(i.indkey) WHERE i.indisprimary AND "
                 "i.indrelid=$1::regclass ORDER BY array_position(i.indkey, a.attnum)"_s,
                 {quoted(name)}, &key))
            return Fetched<Table>::failure(conn_.lastError());
        QStringList keyColumns;
        for (const Row& r : std::as_const(key))
            keyColumns << quoted(r.value(0).toString());
        t.key = keyColumns.join(u',');
        return t;
    }

    Fetched<qint64> version() override {
        const Fetched<QVariant> v =
            scalar(u"SELECT bb FROM %1 WHERE id=1"_s.arg(QLatin1String(kServerVersionTable)), {});
        if (!v)
            return Fetched<qint64>::failure(v.message());
        return v->toLongLong();
    }

    Fetched<QHash<QString, qint64>> counters() override {
        QHash<QString, qint64> out;
        Rows rows;
        if (!run(u"SELECT table_name::text FROM information_schema.columns WHERE "
                 "is_identity='YES' AND column_name='id' AND table_schema=current_schema()"_s,
                 {}, &rows))
            return Fetched<QHash<QString, qint64>>::failure(conn_.lastError());
        for (const Row& r : std::as_const(rows)) {
            // pg_get_serial_sequence() reads its first argument as an identifier and folds it to
            // lower case unless it is quoted, hence quoted() around a bound value.
            const Fetched<QVariant> last =
                scalar(u"SELECT pg_sequence_last_value(pg_get_serial_sequence($1,'id'))"_s,
                       {quoted(r.value(0).toString())});
            if (!last)
                return Fetched<QHash<QString, qint64>>::failure(last.message());
            // The last value is null for a sequence never used. Such a table is left out: a server
            // target then falls back to counters.value(t, 0), and a file target does not touch its
            // counter.
            if (!last->isNull())
                out.insert(r.value(0).toString(), last->toLongLong());
        }
        return out;
    }

    QString sumSql(const Sum& s) const override {
        // Half away from zero, to the bit as the file's round() does it.
        const QString hundredths = u"(%1*100)"_s.arg(quoted(s.column));
        // For 0.125 the hundredths are 12.5 and trunc(13.0) gives 13; for -0.125 abs() works on
        // 12.5 again and sign() makes it -13. PostgreSQL's own round() of a double goes to the
        // even neighbour, here 12, and the figures of a true copy would differ from the file's.
        const QString value = s.kind == Sum::Hundredths
                                  ? u"(sign(%1)*trunc(abs(%1)+0.5))::bigint"_s.arg(hundredths)
                                  : quoted(s.column);
        // sum() of a bigint is numeric in PostgreSQL; the cast brings it back to the whole number
        // that figure() reads.
        return u"SELECT coalesce(sum(%1),0)::bigint FROM %2"_s.arg(value, quoted(s.table));
    }

    // The server writes the text format itself, so its lines go to onLine as they come. With a
    // primary key the rows arrive in its order, which lets a file target append to its tables
    // instead of inserting in the middle; without one the order is whatever the server gives.
    bool read(const Table& t, const std::function<bool(const char*, qsizetype)>& onLine) {
        const QString order = t.key.isEmpty() ? QString() : u" ORDER BY "_s + t.key;
        return conn_.copyOut(u"COPY (SELECT "_s + quotedList(t.names()) + u" FROM "_s +
                                 quoted(t.name) + order + u") TO STDOUT"_s,
                             onLine);
    }

    // ---- as the target ----

    // Connects, makes the tables when the database has none, and begins the one transaction
    // of the copy: no rows, no triggers, no indexes but the keys.
    Result prepare(const std::function<void()>& tick) {
        if (const Result opened = conn_.open(address_, password_); !opened)
            return Result::failure(opened.message() +
                                   u"\n目标数据库须已在服务器上建好（例如 createdb）。"_s);
        const Fetched<bool> made = schemaMade();
        if (!made)
            return Result::failure(u"无法读取目标数据库："_s + made.message());
        // Runs before BEGIN, so a rollback of the copy does not take these tables away again.
        // After a failure the target may be left with a new schema, which the checks below accept
        // on a second try.
        if (!*made) {
            if (const Result created = createServerDatabase(address_, password_); !created)
                return created;
        }
        // Comes once the tables are sure to exist; finish() and runProgramStatement() work from
        // conn_.counterTables().
        if (!conn_.loadCounterTables())
            return failure(u"无法读取目标数据库"_s);
        // The program's writers wait for the copy to end.
        if (!run(u"BEGIN"_s) || !run(u"SELECT pg_advisory_xact_lock($1)"_s, {kServerWriteLock}))
            return failure(u"无法写入目标数据库"_s);
        // The lock is held already and lasts until the transaction ends, so writers that take the
        // same lock cannot add rows between the checks below and the truncate.
        const Fetched<QStringList> names = tableNames();
        if (!names)
            return failure(u"无法读取目标数据库"_s);
        // The whole list is checked before anything is changed, and each name before it goes into
        // a statement.
        for (const QString& t : *names) {
            if (!plainName(t))
                return Result::failure(u"目标数据库中有不认识的表："_s + t);
            if (firstRowTables().contains(t))
                continue;
            // LIMIT 2 stops the count at two rows, enough to tell none, one and more apart without
            // scanning a big table. One row is allowed in czygl and none in the other tables
            // checked: a single row in hy gives 1 > 0 and the copy is refused.
            const Fetched<QVariant> n =
                scalar(u"SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT 2) s"_s.arg(quoted(t)), {});
            if (!n)
                return failure(u"无法读取目标数据库"_s);
            if (n->toLongLong() > (t == kOperators ? 1 : 0))
                return Result::failure(
                    u"目标数据库（%1）中已有数据（表 %2），不会覆盖。请换一个空的数据库。"_s.arg(
                        where(), t));
        }
        // SET LOCAL ends with the transaction, so the connection is back at its former setting
        // after the commit. The memory serves the index builds of finish().
        if (!run(u"SET LOCAL maintenance_work_mem = '512MB'"_s))
            return failure(u"无法写入目标数据库"_s);
        // USER leaves the internal triggers behind foreign keys alone. finish() enables the
        // triggers of the same tables again; a rollback does so too, as schema changes are part of
        // the transaction in PostgreSQL.
        for (const QString& t : *names)
            if (!run(u"ALTER TABLE %1 DISABLE TRIGGER USER"_s.arg(quoted(t))))
                return failure(u"无法写入目标数据库"_s);
        // One statement for all the tables, as PostgreSQL refuses to truncate a table by itself
        // while another refers to it by a foreign key. The version table is not in the list and
        // keeps its row, which finish() updates.
        if (!run(u"TRUNCATE "_s + quotedList(*names)))
            return failure(u"无法写入目标数据库"_s);
        // Indexes behind no constraint are built again after the rows, in one pass each.
        Rows indexes;
        if (!run(u"SELECT c.relname::text, pg_get_indexdef(i.indexrelid) FROM pg_index i "
                 "JOIN pg_class c ON c.oid=i.indexrelid JOIN pg_class t ON t.oid=i.indrelid "
                 "WHERE t.relnamespace=current_schema()::regnamespace AND NOT EXISTS "
                 "(SELECT 1 FROM pg_constraint k WHERE k.conindid=i.indexrelid) ORDER BY 1"_s,
                 {}, &indexes))
            return failure(u"无法读取目标数据库"_s);
        for (const Row& r : std::as_const(indexes)) {
            if (tick)
                tick();
            if (!plainName(r.value(0).toString()) ||
                !run(u"DROP INDEX "_s + quoted(r.value(0).toString())))
                return failure(u"无法写入目标数据库"_s);
            // The definition was read while the index still existed; finish() runs it as it
            // stands.
            indexes_ << r.value(1).toString();
        }
        tables_ = *names;
        return Result::success();
    }

    bool startTable(const Table& t) {
        buffer_.resize(0);
        // Names the columns, so the server matches the fields to this list and not to the table's
        // own order.
        return conn_.beginCopyIn(u"COPY "_s + quoted(t.name) + u"("_s + quotedList(t.names()) +
                                 u") FROM STDIN"_s);
    }

    // Gathers lines until kCopyChunk bytes are reached and sends them in one piece; COPY does not
    // mind where a piece ends. The remainder goes out in endTable(). True may therefore mean only
    // that the line is buffered, and a row the server rejects can come to light much later.
    bool row(const char* line, qsizetype size) {
        buffer_.append(line, size);
        if (buffer_.size() < kCopyChunk)
            return true;
        const bool ok = conn_.putCopyData(buffer_.constData(), buffer_.size());
        buffer_.resize(0);
        return ok;
    }

    // Has to follow a started table also when reading or writing failed, because the connection
    // takes no other statement until the COPY ends. An error text makes the server throw the rows
    // away: with `keep` false nothing more is sent, the COPY ends with that text and the result is
    // false.
    bool endTable(bool keep) {
        const bool sent =
            !keep || buffer_.isEmpty() || conn_.putCopyData(buffer_.constData(), buffer_.size());
        buffer_.resize(0);
        return conn_.endCopyIn(keep && sent ? QString() : u"copy abandoned"_s) && keep && sent;
    }

    bool finish(const QHash<QString, qint64>& counters, qint64 version,
                const std::function<void()>& tick) {
        for (const QString& sql : std::as_const(indexes_))
            if (!conn_.runTicking(sql, tick))
                return false;
        for (const QString& t : conn_.counterTables()) {
            const Fetched<QVariant> top =
                scalar(u"SELECT coalesce(max(id),0) FROM %1"_s.arg(quoted(t)), {});
            if (!top)
                return false;
            // The larger of the highest id and the source's counter: 40 and 57 give setval(57,
            // true), and the next id is 58. An empty table without a counter has last = 0, which
            // lies below the sequence's minimum, so it becomes setval(1, false) and the next id is
            // 1.
            const qint64 last = std::max(top->toLongLong(), counters.value(t, 0));
            // A counter never used starts at 1.
            if (!run(u"SELECT setval(pg_get_serial_sequence($1,'id'), $2, $3)"_s,
                     {quoted(t), std::max<qint64>(last, 1), last > 0}))
                return false;
        }
        if (!run(u"UPDATE %1 SET bb=$1"_s.arg(QLatin1String(kServerVersionTable)), {version}))
            return false;
        // Still inside the copy's transaction, so no other session meets the copied rows with
        // their triggers off.
        for (const QString& t : std::as_const(tables_))
            if (!run(u"ALTER TABLE %1 ENABLE TRIGGER USER"_s.arg(quoted(t))))
                return false;
        return true;
    }

    // A statement of the program's dialect.
    bool runProgramStatement(const QString& sql) {
        // One statement of the program may become several on the server; they run in order and
        // stop at the first that fails. They belong to the copy's transaction, as commit() comes
        // later.
        for (const QString& statement : serverStatements(sql, conn_.counterTables()))
            if (!run(statement))
                return false;
        return true;
    }

    bool commit() { return run(u"COMMIT"_s); }
    // Sends nothing when no transaction is open. Its own failure is dropped, since the caller
    // already has an error or differing figures to report.
    void rollback() {
        if (conn_.inTransaction())
            (void)run(u"ROLLBACK"_s);
    }

    // The planner's statistics of the new rows.
    bool analyse(const std::function<void()>& tick) { return conn_.runTicking(u"ANALYZE"_s, tick); }

private:
    Result failure(const QString& what) {
        return Result::failure(what + u"（"_s + where() + u"）："_s + conn_.lastError());
    }

    ServerAddress address_;
    QByteArray password_;
    ServerConnection conn_;
    QStringList indexes_;
    QStringList tables_;
    QByteArray buffer_;
};

// The role's password of a server: the one written in Config.ini, or none for libpq's file.
QByteArray serverPassword(const platform::IniFile& config, const QByteArray& password) {
    return config.rawValue(u"db"_s, u"password"_s).has_value() ? password : QByteArray();
}

bool sameServer(const ServerAddress& a, const ServerAddress& b) {
    return a.host == b.host && a.port == b.port && a.database == b.database;
}

} // namespace

// The order is fixed: source snapshot and figures, target made ready, rows, indexes and counters,
// proof, commit. A failure comes back as a message. A copy that differs is undone as well but
// comes back as an outcome with its figures, so the caller has to ask proved() before taking the
// result for a copy.
Fetched<CopyOutcome> copyDatabase(const platform::DataHome& source,
                                  const QByteArray& sourcePassword,
                                  const platform::DataHome& target,
                                  const QByteArray& targetPassword, const CopyOptions& options) {
    using Failed = Fetched<CopyOutcome>;
    const auto report = [&options](CopyStage stage, qint64 done = 0, qint64 total = 0) {
        if (options.progress)
            options.progress(stage, done, total);
    };
    const platform::IniFile sourceConfig(source.configPath());
    const platform::IniFile targetConfig(target.configPath());
    const std::optional<ServerAddress> sourceServer = serverAddress(sourceConfig);
    const std::optional<ServerAddress> targetServer = serverAddress(targetConfig);
    // Two servers are compared by address, two files by absolute path; with one of each the
    // condition is false and the copy goes on.
    if (sourceServer && targetServer ? sameServer(*sourceServer, *targetServer)
                                     : !sourceServer && !targetServer &&
                                           QFileInfo(source.databasePath()).absoluteFilePath() ==
                                               QFileInfo(target.databasePath()).absoluteFilePath())
        return Failed::failure(u"源和目标是同一个数据库。"_s);

    // The source, read in one snapshot.
    std::unique_ptr<FileEnd> fileSource;
    std::unique_ptr<ServerEnd> serverSource;
    // Points at whichever of the two exists. What both kinds answer goes through this pointer;
    // read() is not part of End and is called on the concrete object.
    End* from = nullptr;
    if (sourceServer) {
        serverSource = std::make_unique<ServerEnd>(*sourceServer,
                                                   serverPassword(sourceConfig, sourcePassword));
        if (const Result opened = serverSource->openSource(); !opened)
            return Failed::failure(opened.message());
        from = serverSource.get();
    } else {
        fileSource = std::make_unique<FileEnd>(source.databasePath());
        if (const Result opened = fileSource->openSource(sourcePassword); !opened)
            return Failed::failure(opened.message());
        from = fileSource.get();
    }
    const auto readFailed = [&](const QString& message) {
        return Failed::failure(u"无法读取源数据库（%1）：%2"_s.arg(from->where(), message));
    };
    const Fetched<qint64> version = from->version();
    if (!version)
        return readFailed(version.message());
    // Tables and columns are matched by name and nothing is converted on the way, so the source
    // must already have this program's schema.
    if (*version != schemaVersion)
        return Failed::failure(
            u"源数据库的版本（%1）与本程序的（%2）不同。请先用本版本的会员积分管理系统打开它，"
            "升级后再复制。"_s.arg(*version)
                .arg(schemaVersion));
    const Fetched<QStringList> sourceTables = from->tableNames();
    if (!sourceTables)
        return readFailed(sourceTables.message());
    report(CopyStage::Counting);
    // Taken before the target is touched, so an unreadable source leaves the target as it was. The
    // row counts also give the total for the progress.
    const Fetched<QList<QString>> sourceFigures =
        from->figures(*sourceTables, [&] { report(CopyStage::Counting); });
    if (!sourceFigures)
        return readFailed(sourceFigures.message());
    const Fetched<QHash<QString, qint64>> counters = from->counters();
    if (!counters)
        return readFailed(counters.message());
    qint64 total = 0;
    // Index 0 is the version, so table i has its count at i + 1: figures of version, 300, 50 for
    // two tables give a total of 350.
    for (qsizetype i = 0; i < sourceTables->size(); ++i)
        total += sourceFigures->at(i + 1).toLongLong();

    // The target, made ready.
    std::unique_ptr<FileEnd> fileTarget;
    std::unique_ptr<ServerEnd> serverTarget;
    End* to = nullptr;
    if (targetServer) {
        serverTarget = std::make_unique<ServerEnd>(*targetServer,
                                                   serverPassword(targetConfig, targetPassword));
        if (const Result ready = serverTarget->prepare([&] { report(CopyStage::Indexing); });
            !ready) {
            serverTarget->rollback();
            return Failed::failure(ready.message());
        }
        to = serverTarget.get();
    } else {
        // Refused before FileEnd::create() runs, so no file has been made yet.
        if (targetPassword.isEmpty())
            return Failed::failure(emptyPasswordMessage());
        fileTarget = std::make_unique<FileEnd>(target.databasePath());
        if (const Result ready = fileTarget->create(targetPassword); !ready) {
            fileTarget->discard();
            return Failed::failure(ready.message());
        }
        to = fileTarget.get();
    }
    // Whatever fails from here on leaves no copy behind.
    const auto undo = [&] {
        // On a server the rollback takes the whole copy back. On the file, whose batches are
        // committed along the way, only deleting it does.
        if (serverTarget)
            serverTarget->rollback();
        if (fileTarget)
            fileTarget->discard();
    };
    // `why` is worked out by the caller before undo() runs, so it still holds the error of the
    // failed step and not one left by the rollback or by closing the file.
    const auto writeFailed = [&](const QString& what, const QString& why) {
        undo();
        return Failed::failure(u"%1（%2）：%3"_s.arg(what, to->where(), why));
    };

    const Fetched<QStringList> targetTables = to->tableNames();
    if (!targetTables)
        return writeFailed(u"无法读取目标数据库"_s, targetTables.message());
    // Compared as sets, since the two ends may sort names differently. A table on one side alone
    // stops the copy before the first row.
    if (QSet<QString>(targetTables->cbegin(), targetTables->cend()) !=
        QSet<QString>(sourceTables->cbegin(), sourceTables->cend()))
        return writeFailed(
            u"源与目标的表不同，不能复制"_s,
            u"源：%1；目标：%2"_s.arg(sourceTables->join(u','), targetTables->join(u',')));
    // The summary switch last: on the file its triggers stay quiet until then.
    QStringList order = *targetTables;
    order.removeAll(kSummarySwitch);
    if (targetTables->contains(kSummarySwitch))
        order << kSummarySwitch;

    CopyOutcome outcome;
    outcome.targetServer = targetServer.has_value();
    qint64 done = 0;
    for (const QString& name : std::as_const(order)) {
        if (!plainName(name))
            return writeFailed(u"目标数据库中有不认识的表"_s, name);
        const Fetched<Table> table = to->table(name);
        if (!table)
            return writeFailed(u"无法读取目标数据库"_s, table.message());
        const Fetched<Table> read = from->table(name);
        if (!read)
            return writeFailed(u"无法读取源数据库"_s, read.message());
        const QStringList columns = table->names();
        const QStringList sourceColumns = read->names();
        // Only the order of the columns may differ: with a, b in the source and b, a in the
        // target, both sides work with b, a.
        if (QSet<QString>(columns.cbegin(), columns.cend()) !=
                QSet<QString>(sourceColumns.cbegin(), sourceColumns.cend()) ||
            !std::all_of(columns.cbegin(), columns.cend(), plainName))
            return writeFailed(
                u"源与目标的表 %1 的列不同，不能复制"_s.arg(name),
                u"源：%1；目标：%2"_s.arg(sourceColumns.join(u','), columns.join(u',')));
        // Read in the target's column order; on the file in the order of the key.
        Table copy = *table;
        // The key is the source's: ServerEnd::read() sorts by it, while FileEnd::read() sends no
        // ORDER BY.
        copy.key = read->key;
        const bool started =
            fileTarget ? fileTarget->startTable(copy) : serverTarget->startTable(copy);
        if (!started)
            return writeFailed(u"无法写入表 "_s + name,
                               fileTarget ? fileTarget->writeError() : to->error());
        // Tells a failed write from a failed read: when row() fails, onLine stops read(), which
        // then returns false as well.
        bool writeOk = true;
        const auto onLine = [&](const char* line, qsizetype size) {
            writeOk = fileTarget ? fileTarget->row(line, size) : serverTarget->row(line, size);
            // `done` runs on over all the tables, so reports come at 8192, 16384 and so on,
            // whatever table is being read.
            if (++done % kReportEvery == 0)
                report(CopyStage::Copying, done, total);
            return writeOk;
        };
        const bool readOk =
            fileSource ? fileSource->read(copy, onLine) : serverSource->read(copy, onLine);
        // After a failure the file's endTable() is skipped, as undo() finalizes the insert and
        // deletes the file. The server's is called in either case, to end its COPY.
        const bool ended = fileTarget ? readOk && writeOk && fileTarget->endTable()
                                      : serverTarget->endTable(readOk && writeOk);
        // The write is asked first because its failure makes readOk false too. With readOk true
        // and `ended` false the error came at the final commit or at the end of the COPY. With
        // only the read failed, `ended` is false as well, and the read error below is the one to
        // show.
        if (!writeOk || (readOk && !ended))
            return writeFailed(u"无法写入表 "_s + name,
                               fileTarget ? fileTarget->writeError() : to->error());
        if (!readOk)
            return writeFailed(u"无法读取源数据库的表 "_s + name,
                               fileSource ? fileSource->readError() : from->error());
        ++outcome.tables;
    }
    outcome.rows = done;
    // Rows after the last multiple of kReportEvery have not been reported yet; this brings the
    // stage to its end, also when there were no rows at all.
    report(CopyStage::Copying, total, total);

    const auto indexing = [&] { report(CopyStage::Indexing); };
    const bool finished = fileTarget ? fileTarget->finish(*counters, *version, indexing)
                                     : serverTarget->finish(*counters, *version, indexing);
    if (!finished)
        return writeFailed(u"无法完成目标数据库"_s,
                           fileTarget ? fileTarget->writeError() : to->error());
    if (!options.beforeProof.isEmpty()) {
        // Runs with indexes and counters in place and before the target's figures are taken, so a
        // change it makes to a compared figure shows in the proof.
        const bool ran = fileTarget ? fileTarget->db().execute(options.beforeProof)
                                    : serverTarget->runProgramStatement(options.beforeProof);
        if (!ran)
            return writeFailed(u"无法写入目标数据库"_s, to->error());
    }

    // The proof: on a server still inside the copy's transaction, so that a copy that
    // differs is never committed.
    report(CopyStage::Proving);
    // Asked for with the source's table list, not the target's, so that both lists of figures have
    // the same order and can be paired by index.
    const Fetched<QList<QString>> targetFigures =
        to->figures(*sourceTables, [&] { report(CopyStage::Proving); });
    if (!targetFigures)
        return writeFailed(u"无法读取目标数据库"_s, targetFigures.message());
    const QList<QString> labels = figureLabels(*sourceTables);
    for (qsizetype i = 0; i < labels.size(); ++i)
        outcome.figures.append({labels.at(i), sourceFigures->value(i), targetFigures->value(i)});
    if (!outcome.proved()) {
        undo();
        return outcome;
    }
    // A file target needs nothing more, as finish() has committed it. On a server the copy becomes
    // visible to other sessions only with this commit.
    if (serverTarget) {
        if (!serverTarget->commit())
            return writeFailed(u"无法写入目标数据库"_s, to->error());
        report(CopyStage::Tidying);
        // Statistics only help the planner: the copy stands without them.
        (void)serverTarget->analyse([&] { report(CopyStage::Tidying); });
    }
    return outcome;
}

} // namespace store
