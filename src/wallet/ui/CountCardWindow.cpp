// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/CountCardWindow.h"

#include "access/ui/PermissionGuard.h"
#include "counter/ShopSettingsService.h"
#include "counter/ui/CardPanel.h"
#include "messaging/ui/Entry.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ui/SettingsListView.h"
#include "wallet/StoredValue.h"
#include "wallet/ui/LedgerWindows.h"
#include "wallet/ui/WalletWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

// Serves one member at the count-card counter: sells a plan, takes a use off an item, reverses a
// use or refunds a card. accepted fills the plans, the cards and the ledger for the member held in
// panel_->current(); refused clears the cards and disables the controls. Each action asks first,
// calls the service with a key from saveKey and, once saved, passes through done, which drops the
// key and reloads the ledger, before showCards reads the cards again. After a failure the key
// stays for the next try.
constexpr int kCardRole = Qt::UserRole;     // the count card's id, on every row
constexpr int kItemRole = Qt::UserRole + 1; // the item's name, on item rows

} // namespace

CountCardWindow::CountCardWindow(const store::Session& session, QWidget* parent)
    : CounterWindow(session, u"计次卡售卡及消费"_s, QSize(780, 660), u"jcxf"_s, parent),
      service_(*session.db) {
    ok_->setText(u"消费一次"_s);

    cards_ = platform::named<QTreeWidget>(u"计次卡列表框"_s, this);
    cards_->setColumnCount(kColumns);
    cards_->setHeaderLabels({u"计次卡 / 服务项目"_s, u"总次数"_s, u"剩余次数"_s, u"有效期至"_s,
                             u"实付金额"_s, u"状态"_s});
    // One width per column, so the list must have kColumns entries.
    const int widths[] = {200, 60, 70, 90, 80, 60};
    for (int c = 0; c < kColumns; ++c)
        cards_->header()->resizeSection(c, widths[c]);
    cards_->setRootIsDecorated(true);
    cards_->setAllColumnsShowFocus(true);

    reverse_ = button(u"冲正超级按钮"_s, u"冲正"_s, this);
    refund_ = button(u"退卡超级按钮"_s, u"退卡"_s, this);
    reverse_->setToolTip(u"在下方明细里选中一条消费记录后冲正，退回一次"_s);
    refund_->setToolTip(u"选中一张计次卡后退卡，按剩余次数退还实付金额"_s);

    auto* saleBox = platform::named<QGroupBox>(u"售卡分组框"_s, u"售卡"_s, this);
    plan_ = platform::named<QComboBox>(u"计次卡项目组合框"_s, saleBox);
    plan_->setMinimumWidth(150);
    price_ = platform::named<QLabel>(u"售价标签"_s, saleBox);
    payment_ = platform::named<QComboBox>(u"支付方式组合框"_s, saleBox);
    payment_->addItems(paymentWays());
    sell_ = button(u"售卡超级按钮"_s, u"售卡"_s, saleBox);
    auto* saleRow = new QHBoxLayout(saleBox);
    saleRow->addWidget(new QLabel(u"项目"_s, saleBox));
    saleRow->addWidget(plan_, 1);
    saleRow->addWidget(price_);
    saleRow->addSpacing(8);
    saleRow->addWidget(new QLabel(u"支付方式"_s, saleBox));
    saleRow->addWidget(payment_);
    saleRow->addWidget(sell_);

    ledger_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session.db, this);
    ledger_->setFixedHeight(150);

    auto* side = new QVBoxLayout;
    side->addWidget(reverse_);
    side->addWidget(refund_);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(cards_, 1);
    top->addLayout(side);
    auto* work = new QVBoxLayout;
    work->addLayout(top, 1);
    work->addWidget(saleBox);
    work->addWidget(platform::named<QLabel>(u"标签1"_s, u"本会员计次卡明细"_s, this));
    work->addWidget(ledger_);
    arrange(work);
    // Nothing can be used before accepted has a member to work on.
    enableControls(false);

    // Activating an item row uses it at once; a card row has no parent and is passed over without
    // a message, unlike in useCurrent.
    connect(cards_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item->parent() != nullptr)
            useCurrent();
    });
    connect(ok_, &QPushButton::clicked, this, &CountCardWindow::useCurrent);
    connect(reverse_, &QPushButton::clicked, this, &CountCardWindow::reverseUse);
    connect(refund_, &QPushButton::clicked, this, &CountCardWindow::refundCard);
    connect(sell_, &QPushButton::clicked, this, &CountCardWindow::sell);
    connect(plan_, &QComboBox::currentIndexChanged, this, &CountCardWindow::showPrice);
}

