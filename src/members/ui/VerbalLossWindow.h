// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/LossService.h"
#include "members/MemberLookup.h"
#include "store/Session.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace members {

class MemberPanel;

// "会员卡口头挂失与取消口头挂失": looks a member up by card and reports the card lost or
// cancels the report. After an action it shows the member's new state.
class VerbalLossWindow : public QDialog {
    Q_OBJECT
public:
    explicit VerbalLossWindow(const store::Session& session, QWidget* parent = nullptr);
    ~VerbalLossWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lookUp(const QString& card);
    // Shows the member of `card`; false (and no member kept) when there is none, which is
    // said when `sayMissing`.
    bool showCard(const QString& card, bool sayMissing);
    void confirm();

    store::Session session_;
    MemberLookup lookup_;
    LossService service_;
    std::optional<QString> card_; // the looked-up member's card
    MemberPanel* panel_;
    QLabel* lossLabel_;
    QRadioButton* report_;
    QRadioButton* cancel_;
    QPushButton* ok_;
    QPushButton* exit_;
};

} // namespace members
