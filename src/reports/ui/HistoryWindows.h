// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/History.h"
#include "store/Background.h"
#include "store/Session.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QStatusBar;

namespace store {
class SettingsListView;
}

namespace reports {

// The layout both history lists share: the day range, one exact-match text field, the
// settings-based list newest first and its totals in the status bar. The totals are counted
// once per load in the background, on a connection of their own, so that the list shows at
// once; their row count also completes the list. A newer load or closing the window stops
// a count still running.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    ~HistoryWindow() override;

    store::SettingsListView* list() const { return list_; }
    QStatusBar* statusBar() const { return status_; }
    // True while the totals of the last load are being counted.
    bool countingTotals() const { return countingTotals_; }
    // The count of the last load.
    const store::Job& totalsJob() const { return totalsJob_; }

protected:
    HistoryWindow(const store::Session& session, const QString& title, QSize size,
                  const QStringList& fields, const QString& sumCaption, QWidget* parent);

    // The query of the window's controls.
    virtual store::ListQuery queryOfControls(const HistoryFilter& filter) const = 0;
    virtual QString exportTitle() const = 0;

    // Loads a query; `only` is the "仅显示【…】" text of a one-member list, shown before the
    // totals.
    void load(const store::ListQuery& query, const QString& only = {});
    void search();
    void reload();
    // Adds a button before "EXCEL".
    void addButton(QPushButton* button);

    store::Session session_;

private:
    void exportList();
    void countTotals(const store::ListQuery& query);
    void showTotals(const store::Fetched<Totals>& totals);
    void completeList();

    QString sumCaption_;
    QString only_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QComboBox* field_;
    QLineEdit* text_;
    QHBoxLayout* buttons_;
    store::SettingsListView* list_;
    QStatusBar* status_;
    store::Job totalsJob_;
    bool countingTotals_ = false;
    std::optional<store::Fetched<Totals>> totals_; // of the current load, once counted
};

// "会员积分增减历史记录": the points history with its deletion.
class PointsHistoryWindow : public HistoryWindow {
    Q_OBJECT
public:
    PointsHistoryWindow(const store::Session& session, const std::optional<QString>& card,
                        QWidget* parent = nullptr);

private:
    store::ListQuery queryOfControls(const HistoryFilter& filter) const override;
    QString exportTitle() const override;
    void onlyCurrentMember();
    void showAll();
    void remove();
    void showGoods(qint64 id);

    PointsHistory history_;
};

// "会员消费记录": the goods lines of purchases and returns.
class ConsumptionRecordsWindow : public HistoryWindow {
    Q_OBJECT
public:
    ConsumptionRecordsWindow(const store::Session& session, const std::optional<QString>& card,
                             QWidget* parent = nullptr);
    // The goods lines of one transaction of the points history.
    ConsumptionRecordsWindow(const store::Session& session, const HistoryEntry& entry,
                             QWidget* parent = nullptr);

private:
    store::ListQuery queryOfControls(const HistoryFilter& filter) const override;
    QString exportTitle() const override;
};

// The text of a one-member list: "仅显示【" + name + "】".
QString onlyMemberText(const QString& name);

} // namespace reports
