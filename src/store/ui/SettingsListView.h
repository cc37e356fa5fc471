// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListModel.h"
#include "store/Result.h"

#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace store {

// A settings-based list: a table view over a lazy ListModel with the lbsz widths, header
// click sorting in the database, multi-row selection kept as ids, every failed read shown
// as a message, a pop-up menu with
// "选择显示列" and "保存列属性" (owners add their own actions to it), and a bottom bar
// for the owner's buttons and status text (hidden until used).
class SettingsListView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsListView(Database& db, QWidget* parent = nullptr);

    // Loads the list (see ListModel::load) and applies the stored widths. A list that
    // cannot be read shows its message through the prompt and stays empty.
    [[nodiscard]] Fetched<qint64> load(const ListQuery& query);
    // Loads again with the same query, keeping the selected rows that still exist.
    [[nodiscard]] Fetched<qint64> reload();

    ListModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    const QString& key() const { return model_->key(); }

    QList<qint64> selectedIds() const;
    int selectedCount() const;
    qint64 currentId() const; // -1 without a current row
    // Selects the rows of these ids that are in the list (the first becomes current).
    void selectIds(const QList<qint64>& ids);

    QMenu* contextMenu() const { return menu_; }
    QAction* chooseColumnsAction() const { return chooseAction_; }
    QAction* saveWidthsAction() const { return saveAction_; }

    // Adds a button to the bottom bar (e.g. the "EXCEL" button) and shows the bar.
    QPushButton* addButton(const QString& caption, const QString& objectName);
    void setStatusText(const QString& text);
    QLabel* statusLabel() const { return status_; }

    // Opens the column chooser for the key and reloads on OK; true on OK.
    bool chooseColumns();
    // Stores the current widths and shows the outcome.
    Result saveWidths();

signals:
    void rowCountChanged(qint64 rows);
    void rowActivated(qint64 id); // double click or Enter on a row

private:
    void applyStoredWidths();
    void headerClicked(int section);

    Database& db_;
    ListModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<qint64> pendingSelection_; // selection to restore once the row count is known
    QAction* chooseAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QWidget* bar_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace store
