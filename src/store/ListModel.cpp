#include "store/ListModel.h"

#include "store/Text.h"

#include <QHash>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <climits>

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

} // namespace

struct ListModel::Private {
    const TableDef* table = nullptr;
    QString condition;
    Values values;
    QString callerOrder;
    QList<OrderTerm> baseOrder; // from the caller's order text
    QList<OrderTerm> order;     // in effect, id last
    QString sortedColumn;       // zdm of the header sort, empty for the caller's order
    Qt::SortOrder sortDirection = Qt::AscendingOrder;
    int shownCount = 0; // shown columns in a row after the id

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

    // Reads the page holding `row` unless it is cached; null when it cannot be read.
    const Row* rowAt(Database& db, const QString& key, const QList<ListColumn>& columns,
                     qint64 count, int row) const;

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

    // Reach the page from whichever known place is nearest: the start, the end (reading
    // the reverse order), or the boundary row of a page read before (seeking by its
    // order-term values). Jumping to the last row thus costs one page, not the whole list.
    const qint64 start = qint64(p) * ListModel::pageSize;
    const qint64 end = std::min(count, start + ListModel::pageSize);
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
    Page page;
    if (!db.forEach(sql, binds, [&page](const Row& r) { page.rows.append(r); }))
        return nullptr;
    if (reversed)
        std::reverse(page.rows.begin(), page.rows.end());
    if (!page.rows.isEmpty() && page.rows.size() == end - start)
        d->bounds.insert(p, {d->keyOf(page.rows.first()), d->keyOf(page.rows.last())});

    if (d->recent.size() >= ListModel::cachedPages)
        d->pages.remove(d->recent.takeFirst());
    d->recent.append(p);
    auto stored = d->pages.insert(p, std::move(page));
    return offsetInPage < stored->rows.size() ? &stored->rows.at(offsetInPage) : nullptr;
}

ListModel::ListModel(Database& db, QObject* parent)
    : QAbstractTableModel(parent), db_(db), d_(new Private) {}

ListModel::~ListModel() {
    delete d_;
}

qint64 ListModel::load(const QString& key, const QString& condition, const Values& values,
                       const QString& order) {
    beginResetModel();
    ++generation_;
    countPending_ = false;
    key_ = key;
    columns_.clear();
    count_ = 0;
    d_->clearPages();
    d_->condition = condition;
    d_->values = values;
    d_->callerOrder = order;
    d_->sortedColumn.clear();
    d_->sortDirection = Qt::AscendingOrder;
    d_->table = isListKey(key) ? table(key) : nullptr;
    qint64 result = -1;
    std::optional<QList<OrderTerm>> terms;
    if (d_->table != nullptr)
        terms = parseOrder(*d_->table, order);
    if (terms) {
        d_->baseOrder = *terms;
        d_->order = withIdLast(*terms);
        columns_ = shownListColumns(db_, key);
        d_->shownCount = int(columns_.size());
        if (columns_.isEmpty()) {
            result = 0; // a list without shown columns has no rows either
        } else {
            QVariant n;
            if (counting_ == Counting::AfterFirstScreen) {
                // Count no further than one row past the first page: a short list is then
                // complete, a longer one shows its first page and is counted afterwards.
                Values limited = values;
                limited << qint64(pageSize + 1);
                n = db_.scalar(QStringLiteral("select count(*) from (select 1 from ") + key +
                                   d_->where({}) + QStringLiteral(" limit ?)"),
                               limited);
                if (n.isValid() && n.toLongLong() > pageSize) {
                    n = qint64(pageSize);
                    countPending_ = true;
                }
            } else {
                n = db_.scalar(QStringLiteral("select count(*) from ") + key + d_->where({}),
                               values);
            }
            if (n.isValid()) {
                count_ = n.toLongLong();
                result = count_;
            } else {
                columns_.clear();
            }
        }
    }
    if (result < 0)
        d_->table = nullptr;
    endResetModel();
    if (countPending_) {
        const quint64 generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { finishCount(generation); });
    } else {
        emit rowCountKnown(count_);
    }
    return result;
}

void ListModel::finishCount(quint64 generation) {
    if (generation != generation_ || !countPending_)
        return; // a newer load has taken over
    countPending_ = false;
    const QVariant n =
        db_.scalar(QStringLiteral("select count(*) from ") + key_ + d_->where({}), d_->values);
    const qint64 total = n.isValid() ? n.toLongLong() : count_;
    if (total > count_) {
        beginInsertRows({}, int(count_), int(std::min<qint64>(total, INT_MAX) - 1));
        count_ = total;
        endInsertRows();
    }
    emit rowCountKnown(count_);
}

qint64 ListModel::reload() {
    const QString sorted = d_->sortedColumn;
    const Qt::SortOrder direction = d_->sortDirection;
    const qint64 n = load(key_, d_->condition, d_->values, d_->callerOrder);
    if (n > 0 && !sorted.isEmpty()) {
        for (int i = 0; i < columns_.size(); ++i) {
            if (columns_.at(i).column == sorted) {
                sort(i, direction);
                break;
            }
        }
    }
    return n;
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

void ListModel::sort(int column, Qt::SortOrder order) {
    if (d_->table == nullptr || column >= columns_.size())
        return;
    beginResetModel();
    d_->clearPages();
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
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(std::min<qint64>(count_, INT_MAX));
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

qint64 ListModel::idAt(int row) const {
    const Row* r = d_->rowAt(db_, key_, columns_, count_, row);
    return r != nullptr ? r->at(0).toLongLong() : -1;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    if (role != Qt::DisplayRole && role != IdRole && role != Qt::TextAlignmentRole)
        return {};
    const ListColumn& col = columns_.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return col.type == ColumnType::Number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                              : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    const Row* r = d_->rowAt(db_, key_, columns_, count_, index.row());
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
    QStringList names;
    for (const OrderTerm& t : d_->order)
        names << t.column;
    Values binds = d_->values;
    binds << id;
    const auto found =
        db_.query(QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + key_ + d_->where(QStringLiteral("id = ?")),
                  binds);
    if (!found || found->isEmpty())
        return -1;
    Values countBinds = d_->values;
    const QString before = d_->afterPredicate(found->first(), true, false, countBinds);
    const QVariant n =
        db_.scalar(QStringLiteral("select count(*) from ") + key_ + d_->where(before), countBinds);
    return n.isValid() ? n.toLongLong() : -1;
}

} // namespace store
