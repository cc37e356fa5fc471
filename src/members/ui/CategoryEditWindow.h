// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/CategoryService.h"
#include "store/Session.h"

#include <QDialog>

class QPushButton;

namespace members {

class CategoryFormBox;

// "修改卡类别": edits the category with the given id.
class CategoryEditWindow : public QDialog {
    Q_OBJECT
public:
    CategoryEditWindow(const store::Session& session, qint64 id, QWidget* parent = nullptr);
    ~CategoryEditWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save();

    store::Session session_;
    CategoryService service_;
    // Fixed at construction. save() writes to this row whatever the form contains, so changing the
    // name does not change which category is updated.
    qint64 id_;
    // Created with this window as parent, so Qt deletes it.
    CategoryFormBox* form_;
    QPushButton* save_;
    QPushButton* exit_;
};

} // namespace members
