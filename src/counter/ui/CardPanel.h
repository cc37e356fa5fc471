// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"
#include "store/Session.h"
#include "wallet/StoredValue.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace members {
class MemberPanel;
}

namespace counter {

// The card panel of the three counter windows: the member boxes with the fuzzy searches,
// the card box and the history boxes `历史消费次数编辑框` and `历史总积分编辑框` beside it.
// Enter in the card box, or a member taken from the search pop-up, runs the card check:
// a verbally lost card asks the verbal-loss question only, a replaced card the loss
// question (Yes opens the filtered loss list either way), an unknown card says
// "此卡号没找到!". An accepted card becomes the current member and sends accepted(); any
// refusal leaves no current member and sends refused(), with the card text selected in the
// card box so that the next swipe replaces it.
//
// An accepted card also shows the member's stored value in `储值余额编辑框` (principal and
// bonus together; the split and a locked payment password in its tip) and the count cards
// that can still be used, with the uses left per item, in `计次卡编辑框`. A read that fails
// there leaves the box empty with the reason in its tip: the card stays accepted.
class CardPanel : public QWidget {
    Q_OBJECT
public:
    explicit CardPanel(const store::Session& session, QWidget* parent = nullptr);

    const std::optional<CardCheck>& current() const { return current_; }
    // The current member's stored value, when it could be read.
    const std::optional<wallet::Balance>& balance() const { return balance_; }
    void check(const QString& card);
    // No current member, every box empty, the focus in the card box.
    void clear();
    QLineEdit* cardBox() const;
    members::MemberPanel* members() const { return members_; }

signals:
    void accepted();
    void refused();

private:
    void refuse();
    void showWallet(const CounterMember& member);
    void clearWallet();

    store::Session session_;
    CounterService service_;
    members::MemberPanel* members_ = nullptr;
    QLineEdit* visits_ = nullptr;
    QLineEdit* historyTotal_ = nullptr;
    QLineEdit* balanceBox_ = nullptr;
    QLineEdit* countCards_ = nullptr;
    std::optional<CardCheck> current_;
    std::optional<wallet::Balance> balance_;
};

} // namespace counter