// Returns the same key for the same action, target and member until done removes it, so a repeat
// after a failed save carries the key of the first try. Selling plan 7 to card 1001 is kept under
// 售卡, 7 and 1001.
QString CountCardWindow::saveKey(const QString& action, qint64 target) {
    const std::optional<counter::CardCheck>& check = panel_->current();
    // The line breaks keep the parts apart: without them target 1 with card 23 and target 12 with
    // card 3 would share a key.
    const QString slot = action + u'\n' + QString::number(target) + u'\n' +
                         (check ? check->member.member.card : QString());
    auto it = keys_.find(slot);
    if (it == keys_.end())
        it = keys_.insert(slot, newSaveKey());
    return *it;
}

void CountCardWindow::enableControls(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cards_, ok_, reverse_, refund_, plan_, payment_, sell_})
        w->setEnabled(on);
}

// Plans, cards and ledger are loaded first, then the focus goes where the operator is likely to go
// on.
void CountCardWindow::accepted() {
    enableControls(true);
    showPlans();
    showCards();
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (check)
        (void)ledger_->load(CountCardService::ledgerOf(check->member.member.id));
    // The first item with a use left, for Enter to use it.
    const QDate today = session_.now().date();
    // held_ and the tree are filled in the same order by showCards, so i names the same card in
    // both and j the same item. After a failed read both are empty and the loop does not run.
    for (int i = 0; i < cards_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* card = cards_->topLevelItem(i);
        const MemberCard& held = held_.at(i);
        if (held.refunded || held.expiredOn(today))
            continue;
        for (int j = 0; j < card->childCount(); ++j) {
            if (held.items.at(j).left > 0) {
                cards_->setCurrentItem(card->child(j));
                cards_->setFocus();
                return;
            }
        }
    }
    // No card has a use left, so the focus goes to the sale instead.
    if (plan_->count() > 0)
        plan_->setFocus();
}

void CountCardWindow::refused() {
    held_.clear();
    cards_->clear();
    enableControls(false);
}

// Rebuilds the tree and makes one row current again: the item keepItem of the card keepCard, or
// the card's own row if keepItem is empty.
void CountCardWindow::showCards(qint64 keepCard, const QString& keepItem) {
    // Both are emptied before the read, so that a failure cannot leave rows without their held_
    // entry.
    cards_->clear();
    held_.clear();
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check)
        return;
    const store::Fetched<QList<MemberCard>> read = service_.cards(check->member.member.card);
    if (!read) {
        warn(read.message());
        return;
    }
    held_ = *read;
    const QDate today = session_.now().date();
    QTreeWidgetItem* keep = nullptr;
    for (const MemberCard& held : std::as_const(held_)) {
        // The card row shows the sums of its items: 10 sold with 3 left and 5 sold with 0 left
        // give 15 and 3.
        int sold = 0;
        int left = 0;
        for (const CardItem& i : held.items) {
            sold += i.sold;
            left += i.left;
        }
        // The first match wins: a refunded card reads as refunded even if it has also expired, and
        // an expired one as expired even with uses left.
        const QString state = held.refunded           ? u"已退卡"_s
                              : held.expiredOn(today) ? u"已过期"_s
                              : left == 0             ? u"已用完"_s
                                                      : u"可用"_s;
        auto* card = new QTreeWidgetItem(
            cards_, {held.plan, QString::number(sold), QString::number(left),
                     held.expires ? held.expires->toString(u"yyyy-MM-dd"_s) : u"不限"_s,
                     held.paid.fixedText(), state});
        card->setData(kName, kCardRole, held.id);
        if (held.id == keepCard && keepItem.isEmpty())
            keep = card;
        for (const CardItem& i : held.items) {
            auto* item = new QTreeWidgetItem(
                card, {i.name, QString::number(i.sold), QString::number(i.left)});
            // Item rows carry the card's id as well, so currentCardId works from either kind of
            // row.
            item->setData(kName, kCardRole, held.id);
            item->setData(kName, kItemRole, i.name);
            if (held.id == keepCard && i.name == keepItem)
                keep = item;
        }
        // Runs after the item rows exist, because it aligns the card's children along with the
        // card.
        for (int c = kSold; c <= kPaid; ++c)
            for (QTreeWidgetItem* row : {card}) {
                row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
                for (int k = 0; k < row->childCount(); ++k)
                    row->child(k)->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            }
        // Cards that cannot be used are greyed but stay listed, so their past remains visible.
        if (state != u"可用"_s)
            for (int c = 0; c < kColumns; ++c)
                card->setForeground(c, QColor(128, 128, 128));
    }
    cards_->expandAll();
    if (keep != nullptr)
        cards_->setCurrentItem(keep);
}

