// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/HistoryWindows.h"

#include "access/ui/PermissionGuard.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

// Runs the points history and consumption records windows on a shared base that holds the
// controls, the list, the status bar and a background count. A query enters load(), which starts
// the count and reads the list without waiting for the figures; reload() repeats both with the
// list's present query. The count's result fills the status bar and also gives the list its row
// count. The derived windows supply the query for the controls and start their own first load, and
// the points window adds deletion, pop-up menu entries and the way to a document's goods lines.
QDateEdit* datePicker(const QString& name, const QDate& date, QWidget* parent) {
    auto* picker = platform::named<QDateEdit>(name, date, parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(u"yyyy-MM-dd"_s);
    return picker;
}

const QString kNoSelection =
    u"没有选中记录，不能进行删除操作。\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s;

} // namespace

QString onlyMemberText(const QString& name) {
    return u"仅显示【"_s + name + u"】"_s;
}

// Loads nothing itself: a virtual call made here would not reach the derived queryOfControls(), so
// each derived constructor ends with search() or load().
HistoryWindow::HistoryWindow(const store::Session& session, const QString& title, QSize size,
                             const QStringList& fields, const QString& sumCaption, QWidget* parent)
    : QDialog(parent), session_(session), sumCaption_(sumCaption) {
    platform::makeFixedDialog(this, title, size);
    const QDate today = session_.now().date();
    byDate_ = platform::named<QCheckBox>(u"选择框1"_s, u"日期"_s, this);
    from_ = datePicker(u"日期框1"_s, today, this);
    to_ = datePicker(u"日期框2"_s, today, this);
    field_ = platform::named<QComboBox>(u"组合框1"_s, this);
    field_->addItems(fields);
    field_->setCurrentIndex(0);
    text_ = platform::named<QLineEdit>(u"编辑框1"_s, this);
    auto* query = platform::named<QPushButton>(u"查询超级按钮"_s, u"开始查询"_s, this);
    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session_.db, this);
    // The list's full row count comes with the totals.
    list_->model()->setCounting(store::ListModel::Counting::Supplied);
    status_ = platform::named<QStatusBar>(u"状态条1"_s, this);
    status_->setSizeGripEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(byDate_);
    bar->addWidget(new QLabel(u"从"_s, this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(u"至"_s, this));
    bar->addWidget(to_);
    bar->addSpacing(12);
    bar->addWidget(field_);
    bar->addWidget(new QLabel(u"="_s, this));
    bar->addWidget(text_, 1);
    bar->addWidget(query);
    // An empty slot between the query and export buttons, which addButton() fills once the base is
    // built.
    buttons_ = new QHBoxLayout;
    bar->addLayout(buttons_);
    bar->addWidget(excel);
    bar->addWidget(exit);
    // Enter in the text field already starts a search; an auto-default button would be clicked by
    // the same key press.
    for (QPushButton* b : {query, excel, exit})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);

    connect(query, &QPushButton::clicked, this, &HistoryWindow::search);
    connect(text_, &QLineEdit::returnPressed, this, &HistoryWindow::search);
    connect(excel, &QPushButton::clicked, this, &HistoryWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // The list may ask for its row count before or after the totals arrive; completeList() handles
    // both.
    connect(list_->model(), &store::ListModel::rowCountWanted, this, &HistoryWindow::completeList);
}

HistoryWindow::~HistoryWindow() {
    // A count still running is interrupted; the window does not wait for it.
    totalsJob_.cancel();
}

void HistoryWindow::addButton(QPushButton* button) {
    button->setAutoDefault(false);
    buttons_->addWidget(button);
}

// The drop-down's index serves as the field number, so its items must keep the order of
// fieldTitles().
void HistoryWindow::search() {
    load(queryOfControls(
        {byDate_->isChecked(), from_->date(), to_->date(), field_->currentIndex(), text_->text()}));
}

