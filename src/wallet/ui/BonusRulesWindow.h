// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"
#include "wallet/StoredValue.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace wallet {

// "充值赠送规则设置": the bonus rules per card category (pay at least X, get Y; or a rate
// in per mille), each valid between two optional days; when several apply to a recharge,
// the one giving the most counts alone. Below them the shop's payment-password threshold.
class BonusRulesWindow : public QDialog {
    Q_OBJECT
public:
    explicit BonusRulesWindow(const store::Session& session, QWidget* parent = nullptr);
    QTableWidget* grid() const { return grid_; }

private:
    void refresh(qint64 select = -1);
    void showRule();
    void typeSwitched();
    BonusRuleForm form() const;
    void add();
    void change();
    void remove();
    void saveThreshold();
    qint64 currentId() const;

    store::Session session_;
    StoredValueService service_;
    QList<BonusRule> rules_;
    QTableWidget* grid_ = nullptr;
    QComboBox* category_ = nullptr;
    QRadioButton* threshold_ = nullptr;
    QRadioButton* rate_ = nullptr;
    QLineEdit* minimum_ = nullptr;
    QLineEdit* bonus_ = nullptr;
    QLineEdit* perMille_ = nullptr;
    QCheckBox* hasFrom_ = nullptr;
    QDateEdit* from_ = nullptr;
    QCheckBox* hasTo_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLineEdit* passwordLimit_ = nullptr;
};

} // namespace wallet
