// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/LedgerWindows.h"

#include "access/ui/PermissionGuard.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ListModel.h"
#include "store/Text.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"
#include "wallet/ui/WalletWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

// Builds two dialogs: a list of ledger entries or count-card movements, and a grid of what is owed
// per card category. The list dialog serves five kinds with one constructor; search turns the kind
// and the boxes into one query, the list view loads it, and the row count goes into the status
// text. The grid dialog reads stored value and count cards separately, merges them by category
// name and adds a total row. Both load their data at the end of the constructor and ask for the
// spreadsheet right before an export.
QDateEdit* datePicker(const QString& name, const QDate& date, QWidget* parent) {
    auto* picker = platform::named<QDateEdit>(name, date, parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(u"yyyy-MM-dd"_s);
    return picker;
}

// The type box lists the kinds in this order. Each is stored there as an int and cast back in
// search, where a negative number means no filter, so a kind listed here needs a value of zero or
// more.
const Kind kLedgerKinds[] = {Kind::Recharge,   Kind::Payment,   Kind::Refund, Kind::Return,
                             Kind::Adjustment, Kind::CarryOver, Kind::Unlock};

} // namespace

QString LedgerWindow::title(Kind kind) {
    switch (kind) {
    case Kind::Ledger:
        return u"储值明细"_s;
    case Kind::Recharges:
        return u"充值记录"_s;
    case Kind::Payments:
        return u"储值消费记录"_s;
    case Kind::CardSales:
        return u"计次卡售卡记录"_s;
    case Kind::CardUses:
        return u"计次卡消费记录"_s;
    }
    return {};
}

LedgerWindow::LedgerWindow(Kind kind, const store::Session& session,
                           const std::optional<QString>& card, QWidget* parent)
    : QDialog(parent), kind_(kind), session_(session) {
    platform::makeFixedDialog(this, title(kind), QSize(932, 512));
    const QDate today = session_.now().date();
    // The range opens on the current month up to today: on 18 March it runs from 1 March to 18
    // March.
    from_ = datePicker(u"日期框1"_s, QDate(today.year(), today.month(), 1), this);
    to_ = datePicker(u"日期框2"_s, today, this);
    auto* query = button(u"查询超级按钮"_s, u"开始查询"_s, this);
    auto* excel = button(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session_.db, this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"日期 从"_s, this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(u"至"_s, this));
    bar->addWidget(to_);
    // Only the full ledger gets the type and card boxes. In the other four kinds type_ and card_
    // stay null, so code that uses them has to test the pointer or sit in the Ledger case.
    if (kind == Kind::Ledger) {
        type_ = platform::named<QComboBox>(u"类型组合框"_s, this);
        type_->addItem(u"全部"_s, -1);
        // Inside this class plain Kind means the window's own enum, so the kind of an entry has to
        // be written wallet::Kind.
        for (const wallet::Kind k : kLedgerKinds)
            type_->addItem(kindText(k), int(k));
        card_ = platform::named<QLineEdit>(u"会员卡号编辑框"_s, this);
        card_->setPlaceholderText(u"空：全部会员"_s);
        bar->addSpacing(8);
        bar->addWidget(new QLabel(u"类型"_s, this));
        bar->addWidget(type_);
        bar->addSpacing(8);
        bar->addWidget(new QLabel(u"会员卡号"_s, this));
        bar->addWidget(card_, 1);
        connect(card_, &QLineEdit::returnPressed, this, &LedgerWindow::search);
    } else {
        bar->addStretch(1);
    }
    bar->addWidget(query);
    bar->addWidget(excel);
    bar->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);

    connect(query, &QPushButton::clicked, this, &LedgerWindow::search);
    connect(excel, &QPushButton::clicked, this, &LedgerWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &store::SettingsListView::rowCountChanged, this, &LedgerWindow::showCount);

    // The card has to be in its box before search runs, because search reads the box and not the
    // argument. A kind without that box ignores the argument.
    if (card_ != nullptr && card)
        card_->setText(*card);
    search();
}

// Runs the query for the window's kind. In the full ledger a typed card takes precedence: the
// query is then built from the member id alone, and neither the dates nor the type box narrow it.
void LedgerWindow::search() {
    const QDate from = from_->date();
    const QDate to = to_->date();
    only_.clear();
    // Each case must either fill this or return, since it is dereferenced after the switch without
    // a test.
    std::optional<store::ListQuery> query;
    switch (kind_) {
    case Kind::Ledger: {
        const QString card = card_->text().trimmed();
        if (!card.isEmpty()) {
            const store::Fetched<Balance> member = StoredValueService(*session_.db).balance(card);
            // A failed lookup ends the search before load, so this search leaves the listed rows
            // as they are. The typed number is selected so that the next one typed replaces it.
            if (!member) {
                platform::say(member.message(), platform::defaultTitle(),
                              platform::MessageIcon::Warning);
                card_->selectAll();
                return;
            }
            // Set before load, because showCount puts this text in front of the count and is also
            // connected to the list's own signal.
            only_ = u"仅显示卡号【"_s + card + u"】 "_s;
            query = StoredValueService::ledgerOf(member->memberId);
            break;
        }
        const int type = type_->currentData().toInt();
        query = StoredValueService::ledger(
            from, to, type < 0 ? std::nullopt : std::optional<wallet::Kind>(wallet::Kind(type)));
        break;
    }
    case Kind::Recharges:
        query = StoredValueService::ledger(from, to, wallet::Kind::Recharge);
        break;
    case Kind::Payments:
        query = StoredValueService::ledger(from, to, wallet::Kind::Payment);
        break;
    case Kind::CardSales:
        query = CountCardService::sales(from, to);
        break;
    case Kind::CardUses:
        query = CountCardService::uses(from, to);
        break;
    }
    // A list that cannot be read says so itself.
    const store::Fetched<qint64> rows = list_->load(*query);
    if (rows)
        showCount(*rows);
}

