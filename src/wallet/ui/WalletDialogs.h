// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"
#include "wallet/StoredValue.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLineEdit;

namespace store {
class SettingsListView;
}

namespace wallet {

// "储值退款": the ledger of one member; the chosen recharge row is refunded after the
// question that shows what is paid out, what bonus is forfeited and what is kept back for
// bonus already spent. One key per recharge, made when its refund is first planned.
class RefundDialog : public QDialog {
    Q_OBJECT
public:
    RefundDialog(const store::Session& session, qint64 memberId, const QString& memberName,
                 QWidget* parent = nullptr);
    // True once a refund was saved (the caller shows the new balance).
    bool refunded() const { return refunded_; }
    store::SettingsListView* list() const { return list_; }

private:
    void refundCurrent();

    store::Session session_;
    StoredValueService service_;
    store::SettingsListView* list_ = nullptr;
    QComboBox* payment_ = nullptr;
    QHash<qint64, QString> keys_;
    bool refunded_ = false;
};

// "设置支付密码": the new password twice; empty twice removes it.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const store::Session& session, const QString& card, QWidget* parent = nullptr);

private:
    void save();

    store::Session session_;
    QString card_;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
};

// "储值手工调整": signed changes of principal and bonus with the reason, as an adjustment or
// as an opening balance carried over from an earlier system.
class AdjustDialog : public QDialog {
    Q_OBJECT
public:
    AdjustDialog(const store::Session& session, const QString& card, QWidget* parent = nullptr);
    bool adjusted() const { return adjusted_; }

private:
    void save();

    store::Session session_;
    QString card_;
    QString key_;
    QComboBox* kind_ = nullptr;
    QLineEdit* principal_ = nullptr;
    QLineEdit* bonus_ = nullptr;
    QLineEdit* reason_ = nullptr;
    bool adjusted_ = false;
};

} // namespace wallet
