// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ListModel.h"

#include "store/Text.h"

#include <QHash>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace store {

namespace {

// One term of the order in effect. The last term is always id, so every row has a distinct
// position and a page boundary can be found again by its (sort value, id).
struct OrderTerm {
    QString column;
    bool descending = false;
    bool nullable = false; // dates may be NULL, which sorts before every value
};

struct Page {
    Rows rows; // id, the shown columns, then the order terms' values
};

struct Bounds {
    Values first; // order-term values of the page's first row
    Values last;  // and of its last row
};

// Parses our own order text ("hyxm desc, id") into terms checked against the table.
std::optional<QList<OrderTerm>> parseOrder(const TableDef& def, const QString& text) {
    QList<OrderTerm> terms;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            return std::nullopt;
        const ColumnDef* col = def.column(words.at(0));
        if (col == nullptr)
            return std::nullopt;
        bool descending = false;
        if (words.size() == 2) {
            const QString dir = words.at(1).toLower();
            if (dir == QStringLiteral("desc"))
                descending = true;
            else if (dir != QStringLiteral("asc"))
                return std::nullopt;
        }
        terms.append({col->name, descending, col->type == ColumnType::Date});
    }
    return terms;
}

QList<OrderTerm> withIdLast(QList<OrderTerm> terms) {
    const auto isId = [](const OrderTerm& t) { return t.column == QStringLiteral("id"); };
    const auto id = std::find_if(terms.begin(), terms.end(), isId);
    if (id != terms.end()) {
        terms.erase(std::next(id), terms.end()); // nothing after a unique column matters
        return terms;
    }
    const bool descending = !terms.isEmpty() && terms.first().descending;
    terms.append({QStringLiteral("id"), descending, false});
    return terms;
}

// One sort value of a row, compared as ORDER BY compares values: NULL first, then numbers
// by value, then text by its UTF-8 bytes (BINARY). The first bytes of a text are kept in the
// key itself, where most comparisons end; all its bytes lie in a shared buffer. Keys are
// plain values, so a million of them sort quickly.
struct SortKey {
    static constexpr qsizetype headSize = 32;
    char head[headSize] = {};
    double number = 0;
    qsizetype offset = 0; // of all the bytes in the buffer
    qsizetype size = 0;
    quint8 kind = 0; // 0 NULL, 1 number, 2 text

    static SortKey of(const QVariant& v, std::vector<char>& buffer) {
        SortKey k;
        if (v.isNull())
            return k;
        const int type = v.typeId();
        if (type == QMetaType::LongLong || type == QMetaType::Double) {
            k.kind = 1;
            k.number = v.toDouble();
            return k;
        }
        // The bytes where the value holds them, without a copy.
        const QByteArray converted =
            type == QMetaType::QByteArray ? QByteArray() : v.toString().toUtf8();
        const QByteArray& bytes = type == QMetaType::QByteArray
                                      ? *static_cast<const QByteArray*>(v.constData())
                                      : converted;
        k.kind = 2;
        k.size = bytes.size();
        std::memcpy(k.head, bytes.constData(), size_t(std::min(k.size, headSize)));
        if (k.size > headSize) {
            k.offset = qsizetype(buffer.size());
            buffer.insert(buffer.end(), bytes.constBegin(), bytes.constEnd());
        }
        return k;
    }
};

int compareKeys(const SortKey& a, const SortKey& b, const std::vector<char>& buffer) {
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    if (a.kind == 0)
        return 0;
    const qsizetype common = std::min(a.size, b.size);
    int c = std::memcmp(a.head, b.head, size_t(std::min(common, SortKey::headSize)));
    if (c == 0 && common > SortKey::headSize)
        c = std::memcmp(buffer.data() + a.offset + SortKey::headSize,
                        buffer.data() + b.offset + SortKey::headSize,
                        size_t(common - SortKey::headSize));
    if (c != 0)
        return c;
    return a.size < b.size ? -1 : (b.size < a.size ? 1 : 0);
}

} // namespace

