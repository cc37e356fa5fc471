// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/CardPanel.h"

#include "members/ui/LossLists.h"
#include "members/ui/MemberPanel.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

CardPanel::CardPanel(const store::Session& session, QWidget* parent)
    : QWidget(parent), session_(session), service_(*session.db) {
    members_ = new members::MemberPanel(*session.db, this);
    visits_ = platform::named<QLineEdit>(u"历史消费次数编辑框"_s, this);
    historyTotal_ = platform::named<QLineEdit>(u"历史总积分编辑框"_s, this);
    for (QLineEdit* box : {visits_, historyTotal_}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setFixedWidth(70);
    }
    members_->addToCardRow(platform::named<QLabel>(u"标签14"_s, u"历史消费次数"_s, this));
    members_->addToCardRow(visits_);
    members_->addToCardRow(platform::named<QLabel>(u"标签2"_s, u"历史总积分"_s, this));
    members_->addToCardRow(historyTotal_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(members_);

    connect(members_, &members::MemberPanel::cardEntered, this, &CardPanel::check);
    connect(members_, &members::MemberPanel::memberTaken, this, &CardPanel::check);
}

QLineEdit* CardPanel::cardBox() const {
    return members_->cardBox();
}

void CardPanel::check(const QString& card) {
    const store::Fetched<CardCheck> checked = service_.checkCard(card);
    if (!checked) {
        platform::say(checked.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        refuse();
        return;
    }
    switch (checked->state) {
    case CardState::VerbalLoss:
        refuse();
        if (platform::ask(u"此卡已经口头挂失, 不能使用, 需要打开挂失记录吗 ?"_s))
            members::openVerbalLossRecords(session_, window(), card);
        break;
    case CardState::FormalLoss:
        refuse();
        if (platform::ask(u"此卡已经挂失, 不能使用, 需要打开挂失记录吗 ?"_s))
            members::openReplacementRecords(session_, window(), card);
        break;
    case CardState::NotFound:
        refuse();
        platform::say(u"此卡号没找到!"_s);
        break;
    case CardState::Accepted:
        current_ = *checked;
        visits_->setText(QString::number(checked->visits));
        historyTotal_->setText(checked->historyTotal.text());
        members_->showMember(checked->member.member);
        emit accepted();
        return;
    }
    cardBox()->setFocus();
    cardBox()->selectAll();
}

void CardPanel::refuse() {
    current_.reset();
    members_->clearMember();
    visits_->clear();
    historyTotal_->clear();
    emit refused();
}

void CardPanel::clear() {
    current_.reset();
    members_->clear();
    visits_->clear();
    historyTotal_->clear();
    cardBox()->setFocus();
}

} // namespace counter
