// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/GoodsWindow.h"

#include "access/ui/PermissionGuard.h"
#include "counter/ui/CardPanel.h"
#include "counter/ui/CounterWidgets.h"
#include "counter/ui/PaymentPasswordDialog.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "reports/ui/Entry.h"
#include "wallet/StoredValue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// The name cell's editor: typed text, and a drop-down that lists the recorded goods names
// containing it when it opens.
class GoodsNameBox : public QComboBox {
public:
    // Typed text has to stay exactly as typed: NoInsert keeps Enter from adding it to the list,
    // and without a completer nothing is filled in behind the cursor. Reaching the bottom of the
    // drop-down loads the next page.
    GoodsNameBox(CounterService& service, QWidget* parent) : QComboBox(parent), service_(service) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        setFrame(false);
        connect(view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (value >= view()->verticalScrollBar()->maximum())
                fetchMore();
        });
    }

    // The filter is fixed when the list opens, so later pages match the first. clear() also
    // empties the edit field, hence the text is kept and put back: with "电" typed, the list shows
    // names containing it, no entry is selected and the cell still reads "电".
    void showPopup() override {
        const QString typed = currentText();
        filter_ = typed.trimmed();
        more_ = true;
        clear();
        fetchMore();
        setCurrentIndex(-1);
        setEditText(typed);
        QComboBox::showPopup();
    }

private:
    // The next page of names after the last one listed; a short page was the last.
    void fetchMore() {
        // Adding names moves the scroll bar, and the error message runs its own event loop; either
        // could call this again in the middle of a read.
        if (!more_ || fetching_)
            return;
        fetching_ = true;
        // The last listed name marks where the next page begins; an empty list passes a null
        // string and gets the first page.
        const store::Fetched<QStringList> names =
            service_.goodsNames(filter_, count() > 0 ? itemText(count() - 1) : QString());
        if (names) {
            const QString typed = currentText();
            const int current = currentIndex();
            addItems(*names);
            // Adding to the list must not change what stands in the cell.
            setCurrentIndex(current);
            setEditText(typed);
            // A full page may have more behind it. If the names end exactly on a page boundary,
            // one further read brings an empty page and stops the paging.
            more_ = names->size() >= CounterService::kNamesPage;
        } else {
            // Stops the paging until the list is opened again, so scrolling does not repeat the
            // same message.
            more_ = false;
            platform::say(names.message());
        }
        fetching_ = false;
    }

    CounterService& service_;
    QString filter_;
    bool more_ = false;
    bool fetching_ = false;
};

// Connects the name column's cells with GoodsNameBox: the cell's text goes into the edit field
// when editing starts and comes back from it at the end. The service is held by reference and must
// outlive the grid.
class GoodsNameDelegate : public QStyledItemDelegate {
public:
    GoodsNameDelegate(CounterService& service, QObject* parent)
        : QStyledItemDelegate(parent), service_(service) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return new GoodsNameBox(service_, parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Sets the text and not an index, because the list is still empty until the drop-down
        // opens.
        static_cast<QComboBox*>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // Trimming turns a name of blanks into an empty cell, as if nothing had been typed.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed());
    }

private:
    CounterService& service_;
};

const QString kInstructions =
    u"\r\n1、错误保存的记录请到“会员积分增减历史记录”里把错误记录删除，然后重新录入即可。\r\n\r\n2、不需要记录商品的情况，请直接填写“本次消费金额”，然后直接保存即可。\r\n\r\n3、商品名称和价格只需第一次手工输入，以后就可以在表格的下拉列表中进行选择。（操作方法：在表格中输入模糊检索条件然后点下拉列表进行选择，比如输入“电”，然后点下拉列表，这样列表中列出全部包含“电”的商品名称，如果要显示全部，请直接点表格的下拉列表）。"_s;

} // namespace

