#pragma once

#include "store/Database.h"
#include "store/ListSettings.h"
#include "store/Schema.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>

namespace store {

// The list loader as a lazy table model: columns, titles and widths come from lbsz (shown
// rows by wz); rows are keyed by the table row's id; only the pages on screen are read;
// the row count is known at once (or, for a view, right after the first screen); a sort
// runs ORDER BY in the database.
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
    enum class Counting { AtOnce, AfterFirstScreen };

    explicit ListModel(Database& db, QObject* parent = nullptr);
    ~ListModel() override;

    // Loads list `key` (the name of its table) with the caller's condition (SQL text of
    // our own with `?` for every value, may be empty) and order (our own column names,
    // each optionally followed by asc or desc, comma-separated; empty: id ascending).
    // Returns the number of rows, or -1 when the list cannot be read.
    qint64 load(const QString& key, const QString& condition = {}, const Values& values = {},
                const QString& order = {});
    // Runs the last load again (after a chooser change or a save). A header sort stays in
    // effect while its column is still shown.
    qint64 reload();

    const QString& key() const { return key_; }
    const QList<ListColumn>& columns() const { return columns_; }
    qint64 idAt(int row) const; // the table row id of a list row, -1 when out of range
    qint64 totalRows() const { return count_; }
    void setCounting(Counting counting) { counting_ = counting; }
    // True while a longer list waits for its row count (AfterFirstScreen).
    bool countPending() const { return countPending_; }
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
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The full number of rows of the current load, once known (also after a failed load: 0).
    void rowCountKnown(qint64 rows);

private:
    void finishCount(quint64 generation);

    struct Private;
    Database& db_;
    QString key_;
    QList<ListColumn> columns_;
    qint64 count_ = 0;
    Counting counting_ = Counting::AtOnce;
    bool countPending_ = false;
    quint64 generation_ = 0; // tells a late count which load it belongs to
    Private* d_;
};

} // namespace store
