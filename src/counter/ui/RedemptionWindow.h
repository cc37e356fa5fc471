// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"
#include "counter/ui/CounterWindow.h"
#include "store/Session.h"

class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace counter {

// "积分兑换": points for gifts from the stock or for cash. The category of the accepted card
// decides which kind may be used (said when the card is accepted and when the kind is
// switched, and checked again when saving). Gifts are chosen in "选择礼品" from the name
// column of the grid (double-click or Enter); a right click clears a line. The window makes
// the save's key when a card is accepted, so a second 确定 or a retry after a failure posts
// once.
class RedemptionWindow : public CounterWindow {
    Q_OBJECT
public:
    explicit RedemptionWindow(const store::Session& session, QWidget* parent = nullptr);

    // Grid columns.
    static constexpr int kName = 1;
    static constexpr int kUnit = 2;
    static constexpr int kQuantity = 3;
    static constexpr int kEach = 4;
    static constexpr int kLineTotal = 5;
    static constexpr int kLines = 12;

    // Opens the gift picker for a grid row (what a double-click on its name does).
    void pickGift(int row);

private:
    bool cashChosen() const;
    void accepted() override;
    void refused() override;
    void openRecords() override;
    void kindSwitched();
    void enableKind(bool sayRefusal);
    void clearLine(int row);
    void recompute();
    QList<GiftLine> lines() const;
    void save();
    void clearForNext();

    QRadioButton* gifts_ = nullptr;
    QRadioButton* cash_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* cashAmount_ = nullptr;
    QLineEdit* total_ = nullptr;
    QDateEdit* date_ = nullptr;
    QList<store::Money> pointsEach_; // per grid row, as the picker gave it
    bool filling_ = false;
    QString key_; // the idempotency key of the save under way
};

} // namespace counter