QString listReadFailedMessage() {
    return QStringLiteral("读取列表失败!请退出重试");
}

struct ListModel::Private {
    const TableDef* table = nullptr;
    QString condition;
    Values values;
    QList<OrderTerm> baseOrder; // from the query's order text
    QList<OrderTerm> order;     // in effect, id last
    QString sortedColumn;       // zdm of the header sort, empty for the caller's order
    Qt::SortOrder sortDirection = Qt::AscendingOrder;
    int shownCount = 0; // shown columns in a row after the id

    // Positioned: the ids in the order in effect, worked out once for an order no index
    // gives; a page reads its slice of them by id. Otherwise pages are found by their
    // sort values.
    bool positioned = false;
    QList<qint64> orderedIds;
    mutable std::vector<std::pair<qint64, qint64>> rowsById; // (id, row), made on demand

    mutable bool pageFailed = false;      // set by rowAt, taken by the model
    mutable bool failureReported = false; // one message per load or sort

    mutable QHash<int, Page> pages;
    mutable QList<int> recent; // page numbers, most recently used last
    mutable QMap<int, Bounds> bounds;

    void clearPages() {
        pages.clear();
        recent.clear();
        bounds.clear();
    }

    QString selectList(const QList<ListColumn>& columns) const {
        QStringList names{QStringLiteral("id")};
        for (const ListColumn& c : columns)
            names << c.column;
        for (const OrderTerm& t : order)
            names << t.column;
        return names.join(QStringLiteral(", "));
    }

    QString orderBy(bool reversed) const {
        QStringList parts;
        for (const OrderTerm& t : order)
            parts << t.column + ((t.descending != reversed) ? QStringLiteral(" DESC")
                                                            : QStringLiteral(" ASC"));
        return parts.join(QStringLiteral(", "));
    }

