// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/CategoryService.h"
#include "store/Session.h"

#include <QDialog>

#include <optional>

class QPushButton;
class QTreeWidget;

namespace members {

class CategoryFormBox;

// "会员卡类别设置": lists the card categories, adds new ones, opens "修改卡类别".
class CategoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit CategoryWindow(const store::Session& session, QWidget* parent = nullptr);
    ~CategoryWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Deletes and recreates the items of list_, so item pointers must not be kept across a call.
    void reload(std::optional<qint64> keepSelected = std::nullopt);
    // Empty when no row is selected; editSelected() and deleteSelected() then return without doing
    // anything.
    std::optional<qint64> selectedId() const;
    void add();
    void editSelected();
    void deleteSelected();
    void updateButtons();

    // Kept as a member because editSelected() passes it on to the edit window.
    store::Session session_;
    CategoryService service_;
    CategoryFormBox* form_;
    QTreeWidget* list_;
    QPushButton* save_;
    QPushButton* exit_;
    QPushButton* edit_;
    QPushButton* delete_;
};

} // namespace members
