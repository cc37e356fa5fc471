// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace store {
class SettingsListView;
}

namespace wallet {

// The settings-based lists of the two ledgers (column chooser, saved widths, header sort,
// EXCEL), newest first: 储值明细 (every kind or one, of everybody between two days or of
// the member whose card is typed), 充值记录, 储值消费记录 (stored value), 计次卡售卡记录 and
// 计次卡消费记录 (count cards, with their refunds and reversals).
class LedgerWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Ledger, Recharges, Payments, CardSales, CardUses };

    // With `card`, 储值明细 opens on that member's ledger.
    LedgerWindow(Kind kind, const store::Session& session, const std::optional<QString>& card,
                 QWidget* parent = nullptr);

    static QString title(Kind kind);
    store::SettingsListView* list() const { return list_; }
    void search();

private:
    void exportList();
    void showCount(qint64 rows);

    Kind kind_;
    store::Session session_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* card_ = nullptr;
    store::SettingsListView* list_ = nullptr;
    QString only_;
};

// "储值及计次卡负债": per card category what the shop owes its customers, stored value
// (principal and bonus) and count-card uses outstanding with their unused share, with the
// totals; EXCEL exports the grid.
class LiabilityWindow : public QDialog {
    Q_OBJECT
public:
    explicit LiabilityWindow(const store::Session& session, QWidget* parent = nullptr);
    QTableWidget* grid() const { return grid_; }
    void refresh();

private:
    store::Session session_;
    QTableWidget* grid_ = nullptr;
};

} // namespace wallet
