// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/AllMembersWindow.h"

#include "access/ui/PermissionGuard.h"
#include "messaging/ui/Entry.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "store/ListModel.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Builds the controls, wires them, fills the category box and ends with a first load, so the list
// is already requested when the caller runs exec(). The session's db pointer is dereferenced in
// the initializer list, before any check, so it must be set. From then on query() turns the
// controls into a new list and load() reports its size.
AllMembersWindow::AllMembersWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), lookup_(*session.db) {
    setWindowTitle(u"全部会员信息"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(true);
    resize(861, 512);
    setSizeGripEnabled(true);

    auto* conditions = new QGroupBox(u"查询条件"_s, this);
    byDate_ = platform::named<QCheckBox>(u"选择框1"_s, u"起用日期"_s, conditions);
    const QDate today = session.now().date();
    // Both date boxes start on the session's current day, so ticking the date condition without
    // touching them gives a range that begins and ends today.
    auto dateBox = [conditions, today](const QString& name) {
        auto* edit = platform::named<QDateEdit>(name, today, conditions);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        return edit;
    };
    from_ = dateBox(u"日期框1"_s);
    to_ = dateBox(u"日期框2"_s);
    byPoints_ = platform::named<QCheckBox>(u"选择框2"_s, u"积分区间"_s, conditions);
    pointsFrom_ = platform::named<QLineEdit>(u"编辑框1"_s, conditions);
    pointsTo_ = platform::named<QLineEdit>(u"编辑框2"_s, conditions);
    for (QLineEdit* e : {pointsFrom_, pointsTo_}) {
        e->setMaximumWidth(90);
        e->setAlignment(Qt::AlignRight);
    }
    byCategory_ = platform::named<QCheckBox>(u"选择框3"_s, u"卡类别"_s, conditions);
    category_ = platform::named<QComboBox>(u"组合框1"_s, conditions);
    // The box is editable so that filter() can take typed text as well as a listed name. NoInsert
    // keeps such text from being added to the drop-down when Enter is pressed.
    category_->setEditable(true);
    category_->setInsertPolicy(QComboBox::NoInsert);
    category_->setMinimumWidth(120);

    query_ = platform::named<QPushButton>(u"查询超级按钮"_s, u"开始查询"_s, this);
    export_ = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    selectAll_ = platform::named<QPushButton>(u"全选超级按钮"_s, u"全选"_s, this);
    invert_ = platform::named<QPushButton>(u"反选超级按钮"_s, u"反选"_s, this);
    mobiles_ =
        platform::named<QPushButton>(u"提取手机号超级按钮"_s, u"提取手机号/发送短信"_s, this);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then click one
    // that does not have the focus. keyPressEvent() relies on this being off.
    for (QPushButton* b : {query_, export_, exit_, selectAll_, invert_, mobiles_})
        b->setAutoDefault(false);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(byDate_);
    dateRow->addWidget(new QLabel(u"从"_s, conditions));
    dateRow->addWidget(from_);
    dateRow->addWidget(new QLabel(u"至"_s, conditions));
    dateRow->addWidget(to_);
    dateRow->addSpacing(16);
    dateRow->addWidget(byPoints_);
    dateRow->addWidget(pointsFrom_);
    dateRow->addWidget(new QLabel(u"≤ "_s, conditions));
    dateRow->addWidget(new QLabel(u"积分"_s, conditions));
    dateRow->addWidget(new QLabel(u"≤"_s, conditions));
    dateRow->addWidget(pointsTo_);
    dateRow->addStretch(1);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(byCategory_);
    categoryRow->addWidget(category_);
    categoryRow->addStretch(1);
    categoryRow->addWidget(query_);
    auto* conditionRows = new QVBoxLayout(conditions);
    conditionRows->addLayout(dateRow);
    conditionRows->addLayout(categoryRow);

    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session.db, this);
    status_ = platform::named<QStatusBar>(u"状态条1"_s, this);
    // The dialog already has its own size grip, and a status bar shows one by default, so this one
    // is turned off.
    status_->setSizeGripEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll_);
    buttons->addWidget(invert_);
    buttons->addWidget(mobiles_);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(exit_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(conditions);
    layout->addLayout(buttons);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);

    connect(query_, &QPushButton::clicked, this, &AllMembersWindow::query);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectAll_, &QPushButton::clicked, this, &AllMembersWindow::selectAll);
    connect(invert_, &QPushButton::clicked, this, &AllMembersWindow::invertSelection);
    // The right is tested at each click, not when the window opens, so the button stays enabled
    // for everybody. The export gets the view and not the conditions: ticking a box without
    // running the query does not change what is handed over.
    connect(export_, &QPushButton::clicked, this, [this] {
        if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
            store::openExport(this, session_.home, list_->view(), u"会员档案"_s, u"hy"_s);
    });
    // Works on the ids of the selected rows, which is what the select-all and invert buttons
    // prepare. It needs its own right, separate from the export's.
    connect(mobiles_, &QPushButton::clicked, this, [this] {
        if (auth::checkPermission(session_, auth::Right::SendMessages, this))
            messaging::extractMobiles(auth::contextFor(session_, this), list_->selectedIds());
    });
    // Connected before the first load below, so that a row count arriving later still reaches the
    // status bar.
    connect(list_, &store::SettingsListView::rowCountChanged, this, &AllMembersWindow::showCount);

    // A failure here is only reported. The window goes on with an empty drop-down, and a category
    // can still be typed.
    const store::Fetched<QStringList> names = lookup_.categoryNames();
    if (names)
        category_->addItems(*names);
    else
        platform::say(names.message());
    // Adding items to an empty combo box makes the first one current. Index -1 undoes that and
    // clears the edit text, so no category looks chosen at the start.
    category_->setCurrentIndex(-1);

    load(store::ListQuery::all(u"hy"_s));
}

