// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"
#include "store/ListQuery.h"
#include "store/ListSettings.h"
#include "store/Result.h"
#include "store/Schema.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>

namespace store {

// "读取列表失败!请退出重试": a list, a page of it or its row count could not be read.
QString listReadFailedMessage();

// The list loader as a lazy table model: columns, titles and widths come from lbsz (shown
// rows by wz); rows are keyed by the table row's id; only the pages on screen are read;
// the row count is known at once (or, for a view, right after the first screen); a sort
// runs ORDER BY in the database.
//
// An order an index of the table gives is paged by the last row's sort values (each page
// costs one page). Any other order is worked out once per load or sort: the ids are read
// with their sort values and kept in that order, and each page reads its slice by id.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole,        // data(): the table row's id (qint64)
        WidthRole = Qt::UserRole + 1, // headerData(): the column's width from lbsz (int)
    };
    static constexpr int pageSize = 200;   // rows read by one statement
    static constexpr int cachedPages = 24; // pages kept in memory, least recently used dropped

    // AtOnce: load() counts the rows before it returns. AfterFirstScreen: load() reads only
    // as far as the first page; a longer list shows that page at once and gets its full row
    // count from the event loop right after, so a million rows open as fast as a hundred.
    // Supplied: as AfterFirstScreen, but the full count comes from the owner, who counts it
    // anyway (with totals, in the background): rowCountWanted() asks, supplyRowCount()
    // answers.
    enum class Counting { AtOnce, AfterFirstScreen, Supplied };

    explicit ListModel(Database& db, QObject* parent = nullptr);
    ~ListModel() override;

    // Loads the list the query names. Returns the number of rows (AfterFirstScreen: no more
    // than one page until the full count arrives), or the message to show when the list
    // cannot be read; the model is then empty.
    [[nodiscard]] Fetched<qint64> load(const ListQuery& query);
    // Runs the last load again (after a chooser change or a save). A header sort stays in
    // effect while its column is still shown.
    [[nodiscard]] Fetched<qint64> reload();

    // Sorts by a shown column, ties by id in the same direction; column -1 returns to the
    // query's own order. When the new order cannot be worked out the rows keep their order
    // and the message comes back.
    [[nodiscard]] Result sortBy(int column, Qt::SortOrder order);

    const ListQuery& query() const { return query_; }
    const QString& key() const { return query_.key(); }
    const QList<ListColumn>& columns() const { return columns_; }
    qint64 idAt(int row) const; // the table row id of a list row, -1 when out of range
    qint64 totalRows() const { return count_; }
    void setCounting(Counting counting) { counting_ = counting; }
    // True while a longer list waits for its row count (AfterFirstScreen, Supplied).
    bool countPending() const { return countPending_; }
    // The full row count of the current load (Supplied). Ignored when no count is pending; a
    // failure leaves the first page on screen and is sent through readFailed.
    void supplyRowCount(const Fetched<qint64>& rows);
    // The list row of a table row id under the current condition and order, -1 if absent.
    qint64 rowOfId(qint64 id) const;

    // The header sort in effect: the column and its direction; -1 when the caller's order
    // applies.
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // sortBy(); a failure is sent through readFailed.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The full number of rows of the current load, once known. Not sent for a failed load.
    void rowCountKnown(qint64 rows);
    // A load is waiting for supplyRowCount() (Supplied). Sent from the event loop.
    void rowCountWanted();
    // A read after the load failed (a page, the full count): the message to show. Sent from
    // the event loop, at most once per load or sort.
    void readFailed(const QString& message);

private:
    Fetched<qint64> open(const ListQuery& query, const QString& sortedColumn,
                         Qt::SortOrder direction);
    Fetched<qint64> arrange(bool count);
    Fetched<qint64> countRows();
    void finishCount(quint64 generation);
    void completeCount(const Fetched<qint64>& total);
    const Row* rowAt(int row) const;
    void reportFailure(const QString& message) const;

    struct Private;
    Database& db_;
    ListQuery query_ = ListQuery::all({});
    QList<ListColumn> columns_;
    qint64 count_ = 0;
    Counting counting_ = Counting::AtOnce;
    bool countPending_ = false;
    quint64 generation_ = 0; // tells a late count which load it belongs to
    Private* d_;
};

} // namespace store
