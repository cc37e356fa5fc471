// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/MemberQueryWindow.h"

#include "access/ui/PermissionGuard.h"
#include "members/ui/MemberPanel.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "reports/ui/Entry.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Looks up one member by card and shows the result in a MemberPanel. Enter in the card box and a
// row taken from the fuzzy search both end in lookUp, which fills or empties the panel, switches
// the loss label and records the card in shownCard_. showRecords passes that value on, so the
// history follows the member last looked up and not the text now in the card box.
MemberQueryWindow::MemberQueryWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), lookup_(*session.db) {
    platform::makeFixedDialog(this, u"会员查询"_s, QSize(542, 360));

    auto* title = platform::formTitle(u"会员信息查询"_s, this);

    panel_ = new MemberPanel(*session.db, this);
    lossLabel_ = platform::named<QLabel>(u"挂失标签"_s, u"【 此卡号已口头挂失 】"_s, this);
    lossLabel_->setStyleSheet(u"color: red; font-weight: bold;"_s);
    lossLabel_->hide();
    panel_->addToCardRow(lossLabel_);

    records_ = platform::named<QPushButton>(u"详细记录超级按钮"_s, u"详细记录"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    for (QPushButton* b : {records_, exit_})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(records_);
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(panel_, 1);
    layout->addLayout(buttons);

    connect(panel_, &MemberPanel::cardEntered, this, &MemberQueryWindow::lookUp);
    connect(panel_, &MemberPanel::memberTaken, this, &MemberQueryWindow::lookUp);
    connect(records_, &QPushButton::clicked, this, &MemberQueryWindow::showRecords);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    panel_->cardBox()->setFocus();
}

MemberQueryWindow::~MemberQueryWindow() = default;

void MemberQueryWindow::lookUp(const QString& card) {
    const std::optional<Member> member = panel_->showCard(lookup_, card);
    // A miss hides the label too, so the warning for the previous card does not stay on.
    lossLabel_->setVisible(member && member->verbalLoss);
    // Taken from the record found, not from the typed text, and emptied on a miss so that
    // showRecords does not open the history of a member no longer shown.
    shownCard_ = member ? std::optional<QString>(member->card) : std::nullopt;
    if (!member) {
        // The panel keeps the typed card after a miss; selecting it lets the next input replace
        // it.
        panel_->cardBox()->selectAll();
        panel_->cardBox()->setFocus();
    }
}

void MemberQueryWindow::showRecords() {
    // The points history of the member shown; with nobody shown, the whole history.
    if (!auth::checkPermission(session_, auth::Right::PointsHistory, this))
        return;
    reports::openPointsHistory(auth::contextFor(session_, this), shownCard_);
}

void MemberQueryWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter looks up, searches or takes a row.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
