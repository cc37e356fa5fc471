// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/RemindersWindow.h"

#include "access/ui/PermissionGuard.h"
#include "messaging/ui/Entry.h"
#include "platform/IniFile.h"
#include "platform/Lunar.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ui/Export.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

// Builds the two-tab reminder dialog and feeds both of its lists from the session's database.
// Birthdays are read whole into a tree each time a day range is chosen, while lost customers go
// through a table model that counts first and then reads pages as rows are asked for. Switching to
// the second tab or changing the months hands that model a fresh query, which drops everything it
// had cached. Inverting works on the table's selection by row number, and extracting mobiles turns
// the selected rows into member ids through the model. The start-up check box and the start-up
// test share one ini entry.
const QString kSection = u"tx"_s;
const QString kKey = u"sr"_s;

} // namespace

// The lost customers as a lazy table: the count is known at once and only the pages on
// screen are read, each after the last member id of the page before it.
class LostCustomerModel final : public QAbstractTableModel {
public:
    // Also fixes the row arithmetic in at(): row 450 is offset 50 of page 2.
    static constexpr int pageSize = 200;
    // At most 24 × 200 = 4800 customers stay in memory, however long the list is.
    static constexpr int cachedPages = 24;

    using QAbstractTableModel::QAbstractTableModel;

    // Empty when `pages` is null. Returns the message when the count cannot be read.
    QString setPages(std::unique_ptr<LostCustomerPages> pages) {
        // The reset makes attached views drop their indexes and selection. All state of the
        // previous query has to go with it: a last id kept from another period would make at()
        // start a page at the wrong member.
        beginResetModel();
        pages_ = std::move(pages);
        count_ = 0;
        cache_.clear();
        recent_.clear();
        lastIds_.clear();
        failed_ = false;
        QString message;
        if (pages_) {
            // When counting fails the count stays 0, so the table is empty and at() never asks for
            // a page. The message goes back to the caller instead of being shown here, in the
            // middle of a reset.
            const store::Fetched<qint64> counted = pages_->count();
            if (counted)
                count_ = *counted;
            else
                message = counted.message();
        }
        endResetModel();
        return message;
    }

