// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/LossService.h"
#include "members/MemberLookup.h"
#include "store/Session.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace members {

class MemberPanel;

// "会员卡正式挂失": looks a member up by card and moves him to a new card number. After a
// replacement it shows the member under his new card.
class FormalLossWindow : public QDialog {
    Q_OBJECT
public:
    explicit FormalLossWindow(const store::Session& session, QWidget* parent = nullptr);
    ~FormalLossWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the member of `card`; false (and no member kept) when there is none, which is
    // said when `sayMissing`.
    bool showCard(const QString& card, bool sayMissing);
    void confirm();
    void openRecords();

    store::Session session_;
    MemberLookup lookup_;
    LossService service_;
    std::optional<QString> card_; // the looked-up member's card
    MemberPanel* panel_;
    QLineEdit* newCard_;
    QPushButton* ok_;
    QPushButton* exit_;
    QPushButton* records_;
};

} // namespace members