// Keeps plans_ parallel to the entries of plan_, so that the combo box index also finds the plan.
void CountCardWindow::showPlans() {
    plan_->clear();
    plans_.clear();
    const std::optional<counter::CardCheck>& check = panel_->current();
    const store::Fetched<QList<Plan>> read = service_.plans(true);
    if (!read) {
        warn(read.message());
        return;
    }
    for (const Plan& p : *read) {
        // A plan without a category is offered to everybody, any other only to members of its own
        // category.
        if (!p.category.isEmpty() && check && p.category != check->member.member.category)
            continue;
        // Appended before the combo box entry: the first addItem moves the current index from -1
        // to 0, which runs showPrice, and that looks into plans_.
        plans_.append(p);
        plan_->addItem(p.name, p.id);
    }
    showPrice();
}

// Also runs while plan_ is cleared; the index is then -1 and the label becomes empty.
void CountCardWindow::showPrice() {
    const int i = plan_->currentIndex();
    price_->setText(i >= 0 && i < plans_.size()
                        ? u"售价 "_s + plans_.at(i).price.fixedText() + u" 元"_s
                        : QString());
}

qint64 CountCardWindow::currentCardId() const {
    const QTreeWidgetItem* item = cards_->currentItem();
    return item == nullptr ? -1 : item->data(kName, kCardRole).toLongLong();
}

void CountCardWindow::useCurrent() {
    const QTreeWidgetItem* item = cards_->currentItem();
    if (!panel_->current())
        return;
    // A card row is not enough, because a use is taken from one item.
    if (item == nullptr || item->parent() == nullptr) {
        platform::say(u"请先选中计次卡下要消费的服务项目!"_s);
        cards_->setFocus();
        return;
    }
    // Copied now, since showCards deletes the tree rows and item with them.
    const qint64 cardId = item->data(kName, kCardRole).toLongLong();
    const QString name = item->data(kName, kItemRole).toString();
    if (!platform::ask(u"确定消费【"_s + item->parent()->text(kName) + u" - "_s + name +
                       u"】一次吗？"_s))
        return;
    // The item's name is part of the action, so two items of one card do not share a save key.
    const QString action = u"消费\n"_s + name;
    const store::Fetched<CountPosting> used =
        service_.use(cardId, name, saveKey(action, cardId), session_.operatorName, session_.now());
    if (!used) {
        warn(used.message());
        return;
    }
    done(*used, action, cardId);
    // The same item becomes current again and the tree gets the focus, ready for another use.
    showCards(cardId, name);
    cards_->setFocus();
}

void CountCardWindow::reverseUse() {
    if (!panel_->current())
        return;
    // The use to reverse comes from the ledger list below, not from the card tree.
    const qint64 useId = ledger_->currentId();
    if (useId < 0) {
        platform::say(u"请先在下方明细里选中要冲正的消费记录!"_s);
        return;
    }
    if (!platform::ask(u"确定冲正选中的消费记录，退回一次吗？"_s))
        return;
    const store::Fetched<CountPosting> reversed =
        service_.reverse(useId, saveKey(u"冲正"_s, useId), session_.operatorName, session_.now());
    if (!reversed) {
        warn(reversed.message());
        return;
    }
    done(*reversed, u"冲正"_s, useId);
    // The posting names the card and item that got the use back; the ledger row's id alone would
    // not tell the tree which row to select.
    showCards(reversed->countCardId, reversed->item);
}