    // The member id of a row, -1 when it cannot be read.
    qint64 idAt(int row) const {
        // May query the database when the row's page is not cached, so calling it in row order is
        // cheapest.
        const LostCustomer* c = at(row);
        return c != nullptr ? c->id : -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no child rows, hence 0 under a valid parent. The count is 64-bit but Qt's
        // row numbers are int, so it is capped.
        return parent.isValid() ? 0 : int(std::min<qint64>(count_, INT_MAX));
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles leave before at(), so asking for a font or a colour never reads a page.
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const LostCustomer* c = at(index.row());
        if (c == nullptr)
            return {};
        switch (index.column()) {
        case 0:
            return c->card;
        case 1:
            return c->name;
        case 2:
            return c->lastActivity;
        case 3:
            return c->landline;
        default:
            return c->mobile;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titles{u"会员卡号"_s, u"会员姓名"_s, u"上次消费时间"_s,
                                        u"固定电话"_s, u"手机号码"_s};
        // value() gives an empty string for a section outside the five titles.
        return titles.value(section);
    }

private:
    // Returns a row from its cached page, reading that page first if needed. The pointer leads
    // into the cache, and a later call may evict the page, so use it before calling again.
    const LostCustomer* at(int row) const {
        if (!pages_ || row < 0 || row >= count_)
            return nullptr;
        const int p = row / pageSize;
        auto found = cache_.constFind(p);
        if (found == cache_.constEnd()) {
            // From the nearest page before it whose last member is known, else the start.
            auto known = lastIds_.lowerBound(p);
            // With no earlier page known, the read starts from id 0 and skips all rows before the
            // page: page 7 skips 1400.
            qint64 after = 0;
            qint64 skip = qint64(p) * pageSize;
            if (known != lastIds_.constBegin()) {
                // lowerBound() gives the first known page at or after p, so one step back is the
                // nearest page before it.
                --known;
                after = known.value();
                // Only the pages between the known one and p are skipped. If page 3 is the nearest
                // known one and p is 7, the read starts after page 3's last id and skips (7 - 3 -
                // 1) × 200 = 600 rows; for adjacent pages it skips none.
                skip = qint64(p - known.key() - 1) * pageSize;
            }
            const store::Fetched<QList<LostCustomer>> rows = pages_->page(after, skip, pageSize);
            // Nothing is cached on failure, so the row shows blank and the next access tries the
            // read again.
            if (!rows) {
                reportFailure(rows.message());
                return nullptr;
            }
            // An empty page has no last row to take an id from. It is still cached below, so its
            // rows stay blank without another query.
            if (!rows->isEmpty())
                lastIds_.insert(p, rows->last().id);
            // The front of recent_ is the page unused for longest. Its entry in lastIds_ stays, so
            // reading it or a later page again still has a near starting point.
            if (cache_.size() >= cachedPages)
                cache_.remove(recent_.takeFirst());
            found = cache_.insert(p, *rows);
            recent_.append(p);
        } else if (recent_.last() != p) {
            // Moves the page to the recently used end. Neighbouring cells mostly hit the same
            // page, and the test above spares them this search.
            recent_.removeOne(p);
            recent_.append(p);
        }
        const int offset = row % pageSize;
        // A page can be shorter than 200 rows, as the last one usually is; an offset past its end
        // counts as no customer.
        return offset < found->size() ? &found->at(offset) : nullptr;
    }

    // Pages are read while the view paints; the message waits for the event loop.
    void reportFailure(const QString& message) const {
        // One message per load is enough, since each cell painted could fail in the same way.
        // setPages() clears the flag.
        if (failed_)
            return;
        failed_ = true;
        // The lambda holds its own copy of the text and does not touch the model, which may be
        // gone by the time it runs.
        QTimer::singleShot(0, [message] { platform::say(message); });
    }

    std::unique_ptr<LostCustomerPages> pages_;
    qint64 count_ = 0;
    // The cache members are mutable because data() and idAt() are const yet fill them on demand.
    mutable QHash<int, QList<LostCustomer>> cache_;
    // Holds exactly the page numbers in cache_, least recently used first; the two must change
    // together.
    mutable QList<int> recent_;
    mutable QMap<int, qint64> lastIds_; // page → member id of its last row
    mutable bool failed_ = false;
};

// Only the exact text "1" switches the reminders on; any other value counts as off.
bool remindersAtStartup(const platform::DataHome& home) {
    return platform::IniFile(home.configPath()).value(kSection, kKey) == u"1"_s;
}

// Builds both tabs, then connects the signals, then does the first load. The order matters:
// setting the check box, the month and the tabs before connecting keeps these steps from writing
// the configuration or starting a query.
RemindersWindow::RemindersWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), reminders_(*session.db) {
    platform::makeFixedDialog(this, u"会员生日/流失客户提醒"_s, QSize(655, 512));
    const QDate today = session_.now().date();
    pages_ = platform::named<QTabWidget>(u"选择夹1"_s, this);

    // Birthdays.
    auto* birthdayPage = new QWidget;
    auto* frame1 = platform::named<QGroupBox>(u"外形框1"_s, birthdayPage);
    auto* three = platform::named<QPushButton>(u"三日超级按钮"_s, u"三日( 默认 )"_s, frame1);
    auto* five = platform::named<QPushButton>(u"五日超级按钮"_s, u"五日"_s, frame1);
    auto* solarLabel = platform::named<QLabel>(
        u"公历标签"_s, QString::number(today.month()) + u'-' + QString::number(today.day()),
        frame1);
    // The conversion may have no result for a date; the label is then left empty.
    const std::optional<platform::LunarDate> lunar = platform::toLunar(today);
    auto* lunarLabel = platform::named<QLabel>(
        u"农历标签"_s, lunar ? platform::monthDayText(*lunar) : QString(), frame1);
    for (QLabel* label : {solarLabel, lunarLabel}) {
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(red);
    }
    auto* atStartup = platform::named<QCheckBox>(u"选择框1"_s, u"软件启动后弹出此窗体"_s, frame1);
    // Shows what the next start-up will do.
    atStartup->setChecked(remindersAtStartup(session_.home));
    birthdays_ = platform::named<QTreeWidget>(u"超级列表框1"_s, birthdayPage);
    birthdays_->setRootIsDecorated(false);
    birthdays_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    birthdays_->setHeaderLabels({u"会员卡号"_s, u"会员姓名"_s, u"生日类型"_s, u"会员生日"_s,
                                 u"积分"_s, u"固定电话"_s, u"手机"_s});
    const QList<int> widths{80, 100, 70, 100, 60, 100, 100};
    for (int c = 0; c < widths.size(); ++c)
        birthdays_->setColumnWidth(c, widths[c]);
    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, birthdayPage);

    auto* dates = new QGridLayout;
    dates->addWidget(platform::named<QLabel>(u"标签1"_s, u"今日公历日期："_s, frame1), 0, 0);
    dates->addWidget(solarLabel, 0, 1);
    dates->addWidget(platform::named<QLabel>(u"标签4"_s, u"今日农历日期："_s, frame1), 1, 0);
    dates->addWidget(lunarLabel, 1, 1);
    auto* frameLayout = new QHBoxLayout(frame1);
    frameLayout->addWidget(three);
    frameLayout->addWidget(five);
    frameLayout->addSpacing(16);
    frameLayout->addLayout(dates);
    frameLayout->addStretch(1);
    frameLayout->addWidget(atStartup);
    auto* birthdayButtons = new QHBoxLayout;
    birthdayButtons->addStretch(1);
    birthdayButtons->addWidget(excel);
    auto* birthdayLayout = new QVBoxLayout(birthdayPage);
    birthdayLayout->addWidget(frame1);
    birthdayLayout->addWidget(birthdays_, 1);
    birthdayLayout->addLayout(birthdayButtons);
    pages_->addTab(birthdayPage, u"会员生日提醒"_s);

    // Lost customers.
    auto* lostPage = new QWidget;
    auto* frame2 = platform::named<QGroupBox>(u"外形框2"_s, lostPage);
    months_ = platform::named<QComboBox>(u"组合框1"_s, frame2);
    for (int m = 1; m <= 12; ++m)
        months_->addItem(QString::number(m));
    // The items start at 1, so index 5 preselects 6 months.
    months_->setCurrentIndex(5);
    auto* periodLayout = new QHBoxLayout(frame2);
    periodLayout->addWidget(platform::named<QLabel>(u"标签5"_s, u"超过"_s, frame2));
    periodLayout->addWidget(months_);
    periodLayout->addWidget(
        platform::named<QLabel>(u"标签6"_s, u"个月未在本店消费的会员列表"_s, frame2));
    periodLayout->addStretch(1);
    lostModel_ = new LostCustomerModel(this);
    lost_ = platform::named<QTableView>(u"超级列表框2"_s, lostPage);
    lost_->setModel(lostModel_);
    lost_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lost_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lost_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lost_->verticalHeader()->hide();
    // The hidden vertical header still decides the row height, here the font height plus 6 pixels.
    lost_->verticalHeader()->setDefaultSectionSize(lost_->fontMetrics().height() + 6);
    lost_->horizontalHeader()->setHighlightSections(false);
    const QList<int> lostWidths{100, 100, 150, 110, 120};
    for (int c = 0; c < lostWidths.size(); ++c)
        lost_->setColumnWidth(c, lostWidths[c]);
    auto* excel1 = platform::named<QPushButton>(u"导出超级按钮1"_s, u"EXCEL"_s, lostPage);
    auto* lostLayout = new QVBoxLayout(lostPage);
    lostLayout->addWidget(frame2);
    lostLayout->addWidget(lost_, 1);
    auto* lostExcel = new QHBoxLayout;
    lostExcel->addStretch(1);
    lostExcel->addWidget(excel1);
    lostLayout->addLayout(lostExcel);
    pages_->addTab(lostPage, u"流失客户提醒"_s);

    auto* selectAll = platform::named<QPushButton>(u"全选超级按钮1"_s, u"全选"_s, this);
    auto* invert = platform::named<QPushButton>(u"反选超级按钮1"_s, u"反选"_s, this);
    auto* extract =
        platform::named<QPushButton>(u"提取手机号超级按钮1"_s, u"提取手机号/发送短信"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    lostButtons_ = {selectAll, invert, extract};
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : lostButtons_)
        bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(exit);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could trigger one
    // of them.
    for (QPushButton* b : {three, five, excel, excel1, selectAll, invert, extract, exit})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(bottom);

    connect(three, &QPushButton::clicked, this, [this] { showBirthdays(3); });
    connect(five, &QPushButton::clicked, this, [this] { showBirthdays(5); });
    // Saves each change at once. If the file cannot be written, the user is told and the box goes
    // back to its earlier state.
    connect(atStartup, &QCheckBox::toggled, this, [this, atStartup](bool on) {
        platform::IniFile config(session_.home.configPath());
        if (config.setValue(kSection, kKey, on ? u"1"_s : u"0"_s))
            return;
        platform::say(config.notSavedMessage());
        // The box shows what the next start will do.
        const QSignalBlocker quiet(atStartup);
        // Unblocked, this would emit toggled again and start another write.
        atStartup->setChecked(!on);
    });
    connect(excel, &QPushButton::clicked, this,
            [this] { exportList(birthdays_, u"会员生日"_s, QString()); });
    connect(excel1, &QPushButton::clicked, this,
            [this] { exportList(lost_, u"流失客户"_s, u"lskh"_s); });
    connect(months_, &QComboBox::currentIndexChanged, this, &RemindersWindow::showLostCustomers);
    connect(pages_, &QTabWidget::currentChanged, this, &RemindersWindow::pageChanged);
    connect(selectAll, &QPushButton::clicked, lost_, &QTableView::selectAll);
    connect(invert, &QPushButton::clicked, this, &RemindersWindow::invertSelection);
    connect(extract, &QPushButton::clicked, this, &RemindersWindow::extractMobiles);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // Adding the first tab made it current before currentChanged was connected, so the handler is
    // called by hand to hide the lost-customer buttons.
    pageChanged(0);
    showBirthdays(3);
}

