// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/PaymentPasswordDialog.h"

#include "platform/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

// Prompts for a payment password and hands the typed text back to the caller, without checking it
// here. ask() is the whole cycle: it builds the dialog, runs it modally and reads the box only if
// the dialog was accepted.
PaymentPasswordDialog::PaymentPasswordDialog(const QString& prompt, QWidget* parent)
    : QDialog(parent) {
    platform::makeFixedDialog(this, u"支付密码"_s, QSize(320, 136));
    auto* text = platform::named<QLabel>(u"标签1"_s, prompt, this);
    text->setWordWrap(true);
    password_ = platform::named<QLineEdit>(u"支付密码编辑框"_s, this);
    password_->setEchoMode(QLineEdit::Password);
    // Longer input, pasted text included, is cut to 64 characters.
    password_->setMaxLength(64);
    auto* ok = platform::named<QPushButton>(u"确定超级按钮"_s, u"确定"_s, this);
    auto* cancel = platform::named<QPushButton>(u"取消超级按钮"_s, u"取消"_s, this);
    ok->setDefault(true);
    // Keeps 确定 the default button even when the focus moves to 取消.
    cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(password_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(password_, &QLineEdit::returnPressed, this, &QDialog::accept);
    password_->setFocus();
}

QString PaymentPasswordDialog::typed() const {
    return password_->text();
}

// An accepted but empty box gives an empty string, not nullopt, so the caller can tell it from a
// cancel.
std::optional<QString> PaymentPasswordDialog::ask(const QString& prompt, QWidget* parent) {
    PaymentPasswordDialog dialog(prompt, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Closing only hides the dialog, so the box still holds its text here; the dialog is destroyed
    // on return.
    return dialog.typed();
}

} // namespace counter
