// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/SettingsListView.h"

#include "platform/Prompt.h"
#include "store/ui/ColumnChooser.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace store {

namespace {
// Selected rows are found again after a reload up to this many; each costs two reads.
constexpr int keptSelection = 500;
} // namespace

// Shows a database list in a table and carries selection and column widths over reloads and sorts.
// The selection travels as row ids, since row numbers change: selectedIds() takes it before the
// model is touched and selectIds() puts it back. After a reload whose count is still pending the
// ids wait in pendingSelection_ until rowCountKnown arrives. Sorting is done by the model, and the
// header only displays its order. The model, widgets and menu are owned through their Qt parents,
// while the database is a reference that must outlive the list.
SettingsListView::SettingsListView(Database& db, QWidget* parent)
    : QWidget(parent), db_(db), model_(new ListModel(db, this)) {
    // The view shows the first page at once; the full row count follows from the event loop.
    model_->setCounting(ListModel::Counting::AfterFirstScreen);
    connect(model_, &ListModel::rowCountKnown, this, [this](qint64 rows) {
        // std::exchange empties the member before selectIds() runs, so a selection is restored
        // once and not again at the next count. rowCountChanged follows afterwards, so its
        // receivers already see the restored rows.
        if (!pendingSelection_.isEmpty() && !model_->countPending())
            selectIds(std::exchange(pendingSelection_, {}));
        emit rowCountChanged(rows);
    });
    connect(model_, &ListModel::readFailed, this,
            [](const QString& message) { platform::say(message); });
    view_ = new QTableView(this);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->setWordWrap(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    QHeaderView* header = view_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    // Giving focus to the list gives it to the table, so arrow keys and Enter work at once.
    setFocusProxy(view_);

    menu_ = new QMenu(this);
    chooseAction_ = menu_->addAction(QStringLiteral("选择显示列"));
    saveAction_ = menu_->addAction(QStringLiteral("保存列属性"));
    connect(chooseAction_, &QAction::triggered, this, [this] { chooseColumns(); });
    connect(saveAction_, &QAction::triggered, this,
            [this] { static_cast<void>(saveWidths()); }); // shows its outcome
    // A scroll area reports this position relative to its viewport. Mapping it from view_ itself
    // would shift the menu by the height of the header.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu_->popup(view_->viewport()->mapToGlobal(pos)); });
    connect(header, &QHeaderView::sectionClicked, this, &SettingsListView::headerClicked);
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // A row whose id cannot be read gives a negative number and is not reported as activated.
        const qint64 id = model_->idAt(index.row());
        if (id >= 0)
            emit rowActivated(id);
    });

    bar_ = new QWidget(this);
    barLayout_ = new QHBoxLayout(bar_);
    barLayout_->setContentsMargins(0, 0, 0, 0);
    status_ = new QLabel(bar_);
    barLayout_->addWidget(status_, 1);
    bar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addWidget(bar_);
}

Fetched<qint64> SettingsListView::load(const ListQuery& query) {
    Fetched<qint64> n = model_->load(query);
    view_->horizontalHeader()->setSortIndicatorShown(false);
    applyStoredWidths();
    // Ids kept by an earlier reload belong to the previous list and must not be selected in this
    // one when its count arrives.
    pendingSelection_.clear();
    if (!n)
        platform::say(n.message());
    return n;
}

Fetched<qint64> SettingsListView::reload() {
    // Read before the model reloads, because afterwards the row numbers may mean other records.
    // The limit is all or nothing: 500 selected rows are kept, with 501 the selection is dropped.
    const QList<qint64> ids = selectedCount() <= keptSelection ? selectedIds() : QList<qint64>();
    Fetched<qint64> n = model_->reload();
    if (!n) {
        pendingSelection_.clear();
        view_->horizontalHeader()->setSortIndicatorShown(false);
        platform::say(n.message());
        return n;
    }
    // The model is asked which sorting holds after the reload; a negative column means none, and
    // the arrow is hidden.
    const int sorted = model_->sortColumn();
    view_->horizontalHeader()->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        view_->horizontalHeader()->setSortIndicator(sorted, model_->sortOrder());
    applyStoredWidths();
    // Rows past the first page exist only once the count has arrived.
    if (model_->countPending())
        pendingSelection_ = ids;
    else
        selectIds(ids);
    return n;
}

// Widths below 10 are raised to 10, so a column stored with width 0 still appears and can be
// dragged wider.
void SettingsListView::applyStoredWidths() {
    for (int i = 0; i < model_->columnCount(); ++i)
        view_->setColumnWidth(i, std::max(model_->columns().at(i).width, 10));
}