    // The rows strictly after (or, with `inclusive`, at or after) the row whose order-term
    // values are `key`, in the order in effect or its reverse. Appends the values to bind.
    QString afterPredicate(const Values& key, bool reversed, bool inclusive, Values& binds) const {
        QStringList alternatives;
        Values altBinds;
        for (int i = 0; i < order.size(); ++i) {
            QStringList parts;
            Values partBinds;
            for (int j = 0; j < i; ++j) {
                if (key.at(j).isNull()) {
                    parts << order.at(j).column + QStringLiteral(" IS NULL");
                } else {
                    parts << order.at(j).column + QStringLiteral(" = ?");
                    partBinds << key.at(j);
                }
            }
            const OrderTerm& t = order.at(i);
            const bool descending = t.descending != reversed;
            const bool last = i == order.size() - 1;
            const QVariant& v = key.at(i);
            if (v.isNull()) {
                if (descending)
                    continue; // NULL is the end of a descending order
                parts << t.column + QStringLiteral(" IS NOT NULL");
            } else {
                QString op = descending ? QStringLiteral(" <") : QStringLiteral(" >");
                if (last && inclusive)
                    op += QLatin1Char('=');
                QString cmp = t.column + op + QStringLiteral(" ?");
                if (descending && t.nullable)
                    cmp = QLatin1Char('(') + cmp + QStringLiteral(" OR ") + t.column +
                          QStringLiteral(" IS NULL)");
                parts << cmp;
                partBinds << v;
            }
            alternatives << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) +
                                QLatin1Char(')');
            altBinds << partBinds;
        }
        if (alternatives.isEmpty())
            return QStringLiteral("0");
        QString predicate =
            QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        // A plain bound on the first term lets the database start in its index there
        // instead of stepping over every row before it.
        const OrderTerm& first = order.first();
        if (order.size() > 1 && !first.nullable && !key.first().isNull()) {
            const bool descending = first.descending != reversed;
            binds << key.first();
            predicate = first.column +
                        (descending ? QStringLiteral(" <= ? AND ") : QStringLiteral(" >= ? AND ")) +
                        predicate;
        }
        binds << altBinds;
        return predicate;
    }

    QString where(const QString& extra) const {
        QStringList parts;
        if (!condition.trimmed().isEmpty())
            parts << QLatin1Char('(') + condition + QLatin1Char(')');
        if (!extra.isEmpty())
            parts << extra;
        return parts.isEmpty() ? QString()
                               : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
    }

    // Whether the table's indexes give the rows in the order in effect; a plan that sorts
    // would sort the whole table again for every page.
    std::optional<bool> needsSort(Database& db, const QString& key) const {
        // The server weighs a sort against an index by its costs and, on a small table,
        // sorts: told to avoid sorting, it plans one only when no index gives the order.
        if (db.isServer() && !db.execute(QStringLiteral("SET enable_sort = off")))
            return std::nullopt;
        const auto plan = db.query(QStringLiteral("explain query plan select id from ") + key +
                                       where({}) + QStringLiteral(" order by ") + orderBy(false),
                                   values);
        if (db.isServer() && !db.execute(QStringLiteral("RESET enable_sort")))
            return std::nullopt;
        if (!plan)
            return std::nullopt;
        for (const Row& step : *plan) {
            const QString detail = step.isEmpty() ? QString() : step.last().toString();
            // The server's plan names a sort node ("Sort", "Incremental Sort").
            if (db.isServer() && detail.contains(QStringLiteral("Sort Key")))
                return true;
            if (detail.contains(QStringLiteral("TEMP B-TREE")) &&
                detail.contains(QStringLiteral("ORDER BY")))
                return true;
        }
        return false;
    }

    // The ids of the query's rows in the order in effect. They are read with their sort
    // values and ordered here, which for a million rows takes about half the time of the
    // database's own sorter.
    std::optional<QList<qint64>> sortIds(Database& db, const QString& key,
                                         qint64 expectedRows) const {
        // The last term is always id, so every two rows differ.
        const qsizetype terms = order.size() - 1;
        struct Entry {
            SortKey first;
            qint64 id = 0;
            qint64 more = 0; // where the terms after the first start in `others`
        };

        std::vector<Entry> entries;
        std::vector<SortKey> others;
        std::vector<char> buffer; // the bytes of the longer texts
        entries.reserve(size_t(std::max<qint64>(expectedRows, 0)));
        QStringList names{QStringLiteral("id")};
        for (qsizetype t = 0; t < terms; ++t) {
            // Text as its bytes: compared as they are, without turning them into QString.
            const QString& name = order.at(t).column;
            const ColumnDef* def = table->column(name);
            const bool text =
                def != nullptr && (def->type == ColumnType::Text || def->type == ColumnType::Date ||
                                   def->type == ColumnType::Timestamp);
            names << (text ? QStringLiteral("cast(") + name + QStringLiteral(" as blob)") : name);
        }
        const bool read = db.forEach(QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                                         QStringLiteral(" from ") + key + where({}),
                                     values, [&](const Row& r) {
                                         Entry e;
                                         e.id = r.at(0).toLongLong();
                                         if (terms > 0)
                                             e.first = SortKey::of(r.at(1), buffer);
                                         e.more = qint64(others.size());
                                         for (qsizetype t = 1; t < terms; ++t)
                                             others.push_back(SortKey::of(r.at(1 + t), buffer));
                                         entries.push_back(std::move(e));
                                     });
        if (!read)
            return std::nullopt;
        const bool idDescending = order.last().descending;
        const auto before = [&](const Entry& a, const Entry& b) {
            for (qsizetype t = 0; t < terms; ++t) {
                const int c = t == 0 ? compareKeys(a.first, b.first, buffer)
                                     : compareKeys(others[size_t(a.more + t - 1)],
                                                   others[size_t(b.more + t - 1)], buffer);
                if (c != 0)
                    return order.at(t).descending ? c > 0 : c < 0;
            }
            return idDescending ? a.id > b.id : a.id < b.id;
        };
        // A long list is sorted in two halves at once, one on a helper thread that ends
        // before this returns, then merged, so that two cores share the work.
        if (entries.size() >= 100000) {
            const auto middle = entries.begin() + std::ptrdiff_t(entries.size() / 2);
            std::thread helper([&] { std::sort(entries.begin(), middle, before); });
            std::sort(middle, entries.end(), before);
            helper.join();
            std::inplace_merge(entries.begin(), middle, entries.end(), before);
        } else {
            std::sort(entries.begin(), entries.end(), before);
        }
        QList<qint64> ids;
        ids.reserve(qsizetype(entries.size()));
        for (const Entry& e : entries)
            ids << e.id;
        return ids;
    }

    // Reads the page holding `row` unless it is cached; null when it cannot be read.
    const Row* rowAt(Database& db, const QString& key, const QList<ListColumn>& columns,
                     qint64 count, int row) const;

    // Caches a page read, dropping the least recently used; the row at the offset or null.
    const Row* keep(int p, Page page, int offsetInPage) const;

    Values keyOf(const Row& row) const { return row.mid(1 + shownCount, order.size()); }
};

