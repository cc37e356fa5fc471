// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/CategoryService.h"

#include <QGroupBox>

class QCheckBox;
class QLineEdit;

namespace members {

// The frame "卡类别详细信息" with the entry form of a card category, shared by the category
// window and the edit window. Enter in a box moves on to the next one instead of saving.
class CategoryFormBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CategoryFormBox(QWidget* parent = nullptr);

    CategoryForm form() const;
    void setForm(const CategoryForm& form);
    void reset() { setForm(CategoryForm{}); }
    void focusName();

    // The controls in their tab order, for the windows to continue the chain.
    QWidget* firstControl() const;
    QWidget* lastControl() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* name_;
    QLineEdit* amount_;
    QCheckBox* gifts_;
    QCheckBox* cash_;
    QLineEdit* upper_;
    QLineEdit* lower_;
};

} // namespace members