void CountCardWindow::refundCard() {
    if (!panel_->current())
        return;
    // An item row will do too: it stands for its whole card here.
    const qint64 cardId = currentCardId();
    if (cardId < 0) {
        platform::say(u"请先选中要退的计次卡!"_s);
        return;
    }
    // Worked out beforehand for the question alone; refund is not given this amount.
    const store::Fetched<store::Money> amount =
        service_.refundAmount(cardId, session_.now().date());
    if (!amount) {
        warn(amount.message());
        return;
    }
    if (!platform::ask(u"退卡后此卡剩余次数全部作废，按剩余次数退还 "_s + amount->text() +
                       u" 元（"_s + payment_->currentText() + u"）。\n\n确定退卡吗？"_s))
        return;
    const store::Fetched<CountPosting> refunded =
        service_.refund(cardId, payment_->currentText(), saveKey(u"退卡"_s, cardId),
                        session_.operatorName, session_.now());
    if (!refunded) {
        warn(refunded.message());
        return;
    }
    done(*refunded, u"退卡"_s, cardId);
    // Without an item name the card's own row stays current and shows its new state.
    showCards(cardId);
}

void CountCardWindow::sell() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    const int i = plan_->currentIndex();
    if (!check)
        return;
    if (i < 0 || i >= plans_.size()) {
        platform::say(u"请先选择要出售的计次卡项目!"_s);
        return;
    }
    // A copy, so that the plan confirmed in the question is the one sold, whatever happens to
    // plans_ while the dialog is open.
    const Plan plan = plans_.at(i);
    if (!platform::ask(u"确定向会员【"_s + check->member.member.name + u"】出售计次卡【"_s +
                       plan.name + u"】，收款 "_s + plan.price.fixedText() + u" 元（"_s +
                       payment_->currentText() + u"）吗？"_s))
        return;
    const store::Fetched<CountPosting> sold =
        service_.sell(check->member.member.card, plan.id, payment_->currentText(),
                      saveKey(u"售卡"_s, plan.id), session_.operatorName, session_.now());
    if (!sold) {
        warn(sold.message());
        return;
    }
    done(*sold, u"售卡"_s, plan.id);
    // Makes the card just sold current, by the id the posting brings back.
    showCards(sold->countCardId);
}

// Finishes a saved action. target has to be the value given to saveKey, or the key would not be
// found and a later action would reuse it.
void CountCardWindow::done(const CountPosting& posting, const QString& action, qint64 target) {
    // saveKey built the slot from the panel's card; the key is removed under the posting's card
    // and under that one, in case the two differ.
    keys_.remove(action + u'\n' + QString::number(target) + u'\n' + posting.card);
    if (const std::optional<counter::CardCheck>& check = panel_->current())
        keys_.remove(action + u'\n' + QString::number(target) + u'\n' + check->member.member.card);
    platform::say(posting.message.isEmpty() ? u"保存成功!"_s : posting.message);
    // Only a use sends a notice and prints a receipt; sale, reversal and refund end with the
    // message and the reload.
    if (posting.kind == CountKind::Use) {
        if (notice_->isChecked()) {
            // The use is already saved, so a missing number costs only the notice; the receipt is
            // still printed.
            if (posting.mobile.trimmed().isEmpty()) {
                platform::say(u"手机号不能为空!"_s);
            } else {
                const store::Fetched<counter::ShopSettingsRow> shop =
                    counter::ShopSettingsService(*session_.db).read();
                if (!shop)
                    platform::say(shop.message());
                else
                    messaging::sendNotice(posting.mobile.trimmed(),
                                          CountCardService::useNotice(shop->shopName, posting));
            }
        }
        // A failed print brings a warning and nothing more, as the saved use stands.
        const store::Result printed = counter::printSavedReceipt(
            *session_.db, counter::countCardReceipt(posting, session_.operatorName));
        if (!printed)
            warn(printed.message());
    }
    (void)ledger_->reload();
}

// Checks the right for the records here, because this way to the list does not go through the menu
// command that names it.
void CountCardWindow::openRecords() {
    if (!auth::checkPermission(session_, auth::Right::WalletRecords, this))
        return;
    LedgerWindow(LedgerWindow::Kind::CardUses, session_, std::nullopt, this).exec();
}

} // namespace wallet