void SettingsListView::headerClicked(int section) {
    if (section < 0 || section >= model_->columnCount())
        return;
    Qt::SortOrder order = Qt::AscendingOrder;
    // The model's state decides, not the arrow. Clicks on column 2 give ascending, descending,
    // ascending; a click on column 3 after that starts with ascending again.
    if (model_->sortColumn() == section && model_->sortOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    const QList<qint64> ids = selectedCount() <= keptSelection ? selectedIds() : QList<qint64>();
    // The widths on screen, including ones dragged but not saved, are set again after either
    // outcome. applyStoredWidths() would bring back the model's widths instead.
    QList<int> widths;
    for (int i = 0; i < model_->columnCount(); ++i)
        widths << view_->columnWidth(i);
    const Result sorted = model_->sortBy(section, order);
    if (!sorted) {
        // The rows keep their previous order, and so does the header.
        for (int i = 0; i < widths.size(); ++i)
            view_->setColumnWidth(i, widths.at(i));
        selectIds(ids);
        platform::say(sorted.message());
        return;
    }
    for (int i = 0; i < widths.size(); ++i)
        view_->setColumnWidth(i, widths.at(i));
    QHeaderView* header = view_->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, order);
    selectIds(ids);
}

// Adds up the selected ranges without reading a row: rows 2 to 4 and row 8 give 3 + 1 = 4. That
// makes it cheap enough to test against keptSelection before ids are fetched.
int SettingsListView::selectedCount() const {
    int n = 0;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        n += range.height();
    return n;
}

QList<qint64> SettingsListView::selectedIds() const {
    QList<int> rows;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    // Ranges come in the order they were selected. Rows 5 to 6 picked before 1 to 2 become 1, 2,
    // 5, 6, so the ids follow the display.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<qint64> ids;
    for (int r : rows) {
        const qint64 id = model_->idAt(r);
        // Rows without a readable id are left out, so the result can be shorter than
        // selectedCount().
        if (id >= 0)
            ids << id;
    }
    return ids;
}

// Also negative when there is a current row but its id cannot be read, so callers must test the
// sign.
qint64 SettingsListView::currentId() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? model_->idAt(current.row()) : -1;
}

void SettingsListView::selectIds(const QList<qint64>& ids) {
    QItemSelectionModel* selection = view_->selectionModel();
    selection->clearSelection();
    if (model_->columnCount() == 0)
        return;
    QItemSelection rows;
    qint64 first = -1;
    for (qint64 id : ids) {
        const qint64 row = model_->rowOfId(id);
        // Skips ids no longer in the list, and rows beyond those the model currently reports, for
        // which it has no valid index.
        if (row < 0 || row >= model_->rowCount())
            continue;
        if (first < 0)
            first = row;
        rows.select(model_->index(int(row), 0), model_->index(int(row), model_->columnCount() - 1));
    }
    if (first >= 0) {
        // NoUpdate moves the current row without touching the selection. The rows are then
        // selected in one call, so selectionChanged is not sent row by row.
        selection->setCurrentIndex(model_->index(int(first), 0), QItemSelectionModel::NoUpdate);
        view_->scrollTo(model_->index(int(first), 0));
    }
    selection->select(rows, QItemSelectionModel::Select);
}

QPushButton* SettingsListView::addButton(const QString& caption, const QString& objectName) {
    auto* button = new QPushButton(caption, bar_);
    button->setObjectName(objectName);
    // Inserts before the status label, which stays last and takes the spare width: the first
    // button goes to position 0, the second to 1.
    barLayout_->insertWidget(barLayout_->count() - 1, button);
    bar_->show();
    return button;
}

void SettingsListView::setStatusText(const QString& text) {
    status_->setText(text);
    bar_->show();
}

bool SettingsListView::chooseColumns() {
    // The chooser works on the columns stored under a key, so a list without one has nothing to
    // choose.
    if (model_->key().isEmpty())
        return false;
    ColumnChooser chooser(db_, model_->key(), this);
    if (!chooser.ready() || chooser.exec() != QDialog::Accepted)
        return false;
    static_cast<void>(reload()); // a failure has been shown
    return true;
}

Result SettingsListView::saveWidths() {
    QList<ColumnWidth> widths;
    // Pairs the model's title with the width on screen, by the same column index; the stored
    // widths in the model may differ from what the user has dragged.
    for (int i = 0; i < model_->columnCount(); ++i)
        widths.append({model_->columns().at(i).title, view_->columnWidth(i)});
    const Result result = saveColumnWidths(db_, model_->key(), widths);
    platform::say(result.message());
    return result;
}

} // namespace store
