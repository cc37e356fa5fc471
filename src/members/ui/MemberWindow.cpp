// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/MemberWindow.h"

#include "access/ui/PermissionGuard.h"
#include "maintenance/ui/Entry.h"
#include "members/ui/ImportWindow.h"
#include "members/ui/MemberEditor.h"
#include "messaging/ui/Entry.h"
#include "platform/Prompt.h"
#include "platform/ui/BusyNotice.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "store/ui/SettingsListView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Lists the members that match a search field and text, and starts the work on them. The list view
// holds the rows and the selection; the handlers take ids from it, hand them to MemberService or a
// dialog, and reload after adding, editing, deleting, importing or converting. The count in the
// status bar reaches showCount from search, from reload and from the list's own signal. Messages,
// points recalculation and import ask for a permission before they start.
const QString kMultiSelectHint = u"\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s;

} // namespace

MemberWindow::MemberWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"新增/修改会员信息"_s, QSize(861, 512));

    auto* searchBox = new QGroupBox(u"快速检索"_s, this);
    field_ = platform::named<QComboBox>(u"组合框1"_s, searchBox);
    // search() passes the chosen position on as the field, so the entries must keep the order in
    // which MemberService gives them.
    field_->addItems(MemberService::searchFields());
    text_ = platform::named<QLineEdit>(u"编辑框1"_s, searchBox);
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->addWidget(field_);
    searchLayout->addWidget(new QLabel(u"包含"_s, searchBox));
    searchLayout->addWidget(text_, 1);

    auto* navigation = new QGroupBox(u"操作导航"_s, this);
    auto* addButton = platform::named<QPushButton>(u"新增超级按钮"_s, u"新增"_s, navigation);
    auto* editButton = platform::named<QPushButton>(u"修改超级按钮"_s, u"修改"_s, navigation);
    auto* deleteButton = platform::named<QPushButton>(u"删除超级按钮"_s, u"删除"_s, navigation);
    auto* importButton =
        platform::named<QPushButton>(u"导入超级按钮"_s, u"批量导入会员档案"_s, navigation);
    auto* exitButton = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, navigation);
    auto* navigationLayout = new QHBoxLayout(navigation);
    for (QPushButton* b : {addButton, editButton, deleteButton, importButton, exitButton}) {
        b->setAutoDefault(false);
        navigationLayout->addWidget(b);
    }

    list_ = new store::SettingsListView(*session.db, this);
    list_->setObjectName(u"超级列表框1"_s);
    status_ = platform::named<QStatusBar>(u"状态条1"_s, this);
    status_->setSizeGripEnabled(false);

    // The pop-up menu "短信": the list's own column entries in the middle.
    QMenu* menu = list_->contextMenu();
    menu->setTitle(u"短信"_s);
    QAction* columns = list_->chooseColumnsAction();
    auto* selectAllAction = new QAction(u"全选"_s, menu);
    auto* invertAction = new QAction(u"反选"_s, menu);
    auto* messageAction = new QAction(u"提取手机号/发送短信"_s, menu);
    // Both insertions go in front of the column chooser, giving the three actions, a separator and
    // then that entry. What is added below with addSeparator and addMenu lands at the end of the
    // menu.
    menu->insertActions(columns, {selectAllAction, invertAction, messageAction});
    menu->insertSeparator(columns);
    menu->addSeparator();
    QMenu* convert = menu->addMenu(u"手机号转会员卡号"_s);
    QAction* convertSelectedAction = convert->addAction(u"当前选择"_s);
    QAction* convertAllAction = convert->addAction(u"全部会员"_s);
    menu->addSeparator();
    QAction* recalculateAction = menu->addAction(u"校正现有积分"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(searchBox, 1);
    top->addWidget(navigation, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);

    // Searches on each change of the text, without waiting for Enter. Qt drops the signal's
    // argument, and search() reads both widgets itself.
    connect(text_, &QLineEdit::textChanged, this, &MemberWindow::search);
    // activated comes only from a choice by the user, also when the same entry is chosen again,
    // and not from an index set in code.
    connect(field_, &QComboBox::activated, this, &MemberWindow::search);
    connect(addButton, &QPushButton::clicked, this, &MemberWindow::add);
    connect(editButton, &QPushButton::clicked, this, &MemberWindow::editSelected);
    connect(deleteButton, &QPushButton::clicked, this, &MemberWindow::deleteSelected);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &store::SettingsListView::rowActivated, this, &MemberWindow::editSelected);
    connect(list_, &store::SettingsListView::rowCountChanged, this, &MemberWindow::showCount);
    connect(selectAllAction, &QAction::triggered, this, &MemberWindow::selectAll);
    connect(invertAction, &QAction::triggered, this, &MemberWindow::invertSelection);
    connect(convertSelectedAction, &QAction::triggered, this, &MemberWindow::convertSelected);
    connect(convertAllAction, &QAction::triggered, this, &MemberWindow::convertAll);
    connect(messageAction, &QAction::triggered, this, [this] {
        if (auth::checkPermission(session_, auth::Right::SendMessages, this))
            messaging::extractMobiles(auth::contextFor(session_, this), list_->selectedIds());
    });
    connect(recalculateAction, &QAction::triggered, this, [this] {
        if (auth::checkPermission(session_, auth::Right::ClearPoints, this))
            maintenance::recalculatePoints(auth::contextFor(session_, this));
    });
    connect(importButton, &QPushButton::clicked, this, [this] {
        if (!auth::checkPermission(session_, auth::Right::Spreadsheets, this))
            return;
        // exec() returns only when the import window has closed, so the reload below comes after
        // its work.
        ImportWindow(session_, this).exec();
        reload(); // the imported members join the list
    });

    // The first load stands at the end because search() reads field_ and text_ and writes to
    // status_, which must exist by then.
    search();
    text_->setFocus();
}

