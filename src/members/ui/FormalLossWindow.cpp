// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/FormalLossWindow.h"

#include "members/ui/LossLists.h"
#include "members/ui/MemberPanel.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Works in two steps: a card entered in the panel goes to showCard(), which remembers the member
// found, and confirm() then moves that member to the number in the new card box.
FormalLossWindow::FormalLossWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), lookup_(*session.db), service_(*session.db) {
    platform::makeFixedDialog(this, u"会员卡正式挂失"_s, QSize(542, 359));

    auto* title = platform::formTitle(u"会员卡正式挂失"_s, this);

    panel_ = new MemberPanel(*session.db, this);
    panel_->setSearchEnabled(false); // found by card only

    newCard_ = platform::named<QLineEdit>(u"新卡号编辑框"_s, this);
    auto* newCardLabel = new QLabel(u"新卡号"_s, this);
    newCardLabel->setBuddy(newCard_);
    ok_ = platform::named<QPushButton>(u"确定超级按钮"_s, u"确定"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    records_ = platform::named<QPushButton>(u"全部挂失记录超级按钮"_s, u"全部挂失记录"_s, this);
    // There is nobody to replace a card for yet. showCard() enables the button once a member is
    // found.
    ok_->setEnabled(false);
    for (QPushButton* b : {ok_, exit_, records_})
        b->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(newCardLabel);
    bottom->addWidget(newCard_, 1);
    bottom->addSpacing(12);
    bottom->addWidget(ok_);
    bottom->addWidget(exit_);
    bottom->addWidget(records_);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addWidget(panel_, 1);
    layout->addLayout(bottom);

    // When no member is found, the typed card is selected and focused again so that the next entry
    // overwrites it.
    connect(panel_, &MemberPanel::cardEntered, this, [this](const QString& card) {
        if (!showCard(card, true)) {
            panel_->cardBox()->selectAll();
            panel_->cardBox()->setFocus();
        }
    });
    // A card typed into the new card box and Enter goes on to 确定, never saving by itself.
    new platform::EnterMovesFocus(newCard_, ok_);
    connect(ok_, &QPushButton::clicked, this, &FormalLossWindow::confirm);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(records_, &QPushButton::clicked, this, &FormalLossWindow::openRecords);

    panel_->cardBox()->setFocus();
}

FormalLossWindow::~FormalLossWindow() = default;

// Keeps card_ and the confirm button in step, so the button is enabled only while a member is
// held. The stored value is the card of the member found, not the text that was typed.
bool FormalLossWindow::showCard(const QString& card, bool sayMissing) {
    const std::optional<Member> member = panel_->showCard(lookup_, card, sayMissing);
    if (member)
        card_ = member->card;
    else
        card_.reset();
    ok_->setEnabled(member.has_value());
    return member.has_value();
}

// Without a looked-up member there is no old card to replace, so the call ends before reaching the
// service.
void FormalLossWindow::confirm() {
    if (!card_)
        return;
    // Copied before the box is cleared below, because the final lookup still needs the number.
    const QString newCard = newCard_->text();
    const store::Result done =
        service_.replaceCard(*card_, newCard, session_.operatorName, session_.now());
    platform::say(done.message(), platform::defaultTitle(),
                  done ? platform::MessageIcon::Information : platform::MessageIcon::Warning);
    // On failure card_ is left alone, so another number can be tried for the same member without a
    // new lookup.
    if (!done) {
        newCard_->selectAll();
        newCard_->setFocus();
        return;
    }
    // The member now holds the new card; the old one is dead.
    newCard_->clear();
    // Moves card_ on to the new number: after replacing A1 by B2, a further confirmation starts
    // from B2. A miss is not announced here, but it still clears card_ and disables the button.
    // The cast marks the result as ignored on purpose.
    static_cast<void>(showCard(newCard, false));
}

// Opens the same list as the menu command for all loss records, with this window as its parent.
void FormalLossWindow::openRecords() {
    openReplacementRecords(session_, this); // under its own right
}

void FormalLossWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter looks the card up or presses the focused button.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
