#pragma once

#include "reports/History.h"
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
class QThread;

namespace store {
class SettingsListView;
}

namespace reports {

// The layout both history lists share: the day range, one exact-match text field, the
// settings-based list newest first and its totals in the status bar. The totals are read on
// a worker thread with a connection of its own, so that the list shows at once.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    ~HistoryWindow() override;

    store::SettingsListView* list() const { return list_; }
    QStatusBar* statusBar() const { return status_; }
    // True while the totals of the last load are being counted.
    bool countingTotals() const;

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
    void showTotals(quint64 generation, const store::Fetched<Totals>& totals);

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
    QThread* worker_;                        // counts the totals
    QObject* workerContext_;                 // lives in the worker thread
    std::unique_ptr<TotalsCounter> counter_; // used in the worker thread only
    int pendingCounts_ = 0;
    quint64 generation_ = 0; // tells late totals which load they belong to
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
