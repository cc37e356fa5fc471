// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/RechargeWindow.h"

#include "access/ui/PermissionGuard.h"
#include "counter/ShopSettingsService.h"
#include "counter/ui/CardPanel.h"
#include "counter/ui/CounterWidgets.h"
#include "messaging/ui/Entry.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "wallet/ui/LedgerWindows.h"
#include "wallet/ui/WalletDialogs.h"
#include "wallet/ui/WalletWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

// Runs a stored-value recharge at the counter for the card the panel currently holds. accepted()
// loads that member's balance into balance_, which decides whether the controls are enabled and
// feeds the preview in showBonus(). save() confirms, hands the typed texts to StoredValueService,
// and only after a successful posting reports, prints and resets the window for the next card. The
// side functions act on the same card and end in showBalance(), so the boxes follow what the
// database then holds.
const QString kInstructions =
    u"1、刷卡或输入卡号后回车，输入充值金额，按规则计算的赠送金额随即显示。\n\n2、回车依次到支付方式、备注，在备注里回车即保存。\n\n3、付款时先扣本金，再扣赠送。退款只退本金，赠送作废；已用掉的赠送从退款中扣回。"_s;

} // namespace

// Boxes and layouts come first, then the controls are disabled, and the signals are connected
// last. Nothing can be saved until accepted() has read a balance.
RechargeWindow::RechargeWindow(const store::Session& session, QWidget* parent)
    : CounterWindow(session, u"会员充值"_s, QSize(680, 700), u"czcz"_s, parent),
      wallet_(*session.db) {
    // The balance of the accepted card.
    auto* balanceBox = platform::named<QGroupBox>(u"储值余额分组框"_s, u"储值余额"_s, this);
    principal_ = counter::readOnlyBox(u"本金余额编辑框"_s, balanceBox);
    bonusBalance_ = counter::readOnlyBox(u"赠送余额编辑框"_s, balanceBox);
    total_ = counter::readOnlyBox(u"余额合计编辑框"_s, balanceBox);
    passwordState_ = platform::named<QLabel>(u"支付密码状态标签"_s, balanceBox);
    auto* balanceGrid = new QGridLayout(balanceBox);
    balanceGrid->addWidget(new QLabel(u"本金余额"_s, balanceBox), 0, 0);
    balanceGrid->addWidget(principal_, 0, 1);
    balanceGrid->addWidget(new QLabel(u"赠送余额"_s, balanceBox), 0, 2);
    balanceGrid->addWidget(bonusBalance_, 0, 3);
    balanceGrid->addWidget(new QLabel(u"余额合计"_s, balanceBox), 1, 0);
    balanceGrid->addWidget(total_, 1, 1);
    balanceGrid->addWidget(new QLabel(u"支付密码"_s, balanceBox), 1, 2);
    balanceGrid->addWidget(passwordState_, 1, 3);

    // This recharge.
    auto* rechargeBox = platform::named<QGroupBox>(u"本次充值分组框"_s, u"本次充值"_s, this);
    amount_ = counter::amountBox(u"充值金额编辑框"_s, rechargeBox);
    bonus_ = counter::readOnlyBox(u"赠送金额编辑框"_s, rechargeBox);
    after_ = counter::readOnlyBox(u"充值后余额编辑框"_s, rechargeBox);
    payment_ = platform::named<QComboBox>(u"支付方式组合框"_s, rechargeBox);
    payment_->addItems(paymentWays());
    note_ = platform::named<QLineEdit>(u"备注编辑框"_s, rechargeBox);
    note_->setMaxLength(100);
    auto* rechargeGrid = new QGridLayout(rechargeBox);
    rechargeGrid->addWidget(new QLabel(u"充值金额"_s, rechargeBox), 0, 0);
    rechargeGrid->addWidget(amount_, 0, 1);
    rechargeGrid->addWidget(new QLabel(u"赠送金额"_s, rechargeBox), 0, 2);
    rechargeGrid->addWidget(bonus_, 0, 3);
    rechargeGrid->addWidget(new QLabel(u"支付方式"_s, rechargeBox), 1, 0);
    rechargeGrid->addWidget(payment_, 1, 1);
    rechargeGrid->addWidget(new QLabel(u"充值后余额"_s, rechargeBox), 1, 2);
    rechargeGrid->addWidget(after_, 1, 3);
    rechargeGrid->addWidget(new QLabel(u"备注"_s, rechargeBox), 2, 0);
    rechargeGrid->addWidget(note_, 2, 1, 1, 3);

    // The member's other balance functions.
    refund_ = platform::named<QPushButton>(u"储值退款超级按钮"_s, u"储值退款"_s, this);
    password_ = platform::named<QPushButton>(u"设置支付密码超级按钮"_s, u"设置支付密码"_s, this);
    unlock_ = platform::named<QPushButton>(u"支付密码解锁超级按钮"_s, u"支付密码解锁"_s, this);
    adjust_ = platform::named<QPushButton>(u"手工调整超级按钮"_s, u"手工调整"_s, this);
    auto* side = new QVBoxLayout;
    // In a dialog an auto-default button can be pressed by Enter. These must not be, because Enter
    // steps through the amount, payment way and note.
    for (QPushButton* b : {refund_, password_, unlock_, adjust_}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(balanceBox);
    left->addWidget(rechargeBox);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(side);
    auto* work = new QVBoxLayout;
    work->addLayout(top);
    work->addWidget(counter::instructionsFrame(kInstructions, this), 1);
    work->addStretch(0);
    arrange(work);
    enableControls(false);

    // textChanged also fires when code changes the text, so the preview follows when save()
    // empties the box, not only when the operator types.
    connect(amount_, &QLineEdit::textChanged, this, &RechargeWindow::showBonus);
    new platform::EnterMovesFocus(amount_, payment_);
    new platform::EnterMovesFocus(payment_, note_);
    // Enter in the note passes the same gate as the button: while ok_ is disabled it does nothing.
    connect(note_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isEnabled())
            save();
    });
    connect(ok_, &QPushButton::clicked, this, &RechargeWindow::save);
    connect(refund_, &QPushButton::clicked, this, &RechargeWindow::refund);
    connect(password_, &QPushButton::clicked, this, &RechargeWindow::setPassword);
    connect(unlock_, &QPushButton::clicked, this, &RechargeWindow::unlock);
    connect(adjust_, &QPushButton::clicked, this, &RechargeWindow::adjust);
}

