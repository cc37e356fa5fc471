// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/ui/CounterWindow.h"
#include "store/Session.h"
#include "wallet/CountCards.h"

#include <QHash>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace store {
class SettingsListView;
}

namespace wallet {

// "计次卡售卡及消费": the card panel, the member's count cards with their items and uses
// left, selling a plan, one use of an item (确定 = 消费一次), reversing a use chosen in the
// member's count-card ledger below, and refunding a card's unused share. From the keyboard:
// card and Enter puts the focus on the first item with a use left; Enter there uses one after
// the confirmation. Each save carries a key made when the window opened it.
class CountCardWindow : public counter::CounterWindow {
    Q_OBJECT
public:
    explicit CountCardWindow(const store::Session& session, QWidget* parent = nullptr);

    // Tree columns.
    enum Column { kName, kSold, kLeft, kExpires, kPaid, kState, kColumns };

    QTreeWidget* cards() const { return cards_; }
    store::SettingsListView* ledger() const { return ledger_; }
    QString saveKey(const QString& action, qint64 target);

private:
    void accepted() override;
    void refused() override;
    void openRecords() override;
    void showCards(qint64 keepCard = -1, const QString& keepItem = {});
    void showPlans();
    void showPrice();
    void enableControls(bool on);
    void useCurrent();
    void reverseUse();
    void refundCard();
    void sell();
    void done(const CountPosting& posting, const QString& action, qint64 target);
    qint64 currentCardId() const;

    CountCardService service_;
    QList<MemberCard> held_;
    QList<Plan> plans_;
    QHash<QString, QString> keys_; // per action and target, until that save succeeds
    QTreeWidget* cards_ = nullptr;
    store::SettingsListView* ledger_ = nullptr;
    QComboBox* plan_ = nullptr;
    QLabel* price_ = nullptr;
    QComboBox* payment_ = nullptr;
    QPushButton* sell_ = nullptr;
    QPushButton* reverse_ = nullptr;
    QPushButton* refund_ = nullptr;
};

} // namespace wallet
