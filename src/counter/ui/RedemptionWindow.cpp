// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/RedemptionWindow.h"

#include "access/ui/PermissionGuard.h"
#include "counter/ShopSettingsService.h"
#include "counter/ui/CardPanel.h"
#include "counter/ui/CounterWidgets.h"
#include "counter/ui/GiftPickerWindow.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "reports/ui/Entry.h"
#include "wallet/StoredValue.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// Exchanges a member's points for gifts or cash. An accepted card makes the save key and unlocks
// the inputs of the chosen kind; edits then run recompute(), which refreshes the line totals, the
// points and the balance after saving. save() packs the inputs into one form for the service and,
// once it is stored, empties the window. The methods share the card held by panel_, the prices in
// pointsEach_, which run parallel to the grid rows, and filling_, which marks the window's own
// writes to the grid so that they don't count as edits.
const QString kInstructions =
    u"\r\n1、错误保存的记录请到“会员积分增减历史记录”里把错误记录删除，然后重新录入即可。\r\n\r\n2、在礼品名称列的单元格上双击鼠标即可调出礼品库，可直接选择填入。"_s;

// A cell without an item reads as empty text, so callers need no null check.
QString cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item == nullptr ? QString() : item->text();
}

} // namespace

RedemptionWindow::RedemptionWindow(const store::Session& session, QWidget* parent)
    : CounterWindow(session, u"积分兑换"_s, QSize(663, 592), u"dhtz"_s, parent) {
    // Kind of redemption.
    auto* kindFrame = platform::named<QFrame>(u"外形框6"_s, this);
    kindFrame->setFrameShape(QFrame::StyledPanel);
    gifts_ = platform::named<QRadioButton>(u"兑换礼品单选框"_s, u"礼品"_s, kindFrame);
    cash_ = platform::named<QRadioButton>(u"兑换现金单选框"_s, u"现金"_s, kindFrame);
    gifts_->setChecked(true);
    auto* kindLayout = new QHBoxLayout(kindFrame);
    kindLayout->setContentsMargins(8, 2, 8, 2);
    kindLayout->addWidget(platform::named<QLabel>(u"标签24"_s, u"选择兑换方式"_s, kindFrame));
    kindLayout->addSpacing(12);
    kindLayout->addWidget(gifts_);
    kindLayout->addWidget(cash_);
    kindLayout->addStretch(1);

    // Gift lines.
    auto* giftHeading = platform::named<QLabel>(u"标签16"_s, u"本次兑换礼品清单"_s, this);
    auto* giftFrame = platform::named<QFrame>(u"外形框3"_s, this);
    giftFrame->setFrameShape(QFrame::StyledPanel);
    grid_ = platform::named<QTableWidget>(u"高级表格1"_s, kLines, 6, giftFrame);
    grid_->setHorizontalHeaderLabels({QString(), u"礼品名称"_s, u"包装"_s, u"兑换数量"_s,
                                      u"兑换一个本礼品需要积分"_s, u"合计兑换积分"_s});
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    const int widths[] = {26, 100, 46, 60, 140, 70};
    for (int c = 0; c < 6; ++c)
        grid_->horizontalHeader()->resizeSection(c, widths[c]);
    // The last column takes the width that is left, so its 70 is only a starting value.
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filling_ = true;
    for (int row = 0; row < kLines; ++row) {
        // One price per grid row from the start, so pointsEach_ can be indexed by row without a
        // size check.
        pointsEach_.append(store::Money());
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? QString::number(row + 1) : QString());
            // Setting the flags without ItemIsEditable leaves the quantity as the one column open
            // to typing. The others stay enabled and selectable, so the name cell still receives
            // the double-click that opens the picker.
            if (c != kQuantity)
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c >= kQuantity)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, c, item);
        }
    }
    filling_ = false;
    // Stays locked until enableKind() finds a card that may take gifts.
    grid_->setEnabled(false);
    auto* giftLayout = new QVBoxLayout(giftFrame);
    giftLayout->setContentsMargins(1, 1, 1, 1);
    giftLayout->addWidget(grid_);

    points_ = moneyBox(u"本次兑换积分编辑框"_s, this);
    cashAmount_ = moneyBox(u"本次兑换现金编辑框"_s, this);
    points_->setEnabled(false);
    cashAmount_->setEnabled(false);
    total_ = readOnlyBox(u"保存后的总积分编辑框"_s, this);
    date_ = platform::named<QDateEdit>(u"消费日期框"_s, session.now().date(), this);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(u"yyyy-MM-dd"_s);
    auto* values = new QGridLayout;
    values->addWidget(platform::named<QLabel>(u"标签17"_s, u"本次兑换积分"_s, this), 0, 0);
    values->addWidget(points_, 0, 1);
    values->addWidget(platform::named<QLabel>(u"标签18"_s, u"本次兑换现金"_s, this), 0, 2);
    values->addWidget(cashAmount_, 0, 3);
    values->addWidget(platform::named<QLabel>(u"标签22"_s, u"消费日期"_s, this), 1, 0);
    values->addWidget(date_, 1, 1);
    values->addWidget(platform::named<QLabel>(u"标签21"_s, u"保存后的总积分"_s, this), 1, 2);
    values->addWidget(total_, 1, 3);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(giftHeading, 0, Qt::AlignBottom);
    kindRow->addStretch(1);
    kindRow->addWidget(kindFrame);
    auto* left = new QVBoxLayout;
    left->addLayout(kindRow);
    left->addWidget(giftFrame, 1);
    left->addLayout(values);
    auto* work = new QHBoxLayout;
    work->addLayout(left, 1);
    auto* help = instructionsFrame(kInstructions, this);
    help->setFixedWidth(150);
    work->addWidget(help);

    arrange(work);

    // The two buttons exclude each other, so gifts_ toggles on a switch in either direction.
    // Connecting cash_ as well would run kindSwitched() twice and repeat a refusal message.
    connect(gifts_, &QRadioButton::toggled, this, &RedemptionWindow::kindSwitched);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kName)
            pickGift(row);
    });
    connect(grid_, &QTableWidget::cellActivated, this, [this](int row, int column) {
        if (column == kName)
            pickGift(row);
    });
    connect(grid_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // rowAt() gives -1 below the last row, and then nothing is asked.
        const int row = grid_->rowAt(at.y());
        if (row >= 0 && platform::ask(u"要清除该行礼品吗 ?"_s))
            clearLine(row);
    });
    connect(grid_, &QTableWidget::itemChanged, this, [this] {
        if (!filling_)
            recompute();
    });
    // Matters for cash, where the operator types the points; in gift mode recompute() fills this
    // box itself with its signals blocked.
    connect(points_, &QLineEdit::textChanged, this, &RedemptionWindow::recompute);
    connect(points_, &QLineEdit::returnPressed, this, [this] {
        cashAmount_->setFocus();
        cashAmount_->selectAll();
    });
    connect(cashAmount_, &QLineEdit::returnPressed, this, [this] {
        // Enter doesn't go through the button, so its enabled state has to be tested here.
        if (ok_->isEnabled())
            save();
    });
    connect(ok_, &QPushButton::clicked, this, &RedemptionWindow::save);
}

