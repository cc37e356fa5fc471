// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"
#include "wallet/CountCards.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace wallet {

// "计次卡项目设置": the count-card plans (name, price, validity in days or an end date, the
// category that may buy it, enabled) with their items and uses per item. Changing a plan
// never changes cards already sold; a plan already sold is disabled instead of removed.
class PlansWindow : public QDialog {
    Q_OBJECT
public:
    explicit PlansWindow(const store::Session& session, QWidget* parent = nullptr);

    static constexpr int kItemRows = 8;
    QTableWidget* plans() const { return plans_; }
    QTableWidget* items() const { return items_; }

private:
    void refresh(qint64 select = -1);
    void showPlan();
    void clearForm();
    PlanForm form() const;
    void save();
    void remove();
    std::optional<qint64> currentId() const;

    store::Session session_;
    CountCardService service_;
    QList<Plan> list_;
    std::optional<qint64> editing_; // the plan in the form; none: a new one
    QTableWidget* plans_ = nullptr;
    QTableWidget* items_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* days_ = nullptr;
    QCheckBox* hasEnd_ = nullptr;
    QDateEdit* end_ = nullptr;
    QComboBox* category_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* note_ = nullptr;
};

} // namespace wallet