// Looks the key up before making one, so repeated calls for the same action and card return the
// same key until save() removes it. With no current card the slot is the action and an empty card
// number.
QString RechargeWindow::saveKey(const QString& action) {
    const std::optional<counter::CardCheck>& check = panel_->current();
    // The newline separates action from card, for example "充值", newline, "1001". save() builds the
    // same text by hand to remove the entry, so both places must change together.
    const QString slot = action + u'\n' + (check ? check->member.member.card : QString());
    auto it = keys_.find(slot);
    if (it == keys_.end())
        it = keys_.insert(slot, newSaveKey());
    return *it;
}

void RechargeWindow::enableControls(bool on) {
    // The element type is spelled out because the list mixes pointers to different widget classes,
    // from which no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{amount_, payment_, note_, refund_, password_,
                                                      unlock_, adjust_, ok_})
        w->setEnabled(on);
}

// A card alone is not enough: when the balance cannot be read, showBalance() leaves balance_ empty
// and the controls stay off. Otherwise the amount is selected, so the next digits replace an old
// figure.
void RechargeWindow::accepted() {
    showBalance();
    enableControls(balance_.has_value());
    if (!balance_)
        return;
    amount_->setFocus();
    amount_->selectAll();
}

// Also serves as the reset after a failed balance read and after a finished recharge. It leaves
// the amount and note alone; save() clears those itself.
void RechargeWindow::refused() {
    balance_.reset();
    for (QLineEdit* box : {principal_, bonusBalance_, total_, bonus_, after_})
        box->clear();
    passwordState_->clear();
    enableControls(false);
}

// Drops the old balance before reading, so no early return can leave one member's figures to be
// used for another. A failed read goes through refused(), which blanks the boxes as well.
void RechargeWindow::showBalance() {
    balance_.reset();
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check)
        return;
    const store::Fetched<Balance> read = wallet_.balanceOf(check->member.member.id);
    if (!read) {
        warn(read.message());
        refused();
        return;
    }
    balance_ = *read;
    principal_->setText(read->principal.fixedText());
    bonusBalance_->setText(read->bonus.fixedText());
    total_->setText(read->total().fixedText());
    // Locked is tested first, because a locked password would otherwise show merely as set.
    passwordState_->setText(read->locked()      ? u"已锁定"_s
                            : read->hasPassword ? u"已设置"_s
                                                : u"未设置"_s);
    // The empty style sheet takes the red away again when the next member, or the same one after
    // unlocking, is not locked.
    passwordState_->setStyleSheet(read->locked() ? u"color: #c00000;"_s : QString());
    // The balance after the recharge depends on balance_, so an amount already in the box has to
    // be previewed again.
    showBonus();
}

// Both boxes are emptied first, so every early return leaves them blank instead of showing figures
// for an earlier amount.
void RechargeWindow::showBonus() {
    bonus_->clear();
    after_->clear();
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check || !balance_)
        return;
    // Only for an amount the save takes: whole fen, above zero, storable.
    const QString typed = amount_->text().trimmed();
    // Counts the digits after the point: "12.345" has size 6 and its point at 2, giving 6 - 2 - 1
    // = 3, so there is no preview; "12.34" gives 2 and goes on. Without a point the index is -1
    // and the test is skipped.
    const qsizetype point = typed.indexOf(u'.');
    if (point >= 0 && typed.size() - point - 1 > 2)
        return;
    const store::Fetched<store::Money> amount = store::Money::parse(typed);
    if (!amount || amount->isZero() || amount->isNegative() || !amount->fitsStored())
        return;
    const store::Fetched<store::Money> bonus =
        wallet_.bonusFor(check->member.member.category, *amount, session_.now().date());
    if (!bonus)
        return; // the save says what is wrong
    // The total is old balance plus amount plus bonus, for example 100.00 + 200.00 + 20.00 =
    // 320.00. If sumOf gives no value, the bonus still shows and the total stays blank.
    bonus_->setText(bonus->fixedText());
    if (const std::optional<store::Money> after =
            store::Money::sumOf(QList<store::Money>{balance_->total(), *amount, *bonus}))
        after_->setText(after->fixedText());
}