// Takes the current date at each call, so a window left open overnight lists from the new day at
// the next click.
void RemindersWindow::showBirthdays(int days) {
    const store::Fetched<QList<BirthdayRow>> rows =
        reminders_.birthdays(session_.now().date(), days);
    // Cleared on failure too, so that rows of the earlier range don't stand beside the error.
    birthdays_->clear();
    if (!rows) {
        platform::say(rows.message());
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const BirthdayRow& r : *rows) {
        auto* item = new QTreeWidgetItem(
            QStringList{r.card, r.name, r.kind, r.birthday, r.points, r.landline, r.mobile});
        // The member id travels with the item, as none of the visible columns holds it.
        item->setData(0, Qt::UserRole, r.id);
        items << item;
    }
    // The tree takes ownership of the items, and adding them in one call avoids an update for each
    // row.
    birthdays_->addTopLevelItems(items);
}

void RemindersWindow::pageChanged(int page) {
    const bool lostPage = page == 1;
    for (QPushButton* b : lostButtons_)
        b->setVisible(lostPage);
    // Runs at every switch to this tab, so the list is read anew and its earlier selection is
    // lost.
    if (lostPage)
        showLostCustomers();
}

void RemindersWindow::showLostCustomers() {
    // The model takes over the pages object. Index 0 stands for 1 month, hence the + 1.
    const QString failed = lostModel_->setPages(std::make_unique<LostCustomerPages>(
        *session_.db, session_.now().date(), months_->currentIndex() + 1));
    if (failed.isEmpty())
        return;
    // Drops the query that failed, leaving an empty model without a source, before the message is
    // shown.
    lostModel_->setPages(nullptr);
    platform::say(failed);
}