bool RedemptionWindow::cashChosen() const {
    return cash_->isChecked();
}

void RedemptionWindow::accepted() {
    // A new card opens a new save.
    key_ = wallet::newSaveKey();
    // 确定 is enabled even when the card's category refuses the chosen kind: enableKind() locks only
    // the inputs, and the operator can still switch to the other kind.
    ok_->setEnabled(true);
    enableKind(true);
    recompute();
}

void RedemptionWindow::refused() {
    ok_->setEnabled(false);
    enableKind(false);
    recompute();
}

void RedemptionWindow::kindSwitched() {
    enableKind(true);
    recompute();
}

// Unlocks the inputs that both the chosen kind and the card's category allow. Without a card
// nothing is allowed and nothing is said. With cash chosen and a category that permits gifts only,
// the grid, points and cash boxes are all locked, and the refusal is said if sayRefusal is set.
void RedemptionWindow::enableKind(bool sayRefusal) {
    const std::optional<CardCheck>& check = panel_->current();
    const bool cash = cashChosen();
    bool allowed = false;
    if (check) {
        allowed = cash ? check->member.cashAllowed : check->member.giftsAllowed;
        if (!allowed && sayRefusal)
            platform::say(cash ? u"对不起 ! 此卡不允许兑换现金 !"_s
                               : u"对不起 ! 此卡不允许兑换礼品 !"_s);
    }
    grid_->setEnabled(allowed && !cash);
    points_->setEnabled(allowed && cash);
    // For gifts the points come from the grid lines, so they must not be typed over.
    points_->setReadOnly(!cash);
    cashAmount_->setEnabled(allowed && cash);
    // A refusal leaves the focus where it is.
    if (!allowed)
        return;
    if (cash) {
        points_->setFocus();
        points_->selectAll();
    } else {
        grid_->setFocus();
        grid_->setCurrentCell(0, kName);
    }
}

// Being public, this checks the grid's state and the row range itself. Leaving the picker without
// a choice changes nothing in the row.
void RedemptionWindow::pickGift(int row) {
    if (!grid_->isEnabled() || row < 0 || row >= kLines)
        return;
    GiftPickerWindow picker(service_, this);
    picker.exec();
    if (!picker.chosen())
        return;
    const StockGift& g = *picker.chosen();
    // Holds back recompute() while the row is half filled; it runs once below, when name, price
    // and quantity agree.
    filling_ = true;
    grid_->item(row, kName)->setText(g.name);
    grid_->item(row, kUnit)->setText(g.unit);
    grid_->item(row, kEach)->setText(g.pointsEach.text());
    // lines() takes the price from here and not from the cell text, so the two must be set
    // together.
    pointsEach_[row] = g.pointsEach;
    // A quantity already in the row survives a change of gift: 3 stays 3, and only a blank becomes
    // 1.
    if (cell(grid_, row, kQuantity).trimmed().isEmpty())
        grid_->item(row, kQuantity)->setText(u"1"_s);
    filling_ = false;
    recompute();
    grid_->setCurrentCell(row, kQuantity);
    grid_->setFocus();
}