// The grid has a fixed number of lines and creates an item for each cell up front; rows are
// emptied for the next customer, not removed.
GoodsGrid::GoodsGrid(CounterService& service, QWidget* parent) : QTableWidget(kLines, 3, parent) {
    setHorizontalHeaderLabels({QString(), u"商品名"_s, u"金额"_s});
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    // A view does not own its delegates; the grid is given as parent so that this one is deleted
    // with it.
    setItemDelegateForColumn(kName, new GoodsNameDelegate(service, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(0, 28);
    horizontalHeader()->resizeSection(kName, 120);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // More lines than rows in sight: the bar is always there, so the viewport's width is
    // known when the columns are sized.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int row = 0; row < kLines; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // Without the selectable and editable flags, the row number can be neither changed nor
        // selected.
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Qt::AlignCenter);
        setItem(row, 0, number);
        setItem(row, kName, new QTableWidgetItem);
        auto* amount = new QTableWidgetItem;
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, kAmount, amount);
    }
}

QString GoodsGrid::text(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell == nullptr ? QString() : cell->text();
}

// Returns one entry per row, blank rows included and texts untrimmed; what counts as a goods line
// is left to the receiver.
QList<GoodsLine> GoodsGrid::lines() const {
    QList<GoodsLine> out;
    for (int row = 0; row < rowCount(); ++row)
        out.append({text(row, kName), text(row, kAmount)});
    return out;
}

// Gives no value when the amount column is blank, which sumLines() tells apart from a sum of zero.
// An unreadable amount adds nothing but still counts as an entry: "10", blank, "abc", "2.50" give
// 12.50, and "abc" alone gives a default Money. If an addition yields no result, the total before
// it stays.
std::optional<store::Money> GoodsGrid::sum() const {
    std::optional<store::Money> total;
    for (int row = 0; row < rowCount(); ++row) {
        const QString amount = text(row, kAmount).trimmed();
        if (amount.isEmpty())
            continue;
        const store::Fetched<store::Money> value = store::Money::parse(amount);
        const std::optional<store::Money> next =
            value ? total.value_or(store::Money()).plus(*value) : total;
        total = next ? next : total.value_or(store::Money());
    }
    return total;
}

// Relies on the constructor having put an item in each cell. Emptying cells emits itemChanged, so
// the window's sum follows along.
void GoodsGrid::clearLines() {
    for (int row = 0; row < rowCount(); ++row)
        for (const int column : {kName, kAmount})
            item(row, column)->setText(QString());
    setCurrentCell(0, kName);
}

// The editor opens only on a current cell, so the cell is set first; the operator can then type
// the first name at once.
void GoodsGrid::start() {
    setFocus();
    setCurrentCell(0, kName);
    edit(currentIndex());
}

// The base class goes first so that the viewport has its new width. With a viewport of 300, the
// amounts get 300 - 28 - 120 = 152 pixels; they never get fewer than 40.
void GoodsGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The amounts fill what the viewport leaves (its width excludes the vertical scroll bar),
    // so that their right-aligned figures stay in sight.
    const int rest = viewport()->width() - columnWidth(0) - columnWidth(kName);
    horizontalHeader()->resizeSection(kAmount, std::max(rest, 40));
}

void GoodsGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The columns fit the width; a name editor wider than its cell must not push the
    // numbering out of sight.
    QTableWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(0);
}

// Walks the lines in typing order: a name leads to the amount in the same row, an amount to the
// name in the next row. An empty name, or the amount of the last row, ends the list and emits
// leftForward(). So after one filled line, Enter on the blank second name leaves the grid.
void GoodsGrid::goOn(const QModelIndex& from) {
    if (!from.isValid())
        return;
    if (from.column() == kName && text(from.row(), kName).trimmed().isEmpty()) {
        emit leftForward();
        return;
    }
    const bool nextRow = from.column() == kAmount;
    const int row = nextRow ? from.row() + 1 : from.row();
    if (row >= rowCount()) {
        emit leftForward();
        return;
    }
    setCurrentCell(row, nextRow ? kName : kAmount);
    edit(currentIndex());
}

void GoodsGrid::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, Enter belongs to the editor and its effect arrives through
    // closeEditor(). Accepting the event here keeps it from going on to the dialog.
    if (platform::isEnterKey(event) && state() != QAbstractItemView::EditingState) {
        goOn(currentIndex());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void GoodsGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter in an editor submits it: go on to the next cell as the operator types on.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        // The cell is remembered before the editor closes, and NoHint keeps the base class from
        // moving by itself. The delegate has committed the text by then, so goOn() judges the new
        // name.
        const QModelIndex from = currentIndex();
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        goOn(from);
        return;
    }
    QTableWidget::closeEditor(editor, hint);
}

