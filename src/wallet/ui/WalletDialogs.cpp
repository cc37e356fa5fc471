// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/WalletDialogs.h"

#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/PasswordBox.h"
#include "platform/ui/Widgets.h"
#include "store/ui/SettingsListView.h"
#include "wallet/ui/WalletWidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

// Provides the dialogs that refund a recharge, set a payment password and adjust a balance by
// hand. Each one collects input, leaves the decision to StoredValueService and shows the message
// that comes back; after a refusal the dialog stays open. The refund dialog also stays open after
// a success, with its list reloaded, so several recharges can be refunded in turn, while the other
// two close through accept(). Refunds and adjustments carry a key that survives a failed attempt,
// so trying again counts as the same operation.
RefundDialog::RefundDialog(const store::Session& session, qint64 memberId,
                           const QString& memberName, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"储值退款"_s, QSize(760, 420));
    auto* hint = platform::named<QLabel>(
        u"标签1"_s,
        u"会员【"_s + memberName +
            u"】的储值明细：选中要退款的充值记录，按“退款”。退款只退本金，赠送作废；"
            u"已用掉的赠送从退款中扣回。"_s,
        this);
    hint->setWordWrap(true);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session.db, this);
    payment_ = platform::named<QComboBox>(u"支付方式组合框"_s, this);
    payment_->addItems(paymentWays());
    auto* refund = button(u"退款超级按钮"_s, u"退款"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"退款方式"_s, this));
    bottom->addWidget(payment_);
    bottom->addStretch(1);
    bottom->addWidget(refund);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    connect(refund, &QPushButton::clicked, this, &RefundDialog::refundCurrent);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row starts the same refund as the button; the confirmation in refundCurrent()
    // still stands between the row and the posting.
    connect(list_, &store::SettingsListView::rowActivated, this, &RefundDialog::refundCurrent);
    (void)list_->load(StoredValueService::ledgerOf(memberId));
}

// Works in two steps: planRefund() supplies the figures for the question, then refund() does the
// posting. The second call gets only the row's id, not the planned amounts. A row that cannot be
// refunded is turned away by the plan, before the operator is asked anything.
void RefundDialog::refundCurrent() {
    // A negative id means that no row is selected.
    const qint64 id = list_->currentId();
    if (id < 0) {
        platform::say(u"请先选中要退款的充值记录!"_s);
        return;
    }
    const store::Fetched<StoredValueService::RefundPlan> plan = service_.planRefund(id);
    if (!plan) {
        warn(plan.message());
        return;
    }
    QString question = u"退款单号 "_s + plan->recharge.document + u"，充值本金 "_s +
                       plan->recharge.principalChange.fixedText() + u" 元。\n\n退还本金："_s +
                       plan->paidOut.fixedText() + u" 元\n作废赠送："_s +
                       plan->bonusForfeited.fixedText() + u" 元"_s;
    // The deduction for spent bonus is mentioned only when there is one, so an untouched bonus
    // adds no line of 0.00 to the question.
    if (!plan->bonusKeptBack.isZero())
        question += u"\n已用赠送扣回："_s + plan->bonusKeptBack.fixedText() + u" 元"_s;
    question += u"\n\n确定退款吗？"_s;
    if (!platform::ask(question))
        return;
    // The key is made after the operator has agreed and is stored under the row's id. A second try
    // at the same row finds it again, while another row gets its own.
    auto key = keys_.find(id);
    if (key == keys_.end())
        key = keys_.insert(id, newSaveKey());
    const store::Fetched<Posting> done =
        service_.refund(id, payment_->currentText(), *key, session_.operatorName, session_.now());
    if (!done) {
        warn(done.message());
        return;
    }
    // The iterator is still valid because nothing is inserted into keys_ after the lookup. On the
    // failure path above the entry stays for the retry.
    keys_.erase(key);
    refunded_ = true;
    platform::say(done->message.isEmpty() ? u"退款成功!"_s : done->message);
    (void)list_->reload();
}