const Row* ListModel::Private::rowAt(Database& db, const QString& key,
                                     const QList<ListColumn>& columns, qint64 count,
                                     int row) const {
    const Private* d = this;
    if (d->table == nullptr || row < 0 || row >= count || columns.isEmpty())
        return nullptr;
    const int p = row / ListModel::pageSize;
    const int offsetInPage = row % ListModel::pageSize;
    auto cached = d->pages.constFind(p);
    if (cached != d->pages.constEnd()) {
        if (d->recent.last() != p) {
            d->recent.removeOne(p);
            d->recent.append(p);
        }
        return offsetInPage < cached->rows.size() ? &cached->rows.at(offsetInPage) : nullptr;
    }

    const qint64 start = qint64(p) * ListModel::pageSize;
    const qint64 end = std::min(count, start + ListModel::pageSize);
    Page page;
    const auto collect = [&page](const Row& r) { page.rows.append(r); };
    if (d->positioned) {
        // The slice of the ordered ids, read by id. A row deleted since the sort keeps its
        // place with empty cells until the next load.
        QStringList names{QStringLiteral("id")};
        for (const ListColumn& c : columns)
            names << c.column;
        Values ids;
        QStringList marks;
        for (qint64 r = start; r < end; ++r) {
            ids << d->orderedIds.at(r);
            marks << QStringLiteral("?");
        }
        QHash<qint64, Row> found;
        const QString sql = QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                            QStringLiteral(" from ") + key + QStringLiteral(" where id in (") +
                            marks.join(QLatin1Char(',')) + QLatin1Char(')');
        if (!db.forEach(sql, ids,
                        [&found](const Row& r) { found.insert(r.at(0).toLongLong(), r); })) {
            d->pageFailed = true;
            return nullptr;
        }
        for (const QVariant& id : std::as_const(ids)) {
            Row r = found.value(id.toLongLong());
            if (r.isEmpty()) {
                r.resize(1 + columns.size());
                r[0] = id;
            }
            page.rows.append(std::move(r));
        }
        return d->keep(p, std::move(page), offsetInPage);
    }

    // Reach the page from whichever known place is nearest: the start, the end (reading
    // the reverse order), or the boundary row of a page read before (seeking by its
    // order-term values). Jumping to the last row thus costs one page, not the whole list.
    bool reversed = false;
    const Values* seek = nullptr;
    bool inclusive = false;
    qint64 skip = start;
    if (count - end < skip) {
        reversed = true;
        skip = count - end;
    }
    auto above = d->bounds.lowerBound(p);
    if (above != d->bounds.end() && above.key() == p) {
        reversed = false;
        seek = &above->first;
        inclusive = true;
        skip = 0;
    } else {
        if (above != d->bounds.end()) {
            const qint64 s = qint64(above.key()) * ListModel::pageSize - end;
            if (s < skip) {
                reversed = true;
                seek = &above->first;
                skip = s;
            }
        }
        if (above != d->bounds.begin()) {
            auto below = std::prev(above);
            const qint64 s = start - qint64(below.key() + 1) * ListModel::pageSize;
            if (s < skip) {
                reversed = false;
                seek = &below->last;
                skip = s;
            }
        }
    }

    Values binds = d->values;
    const QString predicate =
        seek != nullptr ? d->afterPredicate(*seek, reversed, inclusive, binds) : QString();
    binds << qint64(end - start) << skip;
    const QString sql = QStringLiteral("select ") + d->selectList(columns) +
                        QStringLiteral(" from ") + key + d->where(predicate) +
                        QStringLiteral(" order by ") + d->orderBy(reversed) +
                        QStringLiteral(" limit ? offset ?");
    if (!db.forEach(sql, binds, collect)) {
        d->pageFailed = true;
        return nullptr;
    }
    if (reversed)
        std::reverse(page.rows.begin(), page.rows.end());
    if (!page.rows.isEmpty() && page.rows.size() == end - start)
        d->bounds.insert(p, {d->keyOf(page.rows.first()), d->keyOf(page.rows.last())});
    return d->keep(p, std::move(page), offsetInPage);
}

