#pragma once

#include "store/Database.h"
#include "store/Schema.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>

namespace store {

// One shown column of a settings-based list, as read from lbsz.
struct ListColumn {
    QString column; // zdm, checked against the table's known columns
    QString title;  // btm
    int width = 0;  // lk
    ColumnType type = ColumnType::Text;
};

// The list loader as a lazy table model: columns, titles and widths come from lbsz (shown
// rows by wz); rows are keyed by the table row's id; only the pages on screen are read;
// the row count is known at once; a sort runs ORDER BY in the database.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(Database& db, QObject* parent = nullptr);
    ~ListModel() override;

    // Loads list `key` (the name of its table) with the caller's condition (SQL text of
    // our own with `?` for every value, may be empty) and order (our own column names,
    // empty: id ascending). Returns the number of rows, or -1 when the list cannot be read.
    qint64 load(const QString& key, const QString& condition = {}, const Values& values = {},
                const QString& order = {});
    // Runs the last load again (after a chooser change or a save).
    qint64 reload();

    const QString& key() const { return key_; }
    const QList<ListColumn>& columns() const { return columns_; }
    qint64 idAt(int row) const; // the table row id of a list row, -1 when out of range
    qint64 totalRows() const { return count_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Private;
    Database& db_;
    QString key_;
    QList<ListColumn> columns_;
    qint64 count_ = 0;
    Private* d_;
};

} // namespace store