AllMembersWindow::~AllMembersWindow() = default;

// Copies the controls as they stand. Values are filled in even when their box is unticked, so the
// three by... flags decide whether they count. The points go over as raw text, because nothing is
// parsed here.
MemberFilter AllMembersWindow::filter() const {
    MemberFilter f;
    f.byIssueDate = byDate_->isChecked();
    f.issuedFrom = from_->date();
    f.issuedTo = to_->date();
    f.byPoints = byPoints_->isChecked();
    f.pointsFrom = pointsFrom_->text();
    f.pointsTo = pointsTo_->text();
    f.byCategory = byCategory_->isChecked();
    f.category = category_->currentText();
    return f;
}

// The conditions can be rejected before anything is loaded. In that case the message is shown and
// the list keeps its previous rows and count.
void AllMembersWindow::query() {
    const store::Fetched<store::ListQuery> q = MemberLookup::allMembersQuery(filter());
    if (!q) {
        platform::say(q.message());
        return;
    }
    load(*q);
}

// Shared by the first load and by query(). A failed load blanks the status bar so that the count
// of an earlier list does not stay beside it. While the model's count is pending nothing is
// written here, and rowCountChanged brings the number to showCount() instead.
void AllMembersWindow::load(const store::ListQuery& query) {
    const store::Fetched<qint64> rows = list_->load(query); // a failure was shown
    if (!rows) {
        status_->showMessage(QString());
        return;
    }
    if (!list_->model()->countPending())
        showCount(*rows);
}

void AllMembersWindow::showCount(qint64 rows) {
    status_->showMessage(u" 当前显示会员数："_s + QString::number(rows));
}

// The click has moved the focus to the button, so it is given back to the list for the keyboard to
// work on the rows.
void AllMembersWindow::selectAll() {
    list_->view()->selectAll();
    list_->view()->setFocus();
}

void AllMembersWindow::invertSelection() {
    QTableView* view = list_->view();
    const int rows = view->model()->rowCount();
    const int columns = view->model()->columnCount();
    // Without rows or columns the corner indexes below would be invalid, for example row -1, so
    // there is nothing to toggle.
    if (rows == 0 || columns == 0)
        return;
    // One range from corner to corner covers the table: 3 rows and 5 columns give (0,0) to (2,4).
    // If only row 1 was selected, the toggle leaves rows 0 and 2 selected.
    const QItemSelection all(view->model()->index(0, 0),
                             view->model()->index(rows - 1, columns - 1));
    view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    view->setFocus();
}

// Enter is offered to the focused button first. Other keys must still reach QDialog, which closes
// the window on Escape.
void AllMembersWindow::keyPressEvent(QKeyEvent* event) {
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