const Row* ListModel::Private::keep(int p, Page page, int offsetInPage) const {
    if (recent.size() >= ListModel::cachedPages)
        pages.remove(recent.takeFirst());
    recent.append(p);
    auto stored = pages.insert(p, std::move(page));
    return offsetInPage < stored->rows.size() ? &stored->rows.at(offsetInPage) : nullptr;
}

ListModel::ListModel(Database& db, QObject* parent)
    : QAbstractTableModel(parent), db_(db), d_(new Private) {}

ListModel::~ListModel() {
    delete d_;
}

Fetched<qint64> ListModel::load(const ListQuery& query) {
    return open(query, {}, Qt::AscendingOrder);
}

Fetched<qint64> ListModel::reload() {
    const ListQuery query = query_;
    const QString sorted = d_->sortedColumn;
    return open(query, sorted, d_->sortDirection);
}

Fetched<qint64> ListModel::open(const ListQuery& query, const QString& sortedColumn,
                                Qt::SortOrder direction) {
    beginResetModel();
    ++generation_;
    countPending_ = false;
    d_->failureReported = false;
    query_ = query;
    columns_.clear();
    count_ = 0;
    d_->clearPages();
    d_->condition = query.condition();
    d_->values = query.values();
    d_->sortedColumn.clear();
    d_->sortDirection = Qt::AscendingOrder;
    d_->table = isListKey(query.key()) ? listTable(query.key()) : nullptr;
    const Fetched<qint64> result = [&]() -> Fetched<qint64> {
        if (d_->table == nullptr)
            return Fetched<qint64>::failure(listReadFailedMessage());
        const std::optional<QList<OrderTerm>> terms = parseOrder(*d_->table, query.order());
        if (!terms)
            return Fetched<qint64>::failure(listReadFailedMessage());
        d_->baseOrder = *terms;
        d_->order = withIdLast(*terms);
        Fetched<QList<ListColumn>> shown = shownListColumns(db_, query.key());
        if (!shown)
            return Fetched<qint64>::failure(shown.message());
        columns_ = std::move(*shown);
        d_->shownCount = int(columns_.size());
        if (columns_.isEmpty())
            return qint64(0); // a list without shown columns has no rows either
        for (const ListColumn& c : std::as_const(columns_)) {
            if (!sortedColumn.isEmpty() && c.column == sortedColumn) {
                d_->sortedColumn = c.column;
                d_->sortDirection = direction;
                d_->order = withIdLast(
                    {{c.column, direction == Qt::DescendingOrder, c.type == ColumnType::Date}});
            }
        }
        return arrange(true);
    }();
    if (!result) {
        columns_.clear();
        count_ = 0;
        countPending_ = false;
        d_->table = nullptr;
        d_->positioned = false;
        d_->orderedIds.clear();
        d_->rowsById.clear();
    }
    endResetModel();
    if (countPending_ && counting_ == Counting::Supplied) {
        const quint64 generation = generation_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_ && countPending_)
                emit rowCountWanted();
        });
    } else if (countPending_) {
        const quint64 generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { finishCount(generation); });
    } else if (result) {
        emit rowCountKnown(count_);
    }
    return result;
}