void HistoryWindow::load(const store::ListQuery& query, const QString& only) {
    // Set before counting starts, because the interim and the final status messages both begin
    // with it.
    only_ = only;
    // Must precede the list's load: it clears totals_, so a row count wanted during loading is not
    // answered with the figures of the previous query.
    countTotals(query);
    // A list that cannot be read says so itself.
    (void)list_->load(query);
}

void HistoryWindow::reload() {
    // Same conditions, sort and "仅显示" text; the rows still there stay selected.
    countTotals(list_->model()->query());
    (void)list_->reload();
}

void HistoryWindow::countTotals(const store::ListQuery& query) {
    totalsJob_.cancel(); // the figures of an earlier load are no longer wanted
    // Empty means that no result is in yet, which makes completeList() wait.
    totals_.reset();
    countingTotals_ = true;
    status_->showMessage(only_ + u" 正在统计…"_s);
    // The work function holds a copy of the query, as it outlives this call, and touches no member
    // of the window; only the second function does.
    totalsJob_ = store::runInBackground(
        session_, this,
        [query](store::JobControl& control) { return reports::countTotals(control.db(), query); },
        [this](const store::Fetched<Totals>& totals) { showTotals(totals); });
}

void HistoryWindow::showTotals(const store::Fetched<Totals>& totals) {
    countingTotals_ = false;
    // A failure is stored too. So an empty totals_ means still counting, and a filled one holds
    // either figures or the reason there are none.
    totals_ = totals;
    // With "仅显示【A】" in only_, 3 rows and a sum of -12.5, the points window shows "仅显示【A】 合计次数：3
    // 合计积分：-12.5".
    status_->showMessage(totals ? only_ + totalsText(*totals, sumCaption_)
                                : only_ + u" "_s + totals.message());
    // The list may have asked while the count was running and got no answer then.
    completeList();
}

void HistoryWindow::completeList() {
    if (!totals_)
        return; // the count on its way completes the list when it arrives
    // The model gets an answer in both cases, the number or a failure, so it is not left waiting
    // after a failed count.
    store::ListModel* model = list_->model();
    if (*totals_)
        model->supplyRowCount((*totals_)->count);
    else
        model->supplyRowCount(store::Fetched<qint64>::failure(store::listReadFailedMessage()));
}

// The title comes from the derived window, the key from the list itself.
void HistoryWindow::exportList() {
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list_->view(), exportTitle(), list_->key());
}

PointsHistoryWindow::PointsHistoryWindow(const store::Session& session,
                                         const std::optional<QString>& card, QWidget* parent)
    : HistoryWindow(session, u"会员积分增减历史记录"_s, QSize(932, 512),
                    PointsHistory::fieldTitles(), u" 合计积分："_s, parent),
      history_(*session.db) {
    auto* remove = platform::named<QPushButton>(u"删除超级按钮"_s, u"删除"_s, this);
    addButton(remove);
    connect(remove, &QPushButton::clicked, this, &PointsHistoryWindow::remove);

    // The entries are added to the menu the list already has, below a separator.
    QMenu* menu = list()->contextMenu();
    menu->addSeparator();
    QAction* only = menu->addAction(u"仅显示当前会员"_s);
    only->setObjectName(u"仅显示当前会员"_s);
    QAction* all = menu->addAction(u"显示全部"_s);
    all->setObjectName(u"显示全部"_s);
    connect(only, &QAction::triggered, this, &PointsHistoryWindow::onlyCurrentMember);
    connect(all, &QAction::triggered, this, &PointsHistoryWindow::showAll);
    connect(list(), &store::SettingsListView::rowActivated, this, &PointsHistoryWindow::showGoods);

    if (card) {
        // A failed name lookup does not stop the list; the card number then stands in the caption
        // instead.
        const store::Fetched<QString> name = history_.memberName(*card);
        load(PointsHistory::forCard(*card), onlyMemberText(name ? *name : *card));
    } else {
        // The controls are still untouched here, with the date box unticked and the text empty, so
        // this lists every row.
        search();
    }
}