// Empties a row but keeps its number in column 0. The stored price is reset too, or lines() would
// pair a blank row with the old gift's price.
void RedemptionWindow::clearLine(int row) {
    filling_ = true;
    for (int c = kName; c <= kLineTotal; ++c)
        grid_->item(row, c)->setText(QString());
    pointsEach_[row] = store::Money();
    filling_ = false;
    recompute();
}

// Returns every grid row, blank ones included, so that the list index equals the row number;
// recompute() relies on that when it writes the totals back.
QList<GiftLine> RedemptionWindow::lines() const {
    QList<GiftLine> out;
    for (int row = 0; row < kLines; ++row)
        out.append({cell(grid_, row, kName), cell(grid_, row, kUnit), cell(grid_, row, kQuantity),
                    pointsEach_[row]});
    return out;
}

// Works out the points to be spent, from the grid for gifts or from the typed box for cash, and
// then the balance they would leave. `points` stays empty when the lines or the typed text give no
// valid figure, and the balance is then blank.
void RedemptionWindow::recompute() {
    const std::optional<CardCheck>& check = panel_->current();
    std::optional<store::Money> points;
    if (!cashChosen()) {
        // Line totals and their sum as the save counts them: a line the save would refuse
        // shows no total, and with one of them there is no sum either.
        const QList<GiftLine> all = lines();
        // Writing the totals fires itemChanged, which would otherwise start recompute() again from
        // inside itself.
        filling_ = true;
        for (int row = 0; row < kLines; ++row) {
            // There are two layers to test: the call can fail, and a successful one can still hold
            // no points. Either way the line total is blank.
            const store::Fetched<std::optional<store::Money>> line =
                CounterService::giftLinePoints(all[row]);
            grid_->item(row, kLineTotal)
                ->setText(line && line->has_value() ? (*line)->text() : QString());
        }
        filling_ = false;
        const store::Fetched<store::Money> sum = CounterService::giftPoints(all);
        if (sum)
            points = *sum;
        // Without the blocker, setText() would call recompute() again through textChanged. A zero
        // sum leaves the box blank but still counts as a figure, so the balance below shows the
        // member's present points.
        const QSignalBlocker block(points_);
        points_->setText(sum && !sum->isZero() ? sum->text() : QString());
    } else {
        const store::Fetched<store::Money> typed = store::Money::parse(points_->text());
        if (typed)
            points = *typed;
    }
    if (!check || !points) {
        total_->clear();
        return;
    }
    // With 500 points held and 120 to spend, the balance is 380. When minus() gives no result the
    // box is left empty.
    const std::optional<store::Money> total = check->member.member.points.minus(*points);
    total_->setText(total ? total->text() : QString());
}

void RedemptionWindow::save() {
    if (!panel_->current())
        return;
    // A copy, so the form below names the card that was there when saving began, whatever happens
    // in the panel while the question is open.
    const CardCheck check = *panel_->current();
    // The connection is tested only after a yes. Stopping here leaves the inputs and key_ as they
    // are.
    if (!platform::ask(u"确定保存兑换信息吗？"_s) || !connected())
        return;
    const bool cash = cashChosen();
    // Gift rows filled in before a switch to cash stay in the grid but are not sent. The points
    // text goes along for both kinds; for gifts it is the sum recompute() wrote.
    const RedemptionForm form{check.member.member.card,
                              cash,
                              cash ? QList<GiftLine>() : lines(),
                              points_->text(),
                              cashAmount_->text(),
                              date_->date(),
                              key_};
    const store::Fetched<Saved> saved =
        service_.redeem(form, session_.operatorName, session_.now());
    if (!saved) {
        // Saved after all (the connection broke after the commit): the next customer.
        if (saveFailed(saved.message(), key_))
            clearForNext();
        // If the save did not go through, the card, the inputs and key_ remain, so a retry carries
        // the same key.
        return;
    }
    afterSave(*saved, std::nullopt, &CounterService::redemptionNotice);
    clearForNext();
}

// The history needs its own permission, checked before anything opens. With a card accepted its
// number is passed along; otherwise no card is given.
void RedemptionWindow::openRecords() {
    if (!auth::checkPermission(session_, auth::Right::PointsHistory, this))
        return;
    const std::optional<CardCheck>& check = panel_->current();
    reports::openPointsHistory(auth::contextFor(session_, this),
                               check ? std::optional<QString>(check->member.member.card)
                                     : std::nullopt);
}

// Resets the window after a save. The choice between gifts and cash is kept for the next customer.
void RedemptionWindow::clearForNext() {
    key_.clear();
    for (int row = 0; row < kLines; ++row)
        clearLine(row);
    // total_ is cleared last because clearing points_ can run recompute(), which writes to total_.
    for (QLineEdit* box : {points_, cashAmount_, total_})
        box->clear();
    date_->setDate(session_.now().date());
    ok_->setEnabled(false);
    // The card must go before enableKind(), which reads it from the panel to decide what to lock.
    panel_->clear();
    enableKind(false);
    // Comes last, since enableKind() can move the focus itself.
    panel_->cardBox()->setFocus();
}

} // namespace counter