MemberWindow::~MemberWindow() = default;

QMenu* MemberWindow::popupMenu() const {
    return list_->contextMenu();
}

void MemberWindow::search() {
    const store::Fetched<qint64> rows =
        list_->load(MemberService::search(field_->currentIndex(), text_->text()));
    showCount(rows ? *rows : 0); // a failed read has been shown
}

void MemberWindow::reload() {
    const store::Fetched<qint64> rows = list_->reload();
    showCount(rows ? *rows : 0);
}

// While the model's count is pending, the number passed in is ignored and the old message stays.
// The list's rowCountChanged signal leads here as well, so the count can still be shown later.
void MemberWindow::showCount(qint64 rows) {
    // A long list counts its rows right after the first screen.
    if (list_->model()->countPending())
        return;
    status_->showMessage(u" 当前显示会员数："_s + QString::number(rows));
}

// An add has no member to load, hence the id -1. The editor can save several new members before it
// closes, and one reload then covers them all.
void MemberWindow::add() {
    MemberEditor(session_, MemberEditor::Mode::Add, -1, this).exec();
    reload();
}

void MemberWindow::editSelected() {
    const QList<qint64> ids = list_->selectedIds();
    if (ids.isEmpty()) {
        platform::say(u"没有选择记录!"_s);
        return;
    }
    // With several rows selected, only the first id is edited. The dialog's result is not looked
    // at, so the list is reloaded after a cancelled edit too.
    MemberEditor(session_, MemberEditor::Mode::Edit, ids.first(), this).exec();
    reload();
}

void MemberWindow::deleteSelected() {
    const int count = list_->selectedCount();
    if (count == 0) {
        platform::say(u"没有选中记录，不能进行删除操作。"_s + kMultiSelectHint);
        return;
    }
    if (!platform::ask(u"当前选中记录数："_s + QString::number(count) +
                       u"\r\n\r\n确实要删除选中的会员吗 ? 此项操作不可恢复!"_s))
        return;
    if (const store::Result removed = service_.remove(list_->selectedIds()); !removed)
        platform::say(removed.message());
    // Runs after a failed removal as well, so the list shows what is stored whichever way it
    // ended.
    reload();
}

void MemberWindow::selectAll() {
    list_->view()->selectAll();
}

void MemberWindow::invertSelection() {
    QAbstractItemModel* model = list_->view()->model();
    // An empty table has no corner cells: the last row would be -1 and the index invalid.
    if (model->rowCount() == 0 || model->columnCount() == 0)
        return;
    // One range spans the whole table: 50 rows and 8 columns give the corners (0, 0) and (49, 7).
    const QItemSelection all(model->index(0, 0),
                             model->index(model->rowCount() - 1, model->columnCount() - 1));
    // Toggle flips each row's state in a single call, and Rows widens the change to whole rows.
    list_->view()->selectionModel()->select(all, QItemSelectionModel::Toggle |
                                                     QItemSelectionModel::Rows);
}

void MemberWindow::convertSelected() {
    const int count = list_->selectedCount();
    if (count == 0) {
        platform::say(u"没有选中记录，不能进行转换操作。"_s + kMultiSelectHint);
        return;
    }
    if (!platform::ask(u"当前选中会员数："_s + QString::number(count) +
                       u"\r\n确定将这些会员手机号码转为会员卡号吗 ?"_s))
        return;
    // Declared outside the block because the result is needed after the notice is gone; the
    // initial failure is a placeholder that the service call replaces.
    store::Fetched<Conversion> done = store::Fetched<Conversion>::failure(QString());
    {
        // The inner block destroys the notice before the result message opens.
        platform::BusyNotice busy(this, u"正在转换，请稍候…"_s);
        // The callback refers to the local notice, so it may be called only while this call runs.
        done = service_.convertSelected(list_->selectedIds(), [&busy] { busy.tick(); });
    }
    platform::say(done ? MemberService::selectedConvertedMessage(*done) : done.message());
    reload();
}

// The service gets neither ids nor the search text, so the conversion is not limited to the rows
// listed or selected, and no selection is asked for.
void MemberWindow::convertAll() {
    if (!platform::ask(u"确定将全部会员手机号码转为会员卡号吗？"_s))
        return;
    store::Fetched<Conversion> done = store::Fetched<Conversion>::failure(QString());
    {
        // As in convertSelected, the notice lives only as long as the conversion and is gone
        // before its outcome is shown.
        platform::BusyNotice busy(this, u"正在转换，请稍候…"_s);
        done = service_.convertAll([&busy] { busy.tick(); });
    }
    platform::say(done ? MemberService::allConvertedMessage(*done) : done.message());
    // Reloads after success and failure alike, so changed card numbers appear at once.
    reload();
}

void MemberWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter presses the focused button only.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