// With card 1001 and 12 rows the text reads 仅显示卡号【1001】 共 12 条记录; without a card it starts at 共.
void LedgerWindow::showCount(qint64 rows) {
    list_->setStatusText(only_ + u"共 "_s + QString::number(rows) + u" 条记录"_s);
}

void LedgerWindow::exportList() {
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list_->view(), title(kind_), list_->key());
}

namespace {

// The order must match the header labels in the constructor and the texts in refresh, which are
// placed by position. kColumns stays last so that it equals the number of columns, eight here.
enum Column { kCategory, kMembers, kPrincipal, kBonus, kOwed, kCards, kUses, kUnused, kColumns };

} // namespace

LiabilityWindow::LiabilityWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    platform::makeFixedDialog(this, u"储值及计次卡负债"_s, QSize(800, 420));
    auto* heading = platform::formTitle(u"储值及计次卡负债"_s, this);
    heading->setObjectName(u"标签1"_s);
    auto* day = platform::named<QLabel>(
        u"标签2"_s,
        u"截至 "_s + store::timestampText(session_.now()).left(16) + u"，按会员卡类别统计"_s, this);
    grid_ = platform::named<QTableWidget>(u"高级表格1"_s, 0, kColumns, this);
    grid_->setHorizontalHeaderLabels({u"卡类别"_s, u"储值会员数"_s, u"本金余额"_s, u"赠送余额"_s,
                                      u"储值合计"_s, u"计次卡张数"_s, u"剩余次数"_s,
                                      u"未用金额"_s});
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* reread = button(u"刷新超级按钮"_s, u"刷新"_s, this);
    auto* excel = button(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* note = platform::named<QLabel>(
        u"标签3"_s,
        u"本金是会员实付的钱，退款时退还；赠送只能消费，不退现金。未用金额按计次卡实付金额 × "
        u"剩余次数 ÷ 总次数计算（已过期、已退卡的不计）。"_s,
        this);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #404040;"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(reread);
    bottom->addWidget(excel);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(day);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);

    connect(reread, &QPushButton::clicked, this, &LiabilityWindow::refresh);
    connect(excel, &QPushButton::clicked, this, [this] {
        if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
            store::openExport(this, session_.home, grid_, u"储值及计次卡负债"_s, QString());
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

// Rebuilds the grid from two separate reads. It is emptied first, so when either read fails the
// user gets the message and an empty grid, not old figures or half of the new ones.
void LiabilityWindow::refresh() {
    grid_->setRowCount(0);
    const store::Fetched<QList<Liability>> owed = StoredValueService(*session_.db).liability();
    if (!owed) {
        platform::say(owed.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return;
    }
    const store::Fetched<QList<CountOutstanding>> uses =
        CountCardService(*session_.db).outstanding(session_.now().date());
    if (!uses) {
        platform::say(uses.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return;
    }
    struct Line {
        qint64 members = 0;
        store::Money principal, bonus;
        qint64 cards = 0, uses = 0;
        store::Money unused;
    };
    QMap<QString, Line> lines; // by category, in the order of their names
    for (const Liability& l : *owed) {
        // Indexing creates the line when a category first turns up and finds it again later.
        // Entries of one category therefore add up in one row, and a category known to only one of
        // the two reads still gets its row.
        Line& line = lines[l.category];
        line.members += l.members;
        line.principal = line.principal.plus(l.principal).value_or(line.principal);
        line.bonus = line.bonus.plus(l.bonus).value_or(line.bonus);
    }
    for (const CountOutstanding& c : *uses) {
        Line& line = lines[c.category];
        line.cards += c.cards;
        line.uses += c.usesLeft;
        line.unused = line.unused.plus(c.value).value_or(line.unused);
    }
    Line total;
    // Fills one row, which must already exist because setItem does not add rows. The combined
    // stored value is worked out here from principal and bonus, so Line does not carry it.
    const auto put = [this](int row, const QString& category, const Line& line) {
        const QStringList texts{
            category,
            QString::number(line.members),
            line.principal.fixedText(),
            line.bonus.fixedText(),
            line.principal.plus(line.bonus).value_or(store::Money()).fixedText(),
            QString::number(line.cards),
            QString::number(line.uses),
            line.unused.fixedText()};
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(c == kCategory ? Qt::AlignLeft | Qt::AlignVCenter
                                                  : Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, c, item);
        }
    };
    int row = 0;
    // One row more than there are categories, for the total: with 3 categories the loop fills rows
    // 0 to 2 and leaves row at 3, where the total goes. With none, the total is the only row.
    grid_->setRowCount(int(lines.size()) + 1);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it, ++row) {
        // The map is sorted by name, so an empty category comes first and needs a readable label.
        put(row, it.key().isEmpty() ? u"（无类别）"_s : it.key(), *it);
        total.members += it->members;
        total.principal = total.principal.plus(it->principal).value_or(total.principal);
        total.bonus = total.bonus.plus(it->bonus).value_or(total.bonus);
        total.cards += it->cards;
        total.uses += it->uses;
        total.unused = total.unused.plus(it->unused).value_or(total.unused);
    }
    put(row, u"合计"_s, total);
    QFont bold = grid_->font();
    bold.setBold(true);
    for (int c = 0; c < kColumns; ++c)
        grid_->item(row, c)->setFont(bold);
}

} // namespace wallet
