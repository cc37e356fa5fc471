// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberService.h"
#include "store/Session.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;

namespace store {
class SettingsListView;
}

namespace members {

// "新增/修改会员信息": the member list with its quick search; adds, edits and deletes
// members and offers the member functions on the selection through its pop-up menu "短信".
class MemberWindow : public QDialog {
    Q_OBJECT
public:
    explicit MemberWindow(const store::Session& session, QWidget* parent = nullptr);
    ~MemberWindow() override;

    QMenu* popupMenu() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void search();
    void reload();
    void showCount(qint64 rows);
    void add();
    void editSelected();
    void deleteSelected();
    void selectAll();
    void invertSelection();
    void convertSelected();
    void convertAll();

    store::Session session_;
    MemberService service_;
    QComboBox* field_;
    QLineEdit* text_;
    store::SettingsListView* list_;
    QStatusBar* status_;
};

} // namespace members