// The kind sets the titles, labels, colours and notice setting, and whether original_ exists. In a
// purchase window original_ stays null, so code that uses it has to test for that.
GoodsWindow::GoodsWindow(Kind kind, const store::Session& session, QWidget* parent)
    : CounterWindow(session,
                    kind == Kind::Purchase ? u"购物或换货增加积分"_s : u"退货或换货减积分"_s,
                    QSize(696, 592), kind == Kind::Purchase ? u"zjtz"_s : u"jstz"_s, parent),
      kind_(kind) {
    const bool purchase = kind == Kind::Purchase;

    // Goods lines.
    auto* goodsHeading = platform::named<QLabel>(u"标签16"_s, u"本次所购商品"_s, this);
    auto* goodsFrame = platform::named<QFrame>(u"外形框3"_s, this);
    goodsFrame->setFrameShape(QFrame::StyledPanel);
    grid_ = platform::named<GoodsGrid>(u"高级表格1"_s, service_, goodsFrame);
    auto* goodsLayout = new QVBoxLayout(goodsFrame);
    goodsLayout->setContentsMargins(1, 1, 1, 1);
    goodsLayout->addWidget(grid_);

    // Amounts.
    amount_ = amountBox(u"本次消费金额编辑框"_s, this);
    cash_ = moneyBox(u"现金收款编辑框"_s, this);
    cash_->setStyleSheet(purchase ? u"color: blue;"_s : u"color: #1e90ff;"_s);
    change_ = readOnlyBox(u"找零编辑框"_s, this);
    change_->setStyleSheet(u"color: red; font-weight: bold;"_s);
    auto* amounts = new QGridLayout;
    amounts->addWidget(
        platform::named<QLabel>(
            u"标签17"_s, purchase ? u"本次消费金额"_s : u" 本次退货金额\n换货请输入差价"_s, this),
        0, 0);
    amounts->addWidget(amount_, 0, 1);
    payment_ = platform::named<QComboBox>(u"支付方式组合框"_s, this);
    // The order matters: byBalance() takes index 1 for payment from the balance, and
    // clearForNext() goes back to index 0 for cash.
    payment_->addItems({paymentWayText(PaymentWay::Cash, !purchase),
                        paymentWayText(PaymentWay::Balance, !purchase)});
    auto* paymentLabel = platform::named<QLabel>(u"支付方式标签"_s, u"支付方式(&F)"_s, this);
    paymentLabel->setBuddy(payment_);
    amounts->addWidget(paymentLabel, 1, 0);
    amounts->addWidget(payment_, 1, 1);
    // A return puts the original number in row 2, which moves cash and change to rows 3 and 4; in
    // a purchase they are in rows 2 and 3.
    int row = 2;
    if (!purchase) {
        original_ = platform::named<QLineEdit>(u"原消费单号编辑框"_s, this);
        original_->setMaxLength(20);
        // Cash is selected at first, and this box is open for balance payments only;
        // paymentChanged() switches it.
        original_->setEnabled(false);
        amounts->addWidget(platform::named<QLabel>(u"原消费单号标签"_s, u"原消费单号"_s, this), row,
                           0);
        amounts->addWidget(original_, row++, 1);
    }
    amounts->addWidget(platform::named<QLabel>(u"标签18"_s, u"现金收款"_s, this), row, 0);
    amounts->addWidget(cash_, row++, 1);
    amounts->addWidget(platform::named<QLabel>(u"标签19"_s, u"找零:"_s, this), row, 0);
    amounts->addWidget(change_, row, 1);

    auto* pointsFrame = platform::named<QFrame>(u"外形框5"_s, this);
    pointsFrame->setFrameShape(QFrame::StyledPanel);
    points_ =
        readOnlyBox(purchase ? u"本次增加积分编辑框"_s : u"本次减少积分编辑框"_s, pointsFrame);
    total_ = readOnlyBox(u"保存后的总积分编辑框"_s, pointsFrame);
    auto* pointsGrid = new QGridLayout(pointsFrame);
    pointsGrid->setContentsMargins(6, 4, 6, 4);
    pointsGrid->addWidget(platform::named<QLabel>(u"标签20"_s,
                                                  purchase ? u"本次增加积分"_s : u"本次减少积分"_s,
                                                  pointsFrame),
                          0, 0);
    pointsGrid->addWidget(points_, 0, 1);
    pointsGrid->addWidget(platform::named<QLabel>(u"标签21"_s, u"保存后的总积分"_s, pointsFrame), 1,
                          0);
    pointsGrid->addWidget(total_, 1, 1);

    date_ = platform::named<QDateEdit>(u"消费日期框"_s, session.now().date(), this);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(u"yyyy-MM-dd"_s);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(platform::named<QLabel>(u"标签22"_s, u"消费日期"_s, this));
    dateRow->addWidget(date_, 1);

    auto* middle = new QVBoxLayout;
    middle->addLayout(amounts);
    middle->addWidget(pointsFrame);
    middle->addLayout(dateRow);
    middle->addStretch(1);

    auto* help = instructionsFrame(kInstructions, this);

    auto* goodsColumn = new QVBoxLayout;
    goodsColumn->addWidget(goodsHeading);
    goodsColumn->addWidget(goodsFrame, 1);
    auto* work = new QHBoxLayout;
    work->addLayout(goodsColumn, 5);
    work->addLayout(middle, 4);
    work->addWidget(help, 4);
    arrange(work);

    // Changes run in a chain: an edited cell calls sumLines(), which may set the amount box, whose
    // textChanged calls recompute(). Connecting after the grid is built spares a call for each
    // cell created.
    connect(grid_, &QTableWidget::itemChanged, this, &GoodsWindow::sumLines);
    connect(grid_, &GoodsGrid::leftForward, this, [this] {
        amount_->setFocus();
        amount_->selectAll();
    });
    connect(amount_, &QLineEdit::textChanged, this, &GoodsWindow::recompute);
    connect(cash_, &QLineEdit::textChanged, this, &GoodsWindow::recompute);
    // Enter goes to the next field that still matters: the cash box for cash, the original number
    // for a return to the balance. A balance purchase has no further field, so it saves.
    connect(amount_, &QLineEdit::returnPressed, this, [this] {
        if (!amountReady())
            return;
        if (!byBalance()) {
            cash_->setFocus();
            cash_->selectAll();
        } else if (original_ != nullptr) {
            original_->setFocus();
            original_->selectAll();
        } else if (ok_->isEnabled()) {
            save();
        }
    });
    if (original_ != nullptr)
        connect(original_, &QLineEdit::returnPressed, this, [this] {
            if (ok_->isEnabled())
                save();
        });
    // Connected after the entries were added, because the first one added becomes current and
    // would already emit the signal.
    connect(payment_, &QComboBox::currentIndexChanged, this, &GoodsWindow::paymentChanged);
    connect(cash_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isEnabled())
            save();
    });
    connect(ok_, &QPushButton::clicked, this, &GoodsWindow::save);
}

