// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"
#include "store/Session.h"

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
class CardPanel : public QWidget {
    Q_OBJECT
public:
    explicit CardPanel(const store::Session& session, QWidget* parent = nullptr);

    const std::optional<CardCheck>& current() const { return current_; }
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

    store::Session session_;
    CounterService service_;
    members::MemberPanel* members_ = nullptr;
    QLineEdit* visits_ = nullptr;
    QLineEdit* historyTotal_ = nullptr;
    std::optional<CardCheck> current_;
};

} // namespace counter
