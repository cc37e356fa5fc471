// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace counter {

// "支付密码": the member types the payment password of his stored value at the counter.
// The box `支付密码编辑框` shows no characters; Enter answers 确定, Esc 取消.
class PaymentPasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `prompt` names the card and the amount to be paid.
    PaymentPasswordDialog(const QString& prompt, QWidget* parent = nullptr);

    // Asks for the password; nothing when the operator cancels.
    static std::optional<QString> ask(const QString& prompt, QWidget* parent);

    QString typed() const;

private:
    QLineEdit* password_ = nullptr;
};

} // namespace counter