// The key is set before saving is possible, since save() hands it to the service. The figures are
// worked out again because ratio and rounding come from the card, even if the amount was typed
// earlier.
void GoodsWindow::accepted() {
    // A new card opens a new save.
    key_ = wallet::newSaveKey();
    ok_->setEnabled(true);
    recompute();
    grid_->start();
}

// With no current member, recompute() blanks the points. The old key can stay: save() returns
// without a member, and the next accepted card brings a new key.
void GoodsWindow::refused() {
    ok_->setEnabled(false);
    recompute();
}

// Example: lines of 10 and 5 put "15.00" in the box and in summed_. When both amounts are deleted,
// the box still equals summed_ and is emptied; had the operator typed 20 over it, the texts would
// differ and 20 would stay.
void GoodsWindow::sumLines() {
    // The amount follows the lines; when the last amount goes, so does the sum it left in
    // the box. An amount typed by the operator stays.
    const std::optional<store::Money> sum = grid_->sum();
    if (sum)
        summed_ = sum->fixedText();
    else if (!summed_.isEmpty() && amount_->text() == summed_)
        summed_.clear();
    else
        return;
    amount_->setText(summed_);
}

// Refreshes the preview of change, points and new total. These figures are for display: the save
// passes on the amount text and not the results shown here.
void GoodsWindow::recompute() {
    const store::Fetched<store::Money> amount =
        CounterService::typedAmount(amount_->text(), kind_ == Kind::Return);
    const store::Fetched<store::Money> cash = store::Money::parse(cash_->text());
    // Change appears once cash is entered and both amounts can be read: cash 100 against 80 shows
    // 20.00. An empty cash box shows none.
    if (!cash_->text().trimmed().isEmpty() && cash && amount)
        change_->setText(cash->minus(*amount).value_or(store::Money()).fixedText());
    else
        change_->clear();

    const std::optional<CardCheck>& check = panel_->current();
    std::optional<store::Money> points;
    if (check && amount)
        points = CounterService::pointsFor(*amount, check->member.ratio, check->rules.rounding);
    if (!points) {
        points_->clear();
        total_->clear();
        return;
    }
    const store::Money held = check->member.member.points;
    // With 100 points held and 15 for this amount, a purchase shows 115 and a return 85. If the
    // sum has no result, the total stays blank while the points are still shown.
    const std::optional<store::Money> total =
        kind_ == Kind::Purchase ? held.plus(*points) : held.minus(*points);
    points_->setText(points->text());
    total_->setText(total ? total->text() : QString());
}

