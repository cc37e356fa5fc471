// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/ui/AuditLogWindow.h"

#include "access/ui/PermissionGuard.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ListModel.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace audit {

namespace {

// Turns the window's controls into an AuditFilter, has auditQuery build the list query from it and
// loads that into the list. The constructor builds the controls, fills the drop-downs from the log
// and runs a first search; after that the query button and Return in the card field run the same
// search. The list reports its row count through a signal, which ends up in its status text.
// Export hands over the view as it stands, after a check of the operator's right.
const QString kTitle = u"操作日志"_s;
const QString kAll = u"全部"_s;

QDateEdit* datePicker(const QString& name, const QDate& date, QWidget* parent) {
    auto* picker = platform::named<QDateEdit>(name, date, parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(u"yyyy-MM-dd"_s);
    return picker;
}

// A drop-down whose first entry "全部" sets no condition; any other entry or typed text is
// matched exactly.
QComboBox* choiceBox(const QString& name, QWidget* parent) {
    auto* box = platform::named<QComboBox>(name, parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(110);
    box->addItem(kAll);
    return box;
}

// An empty result means no condition, because auditQuery skips empty texts. Both "全部" and a blank
// entry give it.
QString chosen(const QComboBox* box) {
    const QString text = box->currentText().trimmed();
    return text == kAll ? QString() : text;
}

} // namespace

AuditLogWindow::AuditLogWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    platform::makeFixedDialog(this, kTitle, QSize(1000, 560));
    const QDate today = session_.now().date();
    byDate_ = platform::named<QCheckBox>(u"选择框1"_s, u"日期"_s, this);
    byDate_->setChecked(true);
    // The first search covers the current month so far: opened on 2024-03-15, the range is
    // 2024-03-01 to 2024-03-15.
    from_ = datePicker(u"日期框1"_s, QDate(today.year(), today.month(), 1), this);
    to_ = datePicker(u"日期框2"_s, today, this);
    operator_ = choiceBox(u"操作员组合框"_s, this);
    action_ = choiceBox(u"操作组合框"_s, this);
    card_ = platform::named<QLineEdit>(u"会员卡号编辑框"_s, this);
    card_->setPlaceholderText(u"空：全部会员"_s);
    auto* query = platform::named<QPushButton>(u"查询超级按钮"_s, u"开始查询"_s, this);
    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    // Push buttons in a QDialog react to Return by default. Without this, Return in the card field
    // would press a button as well as start the search.
    for (QPushButton* b : {query, excel, exit})
        b->setAutoDefault(false);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session_.db, this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(byDate_);
    bar->addWidget(new QLabel(u"从"_s, this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(u"至"_s, this));
    bar->addWidget(to_);
    bar->addSpacing(8);
    bar->addWidget(new QLabel(u"操作员"_s, this));
    bar->addWidget(operator_);
    bar->addWidget(new QLabel(u"操作"_s, this));
    bar->addWidget(action_);
    bar->addWidget(new QLabel(u"会员卡号"_s, this));
    bar->addWidget(card_, 1);
    bar->addWidget(query);
    bar->addWidget(excel);
    bar->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);

    connect(query, &QPushButton::clicked, this, &AuditLogWindow::search);
    connect(card_, &QLineEdit::returnPressed, this, &AuditLogWindow::search);
    connect(excel, &QPushButton::clicked, this, &AuditLogWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &store::SettingsListView::rowCountChanged, this, &AuditLogWindow::showCount);

    // The choices come before the search, but adding entries leaves "全部" current, so the first
    // search has no operator or action condition.
    fillChoices();
    search();
}

void AuditLogWindow::fillChoices() {
    const std::pair<QComboBox*, store::Fetched<QStringList>> choices[] = {
        {operator_, loggedOperators(*session_.db)},
        {action_, loggedActions(*session_.db)},
    };
    for (const auto& [box, values] : choices) {
        // Without them the operator can still type a name.
        if (values)
            box->addItems(*values);
    }
}

// The dates are filled in even when the box is not ticked; auditQuery looks at them only when
// byDate is set.
AuditFilter AuditLogWindow::filter() const {
    return {.byDate = byDate_->isChecked(),
            .from = from_->date(),
            .to = to_->date(),
            .operatorName = chosen(operator_),
            .action = chosen(action_),
            .card = card_->text().trimmed()};
}

void AuditLogWindow::search() {
    // A list that cannot be read says so itself.
    const store::Fetched<qint64> rows = list_->load(auditQuery(filter()));
    // After a failed load the status text is left alone, so no count is claimed for a list that
    // was not read.
    if (rows)
        showCount(*rows);
}

void AuditLogWindow::showCount(qint64 rows) {
    list_->setStatusText(u"共 "_s + QString::number(rows) + u" 条记录"_s);
}

// The right is asked for at each click, so the button stays enabled and an operator without the
// right is stopped here.
void AuditLogWindow::exportList() {
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list_->view(), kTitle, list_->key());
}

} // namespace audit