PasswordDialog::PasswordDialog(const store::Session& session, const QString& card, QWidget* parent)
    : QDialog(parent), session_(session), card_(card) {
    platform::makeFixedDialog(this, u"设置支付密码"_s, QSize(360, 190));
    password_ = platform::named<QLineEdit>(u"支付密码编辑框"_s, this);
    confirmation_ = platform::named<QLineEdit>(u"确认支付密码编辑框"_s, this);
    // Both boxes get the same limit, so pasted text longer than 32 characters is cut alike in both
    // and the two can still match.
    for (QLineEdit* box : {password_, confirmation_}) {
        platform::makePasswordBox(box);
        box->setMaxLength(32);
    }
    auto* hint = platform::named<QLabel>(u"标签1"_s, u"两次都不输入即取消支付密码。"_s, this);
    hint->setStyleSheet(u"color: #404040;"_s);
    auto* ok = button(u"确定超级按钮"_s, u"确定"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* form = new QFormLayout;
    form->addRow(u"会员卡号"_s, new QLabel(card, this));
    form->addRow(u"支付密码"_s, password_);
    form->addRow(u"确认密码"_s, confirmation_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(bottom);

    // Enter goes from the password to the confirmation, and from there it saves.
    new platform::EnterMovesFocus(password_, confirmation_);
    connect(confirmation_, &QLineEdit::returnPressed, this, &PasswordDialog::save);
    connect(ok, &QPushButton::clicked, this, &PasswordDialog::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    password_->setFocus();
}

// The dialog does not compare the two texts itself; setPassword() receives both and judges them.
// After a refusal both boxes are emptied, since hidden text cannot be corrected by eye, and typing
// starts again at the first.
void PasswordDialog::save() {
    const store::Result done = StoredValueService(*session_.db)
                                   .setPassword(card_, password_->text(), confirmation_->text());
    if (!done) {
        warn(done.message());
        password_->clear();
        confirmation_->clear();
        password_->setFocus();
        return;
    }
    platform::say(done.message().isEmpty() ? u"支付密码设置成功!"_s : done.message());
    accept();
}

// key_ is made once for the life of the dialog. That is enough because the dialog closes after its
// one successful adjustment; a refused attempt that is repeated uses the same key, and a newly
// opened dialog has a new one.
AdjustDialog::AdjustDialog(const store::Session& session, const QString& card, QWidget* parent)
    : QDialog(parent), session_(session), card_(card), key_(newSaveKey()) {
    platform::makeFixedDialog(this, u"储值手工调整"_s, QSize(360, 230));
    kind_ = platform::named<QComboBox>(u"调整类型组合框"_s, this);
    // The enum value travels as item data and save() casts it back, so captions and order can
    // change without altering what is posted. The first item added becomes the preselected one.
    kind_->addItem(kindText(Kind::Adjustment), int(Kind::Adjustment));
    kind_->addItem(kindText(Kind::CarryOver), int(Kind::CarryOver));
    principal_ = platform::named<QLineEdit>(u"本金调整编辑框"_s, this);
    bonus_ = platform::named<QLineEdit>(u"赠送调整编辑框"_s, this);
    for (QLineEdit* box : {principal_, bonus_})
        box->setAlignment(Qt::AlignRight);
    reason_ = platform::named<QLineEdit>(u"调整原因编辑框"_s, this);
    reason_->setMaxLength(100);
    auto* hint = platform::named<QLabel>(
        u"标签1"_s, u"增加填正数，减少填负数（如 -20）；结转用于录入旧系统的期初余额。"_s, this);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #404040;"_s);
    auto* ok = button(u"确定超级按钮"_s, u"确定"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* form = new QFormLayout;
    form->addRow(u"会员卡号"_s, new QLabel(card, this));
    form->addRow(u"调整类型"_s, kind_);
    form->addRow(u"本金调整"_s, principal_);
    form->addRow(u"赠送调整"_s, bonus_);
    form->addRow(u"调整原因"_s, reason_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(bottom);

    new platform::EnterMovesFocus(principal_, bonus_);
    new platform::EnterMovesFocus(bonus_, reason_);
    connect(reason_, &QLineEdit::returnPressed, this, &AdjustDialog::save);
    connect(ok, &QPushButton::clicked, this, &AdjustDialog::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Typing starts at the principal, and the Enter chain does not pass the kind, so the
    // preselected kind applies unless the operator changes it.
    principal_->setFocus();
}

// Only the reason is checked here, and spaces alone count as empty. The two amounts go to the
// service as typed, and a refusal leaves all fields filled for correction.
void AdjustDialog::save() {
    if (reason_->text().trimmed().isEmpty()) {
        warn(u"请输入调整原因!"_s);
        reason_->setFocus();
        return;
    }
    if (!platform::ask(u"确定调整储值余额吗？"_s))
        return;
    const auto kind = static_cast<Kind>(kind_->currentData().toInt());
    const store::Fetched<Posting> done =
        StoredValueService(*session_.db)
            .adjust(card_, kind, principal_->text(), bonus_->text(), reason_->text().trimmed(),
                    key_, session_.operatorName, session_.now());
    if (!done) {
        warn(done.message());
        return;
    }
    // Set before the dialog closes, so adjusted() is already right when exec() returns to the
    // caller.
    adjusted_ = true;
    platform::say(done->message.isEmpty() ? u"调整成功!"_s : done->message);
    accept();
}

} // namespace wallet
