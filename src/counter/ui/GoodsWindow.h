#pragma once

#include "counter/CounterService.h"
#include "store/Session.h"

#include <QDialog>
#include <QTableWidget>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace counter {

class CardPanel;

// The goods grid `高级表格1` of the purchase and return windows: numbering, "商品名" with a
// drop-down of the goods names already recorded that contain the typed text, "金额".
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

signals:
    void leftForward();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void goOn(const QModelIndex& from);
    QString text(int row, int column) const;
};

// "购物或换货增加积分" and "退货或换货减积分": the card panel, the goods grid, the amount,
// cash, change, points and total boxes, the date, the notice and "详细记录". A saved
// transaction is followed by the level-change offer, the notice and the receipt; the window
// is then empty again with the focus in the card box for the next customer.
class GoodsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Purchase, Return };
    GoodsWindow(Kind kind, const store::Session& session, QWidget* parent = nullptr);
    ~GoodsWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void accepted();
    void refused();
    void sumLines();
    void recompute();
    void save();
    void afterSave(const Saved& saved, const CardCheck& check);
    void openRecords();
    void clearForNext();

    Kind kind_;
    store::Session session_;
    CounterService service_;
    CardPanel* panel_ = nullptr;
    GoodsGrid* grid_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* cash_ = nullptr;
    QLineEdit* change_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* total_ = nullptr;
    QDateEdit* date_ = nullptr;
    QCheckBox* notice_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* records_ = nullptr;
};

} // namespace counter