// Chooses how pages are read for the order in effect and, with `count` or for an order of
// its own, sets the row count.
Fetched<qint64> ListModel::arrange(bool count) {
    const std::optional<bool> sorting = d_->needsSort(db_, query_.key());
    if (!sorting)
        return Fetched<qint64>::failure(listReadFailedMessage());
    if (*sorting) {
        std::optional<QList<qint64>> ids = d_->sortIds(db_, query_.key(), count_);
        if (!ids)
            return Fetched<qint64>::failure(listReadFailedMessage());
        d_->positioned = true;
        d_->orderedIds = std::move(*ids);
        d_->rowsById.clear();
        count_ = d_->orderedIds.size();
        countPending_ = false;
        return count_;
    }
    d_->positioned = false;
    d_->orderedIds.clear();
    d_->rowsById.clear();
    if (!count)
        return count_;
    return countRows();
}

Fetched<qint64> ListModel::countRows() {
    const QString key = query_.key();
    Fetched<QVariant> n = QVariant();
    if (counting_ != Counting::AtOnce) {
        // Count no further than one row past the first page: a short list is then complete,
        // a longer one shows its first page and is counted afterwards.
        Values limited = d_->values;
        limited << qint64(pageSize + 1);
        n = db_.scalar(QStringLiteral("select count(*) from (select 1 from ") + key +
                           d_->where({}) + QStringLiteral(" limit ?)"),
                       limited);
        if (n && n->toLongLong() > pageSize) {
            n = QVariant(qint64(pageSize));
            countPending_ = true;
        }
    } else {
        n = db_.scalar(QStringLiteral("select count(*) from ") + key + d_->where({}), d_->values);
    }
    if (!n)
        return Fetched<qint64>::failure(listReadFailedMessage());
    count_ = n->toLongLong();
    return count_;
}

void ListModel::finishCount(quint64 generation) {
    if (generation != generation_ || !countPending_)
        return; // a newer load or a sort has taken over
    const Fetched<QVariant> n = db_.scalar(
        QStringLiteral("select count(*) from ") + query_.key() + d_->where({}), d_->values);
    completeCount(n ? Fetched<qint64>(n->toLongLong())
                    : Fetched<qint64>::failure(listReadFailedMessage()));
}

void ListModel::supplyRowCount(const Fetched<qint64>& rows) {
    if (countPending_)
        completeCount(rows);
}

void ListModel::completeCount(const Fetched<qint64>& counted) {
    countPending_ = false;
    if (!counted) {
        reportFailure(counted.message()); // the first page stays on screen
        return;
    }
    const qint64 total = *counted;
    if (total > count_) {
        beginInsertRows({}, int(count_), int(std::min<qint64>(total, INT_MAX) - 1));
        count_ = total;
        endInsertRows();
    }
    emit rowCountKnown(count_);
}

int ListModel::sortColumn() const {
    for (int i = 0; i < columns_.size(); ++i)
        if (!d_->sortedColumn.isEmpty() && columns_.at(i).column == d_->sortedColumn)
            return i;
    return -1;
}

Qt::SortOrder ListModel::sortOrder() const {
    return d_->sortDirection;
}