store::ListQuery PointsHistoryWindow::queryOfControls(const HistoryFilter& filter) const {
    return PointsHistory::query(filter);
}

QString PointsHistoryWindow::exportTitle() const {
    return u"会员积分增减历史记录"_s;
}

void PointsHistoryWindow::onlyCurrentMember() {
    const qint64 id = list()->currentId();
    // A negative id means there is no current row.
    if (id < 0)
        return;
    // The list hands out only the row's id, so card and name are read from the database; this also
    // fails when the row has since been deleted.
    const store::Fetched<HistoryEntry> entry = history_.entry(id);
    if (!entry) {
        platform::say(entry.message());
        return;
    }
    load(PointsHistory::forCard(entry->card), onlyMemberText(entry->name));
}

// Uses a default filter, not the controls, which keep what was entered.
void PointsHistoryWindow::showAll() {
    load(PointsHistory::query({}));
}

void PointsHistoryWindow::remove() {
    // Deletion takes the whole selection, unlike the member and goods actions, which work on a
    // single row.
    const QList<qint64> ids = list()->selectedIds();
    if (ids.isEmpty()) {
        platform::say(kNoSelection, u"提示信息"_s);
        return;
    }
    if (!platform::ask(u"当前选中记录数:"_s + QString::number(ids.size()) +
                       u"\r\n\r\n确实要删除选中的历史记录吗 ? 该操作不可恢复!"_s))
        return;
    // No value ends the deletion before anything is changed; an empty text would still count as a
    // value.
    const std::optional<QString> reason = platform::askReason(u"删除积分历史记录"_s);
    if (!reason)
        return;
    const store::Result removed = history_.remove(ids, *reason);
    if (removed)
        platform::say(removed.message());
    else
        platform::say(removed.message(), u"错误信息"_s, platform::MessageIcon::Critical);
    // Done after a failure as well, since the list may no longer match the database.
    reload();
}

// Goods lines have a right of their own, so being allowed to see the points history is not enough.
void PointsHistoryWindow::showGoods(qint64 id) {
    if (!auth::checkPermission(session_, auth::Right::ConsumptionRecords, this))
        return;
    const store::Fetched<HistoryEntry> entry = history_.entry(id);
    if (!entry) {
        platform::say(entry.message());
        return;
    }
    ConsumptionRecordsWindow(session_, *entry, this).exec();
}

ConsumptionRecordsWindow::ConsumptionRecordsWindow(const store::Session& session,
                                                   const std::optional<QString>& card,
                                                   QWidget* parent)
    : HistoryWindow(session, u"会员消费记录"_s, QSize(861, 512), ConsumptionRecords::fieldTitles(),
                    u" 合计金额："_s, parent) {
    if (card) {
        // A temporary PointsHistory serves just for the name lookup, with the same fallback to the
        // card number.
        const store::Fetched<QString> name = PointsHistory(*session.db).memberName(*card);
        load(ConsumptionRecords::forCard(*card), onlyMemberText(name ? *name : *card));
    } else {
        search();
    }
}

// Starts with the goods lines of one document. The controls do not show that restriction, and a
// search from them replaces it.
ConsumptionRecordsWindow::ConsumptionRecordsWindow(const store::Session& session,
                                                   const HistoryEntry& entry, QWidget* parent)
    : HistoryWindow(session, u"会员消费记录"_s, QSize(861, 512), ConsumptionRecords::fieldTitles(),
                    u" 合计金额："_s, parent) {
    // Name A and document 7 give the caption "仅显示【A】 单号：7", followed by the totals.
    load(ConsumptionRecords::forDocument(entry.card, entry.document),
         onlyMemberText(entry.name) + u" 单号："_s + entry.document);
}

store::ListQuery ConsumptionRecordsWindow::queryOfControls(const HistoryFilter& filter) const {
    return ConsumptionRecords::query(filter);
}

QString ConsumptionRecordsWindow::exportTitle() const {
    return u"会员消费记录"_s;
}

} // namespace reports
