// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/Reminders.h"
#include "store/Session.h"

#include <QDialog>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;

namespace reports {

class LostCustomerModel;

// Whether Config.ini asks for the reminders at start-up ([tx] sr is "1").
bool remindersAtStartup(const platform::DataHome& home);

// "会员生日/流失客户提醒": birthdays within 3 or 5 days and customers without points
// activity for 1 to 12 months.
class RemindersWindow : public QDialog {
    Q_OBJECT
public:
    explicit RemindersWindow(const store::Session& session, QWidget* parent = nullptr);

    QTreeWidget* birthdayList() const { return birthdays_; }
    QTableView* lostList() const { return lost_; }

private:
    void showBirthdays(int days);
    void showLostCustomers();
    void pageChanged(int page);
    void invertSelection();
    void extractMobiles();
    void exportList(const QAbstractItemView* list, const QString& title, const QString& key);

    store::Session session_;
    Reminders reminders_;
    QTabWidget* pages_;
    QTreeWidget* birthdays_;
    QComboBox* months_;
    QTableView* lost_;
    LostCustomerModel* lostModel_;
    QList<QPushButton*> lostButtons_; // shown with the lost-customer page only
};

} // namespace reports