Result ListModel::sortBy(int column, Qt::SortOrder order) {
    if (d_->table == nullptr || column >= columns_.size())
        return Result::success(); // nothing loaded to sort
    const QList<OrderTerm> previousOrder = d_->order;
    const QString previousColumn = d_->sortedColumn;
    const Qt::SortOrder previousDirection = d_->sortDirection;
    const bool previousPositioned = d_->positioned;
    const bool wasPending = countPending_;
    beginResetModel();
    d_->clearPages();
    d_->failureReported = false;
    if (column < 0) {
        d_->sortedColumn.clear();
        d_->sortDirection = Qt::AscendingOrder;
        d_->order = withIdLast(d_->baseOrder);
    } else {
        const ListColumn& c = columns_.at(column);
        d_->sortedColumn = c.column;
        d_->sortDirection = order;
        const bool descending = order == Qt::DescendingOrder;
        d_->order = withIdLast({{c.column, descending, c.type == ColumnType::Date}});
    }
    const Fetched<qint64> arranged = arrange(false);
    if (!arranged) {
        // The previous order's ids are still there, so the rows stay as they were; the
        // caller shows the message, and one failure is enough.
        d_->failureReported = true;
        d_->order = previousOrder;
        d_->sortedColumn = previousColumn;
        d_->sortDirection = previousDirection;
        d_->positioned = previousPositioned;
    }
    endResetModel();
    if (!arranged)
        return arranged.result();
    if (wasPending && !countPending_)
        emit rowCountKnown(count_); // the order table counted every row
    return Result::success();
}

void ListModel::sort(int column, Qt::SortOrder order) {
    const Result result = sortBy(column, order);
    if (!result)
        reportFailure(result.message());
}

int ListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(std::min<qint64>(count_, INT_MAX));
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

const Row* ListModel::rowAt(int row) const {
    const Row* r = d_->rowAt(db_, query_.key(), columns_, count_, row);
    if (d_->pageFailed) {
        d_->pageFailed = false;
        reportFailure(listReadFailedMessage());
    }
    return r;
}

void ListModel::reportFailure(const QString& message) const {
    if (d_->failureReported)
        return;
    d_->failureReported = true;
    // Pages are read while the view paints; the message waits for the event loop.
    auto* self = const_cast<ListModel*>(this);
    QTimer::singleShot(0, self, [self, message] { emit self->readFailed(message); });
}

qint64 ListModel::idAt(int row) const {
    const Row* r = rowAt(row);
    return r != nullptr ? r->at(0).toLongLong() : -1;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    if (role != Qt::DisplayRole && role != IdRole && role != Qt::TextAlignmentRole)
        return {};
    const ListColumn& col = columns_.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return col.type == ColumnType::Number || col.type == ColumnType::Fen ||
                       col.type == ColumnType::Count
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    const Row* r = rowAt(index.row());
    if (r == nullptr)
        return {};
    if (role == IdRole)
        return r->at(0).toLongLong();
    return cellText(r->at(1 + index.column()), col.type);
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_.at(section).title;
    if (role == WidthRole)
        return columns_.at(section).width;
    return {};
}

qint64 ListModel::rowOfId(qint64 id) const {
    if (d_->table == nullptr || columns_.isEmpty())
        return -1;
    if (d_->positioned) {
        auto& byId = d_->rowsById;
        if (byId.empty() && !d_->orderedIds.isEmpty()) {
            byId.reserve(size_t(d_->orderedIds.size()));
            for (qsizetype r = 0; r < d_->orderedIds.size(); ++r)
                byId.emplace_back(d_->orderedIds.at(r), r);
            std::sort(byId.begin(), byId.end());
        }
        const auto at =
            std::lower_bound(byId.begin(), byId.end(), std::pair<qint64, qint64>(id, 0));
        return at != byId.end() && at->first == id ? at->second : -1;
    }
    QStringList names;
    for (const OrderTerm& t : d_->order)
        names << t.column;
    Values binds = d_->values;
    binds << id;
    const auto found =
        db_.query(QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + query_.key() + d_->where(QStringLiteral("id = ?")),
                  binds);
    if (!found || found->isEmpty())
        return -1;
    Values countBinds = d_->values;
    const QString before = d_->afterPredicate(found->first(), true, false, countBinds);
    const Fetched<QVariant> n = db_.scalar(
        QStringLiteral("select count(*) from ") + query_.key() + d_->where(before), countBinds);
    return n ? n->toLongLong() : -1;
}

} // namespace store
