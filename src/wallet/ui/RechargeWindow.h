// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/ui/CounterWindow.h"
#include "store/Session.h"
#include "wallet/StoredValue.h"

#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wallet {

// "会员充值": the card panel, the member's balance (principal and bonus apart, and whether a
// payment password is set or locked), the amount with the bonus the rules give shown as it
// is typed, the payment way and a note. From the keyboard: card and Enter, amount and
// Enter, payment way and Enter, note and Enter saves after the confirmation. Beside it the
// member's other balance functions: 储值退款, 设置支付密码, 支付密码解锁, 手工调整.
// Each save carries a key made when the window opened it; the same save retried posts once.
class RechargeWindow : public counter::CounterWindow {
    Q_OBJECT
public:
    explicit RechargeWindow(const store::Session& session, QWidget* parent = nullptr);

    // The idempotency key the next save of `action` for the current card carries.
    QString saveKey(const QString& action);

private:
    void accepted() override;
    void refused() override;
    void openRecords() override;
    void showBalance();
    void showBonus();
    void save();
    void refund();
    void setPassword();
    void unlock();
    void adjust();
    void afterPosting(const Posting& posting, bool printReceipt);
    void enableControls(bool on);

    StoredValueService wallet_;
    std::optional<Balance> balance_;
    QHash<QString, QString> keys_; // per action and card, until that save succeeds
    QLineEdit* principal_ = nullptr;
    QLineEdit* bonusBalance_ = nullptr;
    QLineEdit* total_ = nullptr;
    QLabel* passwordState_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* bonus_ = nullptr;
    QLineEdit* after_ = nullptr;
    QComboBox* payment_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* refund_ = nullptr;
    QPushButton* password_ = nullptr;
    QPushButton* unlock_ = nullptr;
    QPushButton* adjust_ = nullptr;
};

} // namespace wallet
