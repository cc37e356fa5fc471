// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"
#include "counter/ui/CounterWindow.h"
#include "store/Session.h"

#include <QTableWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace counter {

// The goods grid `高级表格1` of the purchase and return windows: numbering, "商品名" with a
// drop-down of the goods names already recorded that contain the typed text (a page at a
// time, the next one fetched as the list is scrolled to its end), "金额". The columns fill
// the grid's width and it scrolls only up and down, so the numbering stays in sight.
// Enter in a cell goes on to the next cell; Enter on an empty name leaves the grid
// (leftForward()).
class GoodsGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kLines = 20;
    static constexpr int kName = 1;
    static constexpr int kAmount = 2;

    GoodsGrid(CounterService& service, QWidget* parent = nullptr);

    QList<GoodsLine> lines() const;
    // The sum of the amounts that are numbers; nullopt when no line has an amount.
    std::optional<store::Money> sum() const;
    void clearLines();
    // The name cell of the first line, ready for typing.
    void start();
    // Scrolls to the cell's line; never sideways.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void leftForward();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void goOn(const QModelIndex& from);
    QString text(int row, int column) const;
};

// "购物或换货增加积分" and "退货或换货减积分": the card panel, the goods grid, the amount,
// cash, change, points and total boxes, the date, the notice and "详细记录". Enter in the
// amount box goes on to the cash box, or says what is wrong with the amount; an amount that
// differs from the goods lines' sum is asked about before saving. A saved transaction is
// followed by the level-change offer, the notice and the receipt; the window is then empty
// again with the focus in the card box for the next customer.
//
// `支付方式组合框` (Alt+F) pays a purchase in cash or from the member's stored value (储值),
// and gives a return back in cash or to stored value (退回储值, naming the purchase in
// `原消费单号编辑框`). By balance there is no cash to take: Enter in the amount saves a
// purchase and goes on to the original document of a return. The member's payment password
// is asked before the save when the shop's threshold and the member's settings call for it.
// The window makes the save's key when a card is accepted, so a second 确定 or a retry
// after a failure posts once.
class GoodsWindow : public CounterWindow {
    Q_OBJECT
public:
    enum class Kind { Purchase, Return };
    GoodsWindow(Kind kind, const store::Session& session, QWidget* parent = nullptr);

private:
    void accepted() override;
    void refused() override;
    void openRecords() override;
    void sumLines();
    void recompute();
    bool amountReady();
    bool byBalance() const;
    void paymentChanged();
    // The payment password, asked and checked on its own before the save: false when the
    // save must not go on (cancelled, wrong, locked, or the check failed; said why).
    bool authorise(const CardCheck& check);
    void save();
    void clearForNext();

    Kind kind_;
    GoodsGrid* grid_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* cash_ = nullptr;
    QLineEdit* change_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* total_ = nullptr;
    QDateEdit* date_ = nullptr;
    QComboBox* payment_ = nullptr;
    QLineEdit* original_ = nullptr; // returns only
    QString summed_;                // the amount as the goods lines last set it
    QString key_;                   // the idempotency key of the save under way
};

} // namespace counter