bool GoodsWindow::byBalance() const {
    return payment_->currentIndex() == 1;
}

void GoodsWindow::paymentChanged() {
    // By balance no cash changes hands.
    const bool balance = byBalance();
    cash_->setEnabled(!balance);
    if (balance)
        cash_->clear();
    // Going back to cash empties the original number, because save() passes on the box's text even
    // when the box is disabled.
    if (original_ != nullptr) {
        original_->setEnabled(balance);
        if (!balance)
            original_->clear();
    }
    // Clearing an already empty cash box emits nothing, so the figures are refreshed explicitly.
    recompute();
}

// Decides whether a balance purchase may go on to the save. False means the operator has been told
// why or has cancelled the password, and the form stays as it is. The checks run from cheap to
// intrusive, so the member is asked for a password only when one is needed.
bool GoodsWindow::authorise(const CardCheck& check) {
    const store::Fetched<store::Money> amount =
        CounterService::typedAmount(amount_->text(), kind_ == Kind::Return);
    if (!amount)
        return true; // the save says what is wrong with the amount
    wallet::StoredValueService wallet(*session_.db);
    const qint64 member = check.member.member.id;
    // No password for a payment the balance cannot meet (the save checks again).
    const store::Fetched<wallet::Balance> held = wallet.balanceOf(member);
    // A balance that cannot be read does not stop the payment at this point; the password check
    // follows all the same.
    if (held && held->total() < *amount) {
        platform::say(u"储值余额不足!"_s, platform::defaultTitle(), platform::MessageIcon::Warning);
        return false;
    }
    const store::Fetched<bool> needed = wallet.needsPassword(member, *amount);
    if (!needed) {
        platform::say(needed.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return false;
    }
    if (!*needed)
        return true;
    const std::optional<QString> typed =
        PaymentPasswordDialog::ask(u"卡号 %1 本次储值支付 %2 元，请会员输入支付密码："_s.arg(
                                       check.member.member.card, amount->fixedText()),
                                   this);
    // Cancelling needs no message; the operator chose it.
    if (!typed)
        return false;
    const store::Result checked = wallet.checkPassword(member, *typed);
    if (!checked) {
        platform::say(checked.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return false;
    }
    return true;
}

// Whether the amount box holds an amount the save takes; otherwise the operator is told
// why, as 确定 would, and the amount is selected for typing over.
bool GoodsWindow::amountReady() {
    const store::Fetched<store::Money> amount =
        CounterService::typedAmount(amount_->text(), kind_ == Kind::Return);
    if (amount)
        return true;
    platform::say(amount.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
    amount_->setFocus();
    amount_->selectAll();
    return false;
}

// Confirms, makes sure of the database, settles the amount against the lines, authorises a balance
// purchase and then posts. Leaving at any step before the post keeps the form and its key.
void GoodsWindow::save() {
    if (!panel_->current())
        return;
    // A copy, because the questions below run their own event loops and the panel's current member
    // must not change under this save.
    const CardCheck check = *panel_->current();
    // The connection is tried only after a Yes, so declining costs no wait for the server.
    if (!platform::ask(u"确定保存当前消费吗？"_s) || !connected())
        return;
    const QList<GoodsLine> lines = grid_->lines();
    const store::Fetched<store::Money> amount =
        CounterService::typedAmount(amount_->text(), kind_ == Kind::Return);
    const std::optional<store::Money> sum = CounterService::goodsSum(lines);
    // Asks only when both figures exist: with no lines the typed amount stands alone. Lines adding
    // up to 30.00 against a typed 25 bring the question.
    if (amount && sum && *amount != *sum) {
        // Yes (the default, what Enter answers) saves the lines as they are; No goes back
        // to the amount.
        const QString label = kind_ == Kind::Purchase ? u"本次消费金额"_s : u"本次退货金额"_s;
        if (!platform::ask(u"商品金额合计 %1 与%2 %3 不一致, 按商品金额合计 %1 保存吗 ?"_s.arg(
                sum->fixedText(), label, amount->fixedText()))) {
            amount_->setFocus();
            amount_->selectAll();
            return;
        }
        // Has to happen before authorise() and the form, since both read the amount from this box.
        amount_->setText(sum->fixedText());
    }
    const bool balance = byBalance();
    // Follows the amount question because the need for a password depends on the final amount.
    // Returns skip it, as they take nothing from the balance.
    if (balance && kind_ == Kind::Purchase && !authorise(check))
        return;
    // The amount travels as typed text, and the key is the one made when the card was accepted, so
    // a second try after a failure carries the same key.
    const GoodsForm form{check.member.member.card,
                         lines,
                         amount_->text(),
                         date_->date(),
                         balance ? PaymentWay::Balance : PaymentWay::Cash,
                         original_ != nullptr ? original_->text() : QString(),
                         key_};
    const store::Fetched<Saved> saved =
        kind_ == Kind::Purchase ? service_.purchase(form, session_.operatorName, session_.now())
                                : service_.giveBack(form, session_.operatorName, session_.now());
    if (!saved) {
        // Saved after all (the connection broke after the commit): the next customer.
        if (saveFailed(saved.message(), key_))
            clearForNext();
        return;
    }
    if (saved->repeated) {
        // Posted before under this key: nothing new to offer, send or print.
        platform::say(saved->message);
        clearForNext();
        return;
    }
    const bool purchase = kind_ == Kind::Purchase;
    // A purchase can lift the member to a higher card level and a return can lower it, so the
    // offer looks in one direction only.
    afterSave(*saved, purchase ? LevelDirection::Up : LevelDirection::Down,
              purchase ? &CounterService::purchaseNotice : &CounterService::returnNotice);
    clearForNext();
}

// With a current member the records open for that card; otherwise no card is passed on.
void GoodsWindow::openRecords() {
    if (!auth::checkPermission(session_, auth::Right::ConsumptionRecords, this))
        return;
    const std::optional<CardCheck>& check = panel_->current();
    reports::openConsumptionRecords(auth::contextFor(session_, this),
                                    check ? std::optional<QString>(check->member.member.card)
                                          : std::nullopt);
}

// Resets the form after a finished save. Going back to cash also empties and disables the original
// number through paymentChanged(). Without a key and a current member nothing can be saved until
// the next card is accepted.
void GoodsWindow::clearForNext() {
    grid_->clearLines();
    for (QLineEdit* box : {amount_, cash_, change_, points_, total_})
        box->clear();
    payment_->setCurrentIndex(0);
    summed_.clear();
    key_.clear();
    date_->setDate(session_.now().date());
    ok_->setEnabled(false);
    // Comes after the grid is cleared, so that the focus ends up in the card box, ready for the
    // next swipe.
    panel_->clear();
    grid_->scrollToTop();
}

} // namespace counter
