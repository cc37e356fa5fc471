// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberLookup.h"
#include "store/Session.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace store {
class SettingsListView;
}

namespace members {

// "全部会员信息": the member list under the ticked conditions (start dates, points range,
// category), with select-all and invert-selection. Resizable; the list follows the window.
class AllMembersWindow : public QDialog {
    Q_OBJECT
public:
    explicit AllMembersWindow(const store::Session& session, QWidget* parent = nullptr);
    ~AllMembersWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void query();
    void load(const store::ListQuery& query);
    void showCount(qint64 rows);
    void selectAll();
    void invertSelection();
    MemberFilter filter() const;

    store::Session session_;
    MemberLookup lookup_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QCheckBox* byPoints_;
    QLineEdit* pointsFrom_;
    QLineEdit* pointsTo_;
    QCheckBox* byCategory_;
    QComboBox* category_;
    QPushButton* query_;
    QPushButton* export_;
    QPushButton* exit_;
    QPushButton* selectAll_;
    QPushButton* invert_;
    QPushButton* mobiles_;
    store::SettingsListView* list_;
    QStatusBar* status_;
};

} // namespace members