void RemindersWindow::invertSelection() {
    // Whole runs of rows, so that a long list inverts as fast as a short one.
    QItemSelectionModel* selection = lost_->selectionModel();
    const int rows = lostModel_->rowCount();
    const int last = lostModel_->columnCount() - 1;
    QItemSelection inverted;
    int start = -1;
    // Goes one step past the last row, where take is false, so that a run reaching the end is
    // closed as well. With 5 rows and rows 1 and 2 selected, the runs are 0 to 0 and 3 to 4.
    for (int r = 0; r <= rows; ++r) {
        const bool take = r < rows && !selection->isRowSelected(r, {});
        if (take && start < 0)
            start = r;
        if (!take && start >= 0) {
            // Each range spans all columns, because selectedRows() returns only rows selected in
            // full.
            inverted.select(lostModel_->index(start, 0), lostModel_->index(r - 1, last));
            start = -1;
        }
    }
    // Replaces the old selection in one step; if every row was selected, inverted is empty and
    // this just clears.
    selection->select(inverted, QItemSelectionModel::ClearAndSelect);
}

void RemindersWindow::extractMobiles() {
    if (!auth::checkPermission(session_, auth::Right::SendMessages, this))
        return;
    QList<int> rows;
    for (const QModelIndex& index : lost_->selectionModel()->selectedRows())
        rows << index.row();
    // The selection lists rows in no fixed order. Sorted, they visit each page in one stretch, so
    // a selection wider than the cache does not read pages twice, and the ids follow the list's
    // order.
    std::sort(rows.begin(), rows.end());
    QList<qint64> ids;
    for (const int r : rows)
        if (const qint64 id = lostModel_->idAt(r); id >= 0)
            ids << id;
    messaging::extractMobiles(auth::contextFor(session_, this), ids);
}

void RemindersWindow::exportList(const QAbstractItemView* list, const QString& title,
                                 const QString& key) {
    // Both EXCEL buttons come through here, so the permission check covers either list.
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list, title, key);
}

} // namespace reports
