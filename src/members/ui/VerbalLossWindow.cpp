// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/VerbalLossWindow.h"

#include "members/ui/MemberPanel.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Looks a member up by card and reports that card verbally lost or withdraws the report. The
// panel's cardEntered signal leads through lookUp to showCard, which sets card_, the red label and
// the OK button together. confirm acts on card_, not on what the card box holds at that moment,
// and hands the chosen action to service_ with the operator's name and the session's time. It then
// runs showCard again, so the window ends on what the lookup now finds.
VerbalLossWindow::VerbalLossWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), lookup_(*session.db), service_(*session.db) {
    platform::makeFixedDialog(this, u"会员卡口头挂失与取消口头挂失"_s, QSize(542, 382));

    auto* title = platform::formTitle(u"口头挂失与取消口头挂失"_s, this);

    panel_ = new MemberPanel(*session.db, this);
    panel_->setSearchEnabled(false); // found by card only
    lossLabel_ = platform::named<QLabel>(u"挂失标签"_s, u"【 此卡号已口头挂失 】"_s, this);
    lossLabel_->setStyleSheet(u"color: red; font-weight: bold;"_s);
    lossLabel_->hide();
    panel_->addToCardRow(lossLabel_);

    auto* choice = new QGroupBox(u"请选择"_s, this);
    report_ = platform::named<QRadioButton>(u"单选框1"_s, u"口头挂失"_s, choice);
    cancel_ = platform::named<QRadioButton>(u"单选框2"_s, u"取消口头挂失"_s, choice);
    report_->setChecked(true);
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(12, 2, 12, 2);
    choiceLayout->addWidget(report_);
    choiceLayout->addSpacing(24);
    choiceLayout->addWidget(cancel_);
    choiceLayout->addStretch(1);

    ok_ = platform::named<QPushButton>(u"确定超级按钮"_s, u"确定"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    // Stays disabled until showCard has found a member, so a click finds card_ filled.
    ok_->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the card box
    // could then click one of them.
    for (QPushButton* b : {ok_, exit_})
        b->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(choice, 1);
    bottom->addSpacing(12);
    bottom->addWidget(ok_);
    bottom->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addWidget(panel_, 1);
    layout->addLayout(bottom);

    connect(panel_, &MemberPanel::cardEntered, this, &VerbalLossWindow::lookUp);
    connect(ok_, &QPushButton::clicked, this, &VerbalLossWindow::confirm);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    panel_->cardBox()->setFocus();
}

VerbalLossWindow::~VerbalLossWindow() = default;

// The OK button is enabled exactly while card_ holds a value. What is kept is the card of the
// member found, not the text passed in.
bool VerbalLossWindow::showCard(const QString& card, bool sayMissing) {
    const std::optional<Member> member = panel_->showCard(lookup_, card, sayMissing);
    if (member)
        card_ = member->card;
    else
        card_.reset();
    // The && keeps an empty optional from being read: without a member the label is hidden.
    lossLabel_->setVisible(member && member->verbalLoss);
    ok_->setEnabled(member.has_value());
    return member.has_value();
}

void VerbalLossWindow::lookUp(const QString& card) {
    if (!showCard(card, true)) {
        // The rejected text is selected, so the next input replaces it instead of being added to
        // it.
        panel_->cardBox()->selectAll();
        panel_->cardBox()->setFocus();
    }
}

void VerbalLossWindow::confirm() {
    if (!card_)
        return;
    // A copy, because showCard takes its card by reference and assigns or resets card_; passing
    // *card_ itself would let the argument change or vanish during the call.
    const QString card = *card_;
    const store::Result done =
        report_->isChecked() ? service_.reportLoss(card, session_.operatorName, session_.now())
                             : service_.cancelLoss(card, session_.operatorName, session_.now());
    platform::say(done.message(), platform::defaultTitle(),
                  done ? platform::MessageIcon::Information : platform::MessageIcon::Warning);
    // The stored state decides what the next 确定 meets.
    static_cast<void>(showCard(card, false));
}

void VerbalLossWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter looks the card up or presses the focused button.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
