// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/LevelRules.h"
#include "store/Session.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace counter {

// "卡类别自动升级及积分规则设置": the automatic level change switch and the rounding rule.
class LevelRulesWindow : public QDialog {
    Q_OBJECT
public:
    explicit LevelRulesWindow(const store::Session& session, QWidget* parent = nullptr);

private:
    void save();

    LevelRuleService service_;
    QRadioButton* automaticOn_;
    QRadioButton* automaticOff_;
    QRadioButton* halfUp_;
    QRadioButton* dropFraction_;
    QPushButton* save_;
};

} // namespace counter