void RechargeWindow::save() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check)
        return;
    const QString card = check->member.member.card;
    QString question = u"确定为会员【"_s + check->member.member.name + u"】充值 "_s +
                       amount_->text().trimmed() + u" 元"_s;
    // Read back from the preview box only to word the question. The form below carries no bonus,
    // so this figure does not decide what is posted.
    const store::Fetched<store::Money> bonus = store::Money::parse(bonus_->text());
    if (bonus && !bonus->isZero())
        question += u"，赠送 "_s + bonus->fixedText() + u" 元"_s;
    question += u"吗？"_s;
    if (!platform::ask(question))
        return;
    // The amount goes to the service as typed, not as the preview parsed it; the service decides
    // whether it is acceptable.
    const RechargeForm form{card, amount_->text(), payment_->currentText(), note_->text(),
                            saveKey(u"充值"_s)};
    const store::Fetched<Posting> posted =
        wallet_.recharge(form, session_.operatorName, session_.now());
    // A refused save keeps the form, the card and the key, so pressing save again is a retry under
    // the same key.
    if (!posted) {
        warn(posted.message());
        amount_->setFocus();
        amount_->selectAll();
        return;
    }
    // Removed only once the posting succeeded. Left in place, the key would be carried by the next
    // recharge of this card as well, which would then look like a retry.
    keys_.remove(u"充值\n"_s + card);
    afterPosting(*posted, true);
    amount_->clear();
    note_->clear();
    panel_->clear();
    refused();
    panel_->cardBox()->setFocus();
}

// The posting is already saved here, so a failing notice or receipt is only reported and undoes
// nothing. A missing mobile number or unreadable shop settings skip the notice, and the receipt is
// still printed.
void RechargeWindow::afterPosting(const Posting& posting, bool printReceipt) {
    platform::say(posting.message.isEmpty() ? u"充值成功!"_s : posting.message);
    if (posting.kind == Kind::Recharge && notice_->isChecked()) {
        if (posting.mobile.trimmed().isEmpty()) {
            platform::say(u"手机号不能为空!"_s);
        } else {
            const store::Fetched<counter::ShopSettingsRow> shop =
                counter::ShopSettingsService(*session_.db).read();
            if (!shop)
                platform::say(shop.message());
            else
                messaging::sendNotice(posting.mobile.trimmed(),
                                      StoredValueService::rechargeNotice(shop->shopName, posting));
        }
    }
    if (printReceipt) {
        const store::Result printed = counter::printSavedReceipt(
            *session_.db, counter::storedValueReceipt(posting, session_.operatorName));
        if (!printed)
            warn(printed.message());
    }
}

// Works without a card too: the ledger window then receives no card number instead of an empty
// one.
void RechargeWindow::openRecords() {
    if (!auth::checkPermission(session_, auth::Right::WalletRecords, this))
        return;
    const std::optional<counter::CardCheck>& check = panel_->current();
    LedgerWindow(LedgerWindow::Kind::Ledger, session_,
                 check ? std::optional<QString>(check->member.member.card) : std::nullopt, this)
        .exec();
}

// The card is tested before the permission, so without a card no permission check is made. The
// balance is reread however the dialog was closed.
void RechargeWindow::refund() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check || !auth::checkPermission(session_, auth::Right::RechargeRefund, this))
        return;
    RefundDialog dialog(session_, check->member.member.id, check->member.member.name, this);
    dialog.exec();
    showBalance();
}

void RechargeWindow::setPassword() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check)
        return;
    PasswordDialog(session_, check->member.member.card, this).exec();
    showBalance();
}

void RechargeWindow::unlock() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check || !auth::checkPermission(session_, auth::Right::PasswordUnlock, this))
        return;
    // Judged by the balance last read into balance_. If there is none, the request goes on and the
    // service answers.
    if (balance_ && !balance_->locked()) {
        platform::say(u"此会员的支付密码没有锁定。"_s);
        return;
    }
    if (!platform::ask(u"确定解锁会员【"_s + check->member.member.name + u"】的支付密码吗？"_s))
        return;
    const store::Fetched<Posting> done =
        wallet_.unlock(check->member.member.card, session_.operatorName, session_.now());
    if (!done)
        warn(done.message());
    else
        platform::say(done->message.isEmpty() ? u"支付密码已解锁!"_s : done->message);
    // Reread after a failure as well, so the password state shown is the stored one and not the
    // one assumed before the attempt.
    showBalance();
}

void RechargeWindow::adjust() {
    const std::optional<counter::CardCheck>& check = panel_->current();
    if (!check || !auth::checkPermission(session_, auth::Right::BalanceAdjustment, this))
        return;
    AdjustDialog(session_, check->member.member.card, this).exec();
    showBalance();
}

} // namespace wallet
