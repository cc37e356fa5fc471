// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/LevelRulesWindow.h"

#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// A titled frame holding two exclusive choices.
QGroupBox* choiceFrame(const QString& frameName, const QString& title, QRadioButton* first,
                       QRadioButton* second, QWidget* parent) {
    // The radio buttons arrive as children of the dialog; adding them to the frame's layout moves
    // them under the frame.
    auto* frame = platform::named<QGroupBox>(frameName, title, parent);
    // Each pair gets a button group of its own, so a click on a rounding rule can't uncheck a
    // level choice. The frame owns the group and deletes it with itself.
    auto* group = new QButtonGroup(frame);
    group->addButton(first);
    group->addButton(second);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(first);
    layout->addWidget(second);
    return frame;
}

} // namespace

// Builds the two pairs of choices, then loads the stored rules into them. The buttons must exist
// before choiceFrame() can group them, and the service is opened on the session's database before
// any widget is made.
LevelRulesWindow::LevelRulesWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), service_(*session.db) {
    platform::makeFixedDialog(this, u"卡类别自动升级及积分规则设置"_s, QSize(368, 263));

    automaticOn_ = platform::named<QRadioButton>(
        u"单选框1"_s, u"卡类别根据积分改变配置（自动升级卡类别）"_s, this);
    automaticOff_ = platform::named<QRadioButton>(
        u"单选框2"_s, u"卡类别不根据积分改变配置（手工改变卡类别）"_s, this);
    halfUp_ = platform::named<QRadioButton>(u"单选框3"_s, u"四舍五入，保留两位小数"_s, this);
    dropFraction_ = platform::named<QRadioButton>(u"单选框4"_s, u"舍弃小数，直接取整数"_s, this);
    save_ = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    // Push buttons in a QDialog are auto-default, so without these two calls Enter could press 保存
    // or 退出 by itself.
    save_->setAutoDefault(false);
    exit->setAutoDefault(false);

    // The group titles are the frames' own titles; the label names stay with them.
    QGroupBox* levels =
        choiceFrame(u"外形框2"_s, u"会员卡类别升级"_s, automaticOn_, automaticOff_, this);
    QGroupBox* rounding =
        choiceFrame(u"外形框3"_s, u"积分计算规则"_s, halfUp_, dropFraction_, this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(levels);
    layout->addWidget(rounding);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(save_, &QPushButton::clicked, this, &LevelRulesWindow::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // Gives each pair a checked button before the read, so a failed read still leaves a definite
    // choice on screen. After a good read the exclusive groups uncheck these if the stored rules
    // differ.
    automaticOn_->setChecked(true);
    halfUp_->setChecked(true);
    if (const store::Fetched<LevelRules> rules = service_.read()) {
        (rules->automatic ? automaticOn_ : automaticOff_)->setChecked(true);
        (rules->rounding == store::Money::Rounding::TruncateWhole ? dropFraction_ : halfUp_)
            ->setChecked(true);
    } else {
        platform::say(rules.message());
        // The buttons now show the defaults above, not the stored rules; with 保存 off they can't be
        // written over what is stored.
        save_->setEnabled(false);
    }
}

// Reads one button of each pair, which is enough because the groups keep exactly one checked: if
// 舍弃小数 is not checked, the rule is HalfUpCents. The result's message is shown whatever the
// outcome, and the dialog stays open.
void LevelRulesWindow::save() {
    const LevelRules rules{automaticOn_->isChecked(), dropFraction_->isChecked()
                                                          ? store::Money::Rounding::TruncateWhole
                                                          : store::Money::Rounding::HalfUpCents};
    platform::say(service_.save(rules).message());
}

} // namespace counter
