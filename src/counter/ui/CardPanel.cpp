// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/CardPanel.h"

#include "members/ui/LossLists.h"
#include "members/ui/MemberPanel.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "wallet/CountCards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

// Shows the member behind an entered card, with visits, points, stored value and usable count
// cards, and decides whether the counter may go on with that card. The member panel's cardEntered
// and memberTaken signals both lead to check(), which asks the service for the card's state. An
// accepted card fills current_ and the boxes and ends in accepted(); the other outcomes go through
// refuse(), which empties them and emits refused(). The wallet boxes are filled by separate
// lookups, whose failure does not refuse the card.
CardPanel::CardPanel(const store::Session& session, QWidget* parent)
    : QWidget(parent), session_(session), service_(*session.db) {
    members_ = new members::MemberPanel(*session.db, this);
    visits_ = platform::named<QLineEdit>(u"历史消费次数编辑框"_s, this);
    historyTotal_ = platform::named<QLineEdit>(u"历史总积分编辑框"_s, this);
    // These boxes only display looked-up values; Qt::NoFocus also keeps them out of the Tab order.
    for (QLineEdit* box : {visits_, historyTotal_}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setFixedWidth(70);
    }
    members_->addToCardRow(platform::named<QLabel>(u"标签14"_s, u"历史消费次数"_s, this));
    members_->addToCardRow(visits_);
    members_->addToCardRow(platform::named<QLabel>(u"标签2"_s, u"历史总积分"_s, this));
    members_->addToCardRow(historyTotal_);
    balanceBox_ = platform::named<QLineEdit>(u"储值余额编辑框"_s, this);
    countCards_ = platform::named<QLineEdit>(u"计次卡编辑框"_s, this);
    for (QLineEdit* box : {balanceBox_, countCards_}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
    }
    balanceBox_->setFixedWidth(80);
    balanceBox_->setAlignment(Qt::AlignRight);
    balanceBox_->setStyleSheet(u"color: #b00000;"_s);
    auto* walletRow = new QHBoxLayout;
    walletRow->setContentsMargins(0, 0, 0, 0);
    walletRow->addWidget(platform::named<QLabel>(u"储值余额标签"_s, u"储值余额"_s, this));
    walletRow->addWidget(balanceBox_);
    walletRow->addWidget(platform::named<QLabel>(u"计次卡标签"_s, u"计次卡"_s, this));
    walletRow->addWidget(countCards_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(members_);
    layout->addLayout(walletRow);

    connect(members_, &members::MemberPanel::cardEntered, this, &CardPanel::check);
    connect(members_, &members::MemberPanel::memberTaken, this, &CardPanel::check);
}

QLineEdit* CardPanel::cardBox() const {
    return members_->cardBox();
}

void CardPanel::check(const QString& card) {
    // The second try replaces this result only if the connection was lost or closed and reopening
    // worked. Otherwise the first error stays in place and its message is shown below.
    store::Fetched<CardCheck> checked = service_.checkCard(card);
    // A card check only reads: after the server's connection broke, a new connection and
    // one more try, instead of "读取会员资料失败!" until the next save reconnects.
    if (!checked && (session_.db->connectionLost() || !session_.db->isOpen()) &&
        CounterService::reopenDatabase(session_))
        checked = service_.checkCard(card);
    if (!checked) {
        platform::say(checked.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        refuse();
        return;
    }
    switch (checked->state) {
    case CardState::VerbalLoss:
        // Refused before the question is asked, so the previous member's data is already gone from
        // the panel when it appears.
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
        // accepted() comes last in this case, so its receivers run with current_, the boxes and
        // the wallet already filled.
        current_ = *checked;
        visits_->setText(QString::number(checked->visits));
        historyTotal_->setText(checked->historyTotal.text());
        members_->showMember(checked->member.member);
        showWallet(checked->member);
        emit accepted();
        return;
    }
    // Reached after a reported loss or an unknown card; an accepted card and a failed lookup
    // return earlier. Selecting the text lets the next input replace it.
    cardBox()->setFocus();
    cardBox()->selectAll();
}

void CardPanel::showWallet(const CounterMember& member) {
    // Emptied first, so that a failed lookup below cannot leave the previous member's balance or
    // count cards on display.
    clearWallet();
    const store::Fetched<wallet::Balance> balance =
        wallet::StoredValueService(*session_.db).balanceOf(member.member.id);
    if (balance) {
        balance_ = *balance;
        balanceBox_->setText(balance->total().fixedText());
        QString tip = u"本金 %1 元，赠送 %2 元"_s.arg(balance->principal.fixedText(),
                                                      balance->bonus.fixedText());
        if (balance->locked())
            tip += u"\n支付密码已锁定"_s;
        balanceBox_->setToolTip(tip);
    } else {
        // The box stays empty and the tooltip gives the reason, which keeps an unknown balance
        // distinct from a balance of zero.
        balanceBox_->setToolTip(balance.message());
    }

    const store::Fetched<QList<wallet::MemberCard>> cards =
        wallet::CountCardService(*session_.db).cards(member.member.card);
    if (!cards) {
        countCards_->setToolTip(cards.message());
        return;
    }
    // Cards that can still be used today: each with the items that have uses left.
    const QDate today = session_.now().date();
    QStringList shown;
    for (const wallet::MemberCard& card : *cards) {
        if (card.refunded || card.expiredOn(today))
            continue;
        QStringList items;
        // A card with one item at 3 uses and another at 0 lists only the first; a card whose items
        // are all at 0 is left out entirely.
        for (const wallet::CardItem& item : card.items)
            if (item.left > 0)
                items << item.name + u" "_s + QString::number(item.left) + u"次"_s;
        if (!items.isEmpty())
            shown << card.plan + u"："_s + items.join(u"，"_s);
    }
    // "无" means the lookup worked and found nothing usable; after a failed lookup the function has
    // already returned with the box empty.
    countCards_->setText(shown.isEmpty() ? u"无"_s : shown.join(u"；"_s));
    // setText() leaves the cursor at the end, which would scroll a long list to its tail; position
    // 0 shows the first card.
    countCards_->setCursorPosition(0);
    countCards_->setToolTip(shown.join(u"\n"_s));
}

void CardPanel::clearWallet() {
    balance_.reset();
    for (QLineEdit* box : {balanceBox_, countCards_}) {
        box->clear();
        box->setToolTip(QString());
    }
}

void CardPanel::refuse() {
    // State and boxes are emptied before refused() is emitted, so receivers do not meet the old
    // card.
    current_.reset();
    members_->clearMember();
    visits_->clear();
    historyTotal_->clear();
    clearWallet();
    emit refused();
}

// Unlike refuse(), this emits neither accepted() nor refused() itself, clears the whole member
// panel through its clear(), and puts the focus on the card box for the next card.
void CardPanel::clear() {
    current_.reset();
    members_->clear();
    visits_->clear();
    historyTotal_->clear();
    clearWallet();
    cardBox()->setFocus();
}

} // namespace counter
