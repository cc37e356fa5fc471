// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/OperatorsWindow.h"

#include "access/OperatorService.h"
#include "access/Permissions.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/PasswordBox.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace auth {

namespace {

// Manages the operators in one dialog: a picture list on top, the fields and permissions of one
// operator below. reload() fills the list and picks an item, showOperator() reads that operator
// afresh into the fields, and save() gathers the fields into an OperatorForm for OperatorService.
// mode_, shownId_ and passwordEdited_ tie the steps together. setMode() derives the enabled
// buttons from shownId_, so it has to run after reload(). Each list item carries its operator's id
// under keyRole.
constexpr int keyRole = Qt::UserRole;

// The label is made without a parent; it gets one when the grid it is put in becomes part of
// group_'s layout.
QLabel* fieldLabel(const QString& caption, const QString& name, QWidget* buddy) {
    auto* label = platform::named<QLabel>(name, caption);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// One fixed text for every operator with a password, so the masked field tells nothing about the
// real length. save() does not compare against it; passwordEdited_ alone decides whether a
// password was typed.
QString OperatorsWindow::passwordPlaceholder() {
    return QStringLiteral("\u2007hyjf\u2007pw");
}

// session.db must not be null, because it is dereferenced in the initializer list. session_ is
// declared before service_ and therefore ready when the service is built from it.
OperatorsWindow::OperatorsWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session),
      service_(std::make_unique<OperatorService>(*session_.db)) {
    platform::makeFixedDialog(this, QStringLiteral("操作员管理"), QSize(591, 520));

    // Toolbar.
    toolBar_ = platform::named<QToolBar>(QStringLiteral("操作员工具条"), this);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Appends to the toolbar as it creates, so the order of the calls below is the order of the
    // buttons.
    const auto action = [this](platform::Picture picture, const QString& text,
                               const QString& name) {
        auto* a = platform::named<QAction>(name, platform::icon(picture, 16), text, this);
        toolBar_->addAction(a);
        return a;
    };
    toolBar_->addSeparator();
    add_ = action(platform::Picture::Add, QStringLiteral(" 增加 "), QStringLiteral("增加按钮"));
    change_ = action(platform::Picture::Change, QStringLiteral("修改"), QStringLiteral("修改按钮"));
    delete_ = action(platform::Picture::Delete, QStringLiteral("删除"), QStringLiteral("删除按钮"));
    toolBar_->addSeparator();
    save_ = action(platform::Picture::Save, QStringLiteral("保存"), QStringLiteral("保存按钮"));
    discard_ =
        action(platform::Picture::Discard, QStringLiteral("放弃"), QStringLiteral("放弃按钮"));
    toolBar_->addSeparator();
    exit_ = action(platform::Picture::Exit, QStringLiteral("退出"), QStringLiteral("退出按钮"));

    // Operator list.
    list_ = platform::named<QListWidget>(QStringLiteral("超级列表框1"), this);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(32, 32));
    list_->setGridSize(QSize(90, 62));
    // Icon mode lets the user drag items about by default; Static keeps them on the grid.
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWrapping(true);
    list_->setWordWrap(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFixedHeight(140);

    // Fields of one operator.
    group_ = platform::named<QGroupBox>(QStringLiteral("分组框1"), this);
    name_ = platform::named<QLineEdit>(QStringLiteral("用户名编辑框"));
    name_->setMaxLength(50);
    password_ = platform::named<QLineEdit>(QStringLiteral("密码编辑框"));
    platform::makePasswordBox(password_);
    confirmation_ = platform::named<QLineEdit>(QStringLiteral("确认密码编辑框"));
    platform::makePasswordBox(confirmation_);
    state_ = platform::named<QComboBox>(QStringLiteral("状态组合框"));
    state_->setEditable(false);
    // The usable state has to stay first: clearFields() and the fallback in showOperator() both
    // select index 0.
    state_->addItems({QString::fromUtf16(stateUsable), QString::fromUtf16(stateStopped)});
    description_ = platform::named<QPlainTextEdit>(QStringLiteral("描述编辑框"));
    // Tab leaves the description for the permissions instead of typing a tab character.
    description_->setTabChangesFocus(true);
    permissions_ = platform::named<QListWidget>(QStringLiteral("选择列表框1"));
    // The row number is the permission's index: showOperator() and save() exchange the ticks with
    // the service by position, so the rows must keep the order of permissionNames().
    for (const QString& name : permissionNames()) {
        auto* item = new QListWidgetItem(name, permissions_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    all_ = platform::named<QCheckBox>(QStringLiteral("选择框1"), QStringLiteral("全选"));

    auto* fields = new QGridLayout;
    fields->addWidget(fieldLabel(QStringLiteral("登录名称:"), QStringLiteral("标签24"), name_), 0,
                      0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(fieldLabel(QStringLiteral("密  　码:"), QStringLiteral("标签23"), password_),
                      1, 0);
    fields->addWidget(password_, 1, 1);
    fields->addWidget(
        fieldLabel(QStringLiteral("确认密码:"), QStringLiteral("标签22"), confirmation_), 2, 0);
    fields->addWidget(confirmation_, 2, 1);
    fields->addWidget(fieldLabel(QStringLiteral("当前状态:"), QStringLiteral("标签3"), state_), 3,
                      0);
    fields->addWidget(state_, 3, 1);
    QLabel* descriptionLabel =
        fieldLabel(QStringLiteral("描    述:"), QStringLiteral("标签1"), description_);
    fields->addWidget(descriptionLabel, 4, 0, Qt::AlignTop);
    fields->addWidget(description_, 4, 1);
    fields->setRowStretch(4, 1);

    auto* rights = new QVBoxLayout;
    rights->addWidget(permissions_, 1);
    rights->addWidget(all_, 0, Qt::AlignLeft);

    // Installing this layout on group_ also gives the parentless fields, labels and lists above
    // their parent.
    auto* groupLayout = new QHBoxLayout(group_);
    groupLayout->addLayout(fields, 1);
    groupLayout->addLayout(rights, 1);

    status_ = platform::named<QStatusBar>(QStringLiteral("状态条1"), this);
    status_->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(toolBar_);
    layout->addWidget(list_);
    layout->addWidget(group_, 1);
    layout->addWidget(status_);

    // Qt links the tab order only between widgets of the same window, so this has to follow the
    // layouts that give the fields their parent.
    setTabOrder(name_, password_);
    setTabOrder(password_, confirmation_);
    setTabOrder(confirmation_, state_);
    setTabOrder(state_, description_);
    setTabOrder(description_, permissions_);
    setTabOrder(permissions_, all_);
    new platform::EnterMovesFocus(name_, password_);
    new platform::EnterMovesFocus(password_, confirmation_);
    new platform::EnterMovesFocus(confirmation_, state_);

    connect(add_, &QAction::triggered, this, &OperatorsWindow::startAdding);
    connect(change_, &QAction::triggered, this, &OperatorsWindow::startChanging);
    connect(delete_, &QAction::triggered, this, &OperatorsWindow::deleteOperator);
    connect(save_, &QAction::triggered, this, &OperatorsWindow::save);
    connect(discard_, &QAction::triggered, this, &OperatorsWindow::discard);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);
    // The item is null when the list loses its current item. The mode test keeps a change of
    // selection from overwriting what is being typed.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr && mode_ == Mode::Showing)
            showOperator(item->data(keyRole).toLongLong());
    });
    // Activating the item that is already current does not emit currentItemChanged, so this is
    // what reads the same operator again.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item != nullptr && mode_ == Mode::Showing)
            showOperator(item->data(keyRole).toLongLong());
    });
    // clicked, unlike toggled, is not emitted by setChecked(). With toggled, unticking one
    // permission would make syncSelectAll() untick the box, and selectAll(false) would then clear
    // all the others.
    connect(all_, &QCheckBox::clicked, this, &OperatorsWindow::selectAll);
    connect(permissions_, &QListWidget::itemChanged, this, &OperatorsWindow::syncSelectAll);
    // textEdited reports typing but not setText(), so filling in the placeholder does not count as
    // an edit.
    const auto edited = [this] { passwordEdited_ = true; };
    connect(password_, &QLineEdit::textEdited, this, edited);
    connect(confirmation_, &QLineEdit::textEdited, this, edited);

    reload(0);
    setMode(Mode::Showing);
}

// Defined here because the header only forward-declares OperatorService, and unique_ptr needs the
// complete type to delete it.
OperatorsWindow::~OperatorsWindow() = default;

qint64 OperatorsWindow::currentId() const {
    const QListWidgetItem* item = list_->currentItem();
    return item != nullptr ? item->data(keyRole).toLongLong() : 0;
}

// Rebuilds the list and shows the operator with selectId, or the first one when that id is not
// found. Passing 0 is the way to ask for the first. Callers follow it with setMode(), since
// shownId_ may have changed.
void OperatorsWindow::reload(qint64 selectId) {
    const store::Fetched<QList<OperatorItem>> items = service_->list();
    // Clearing the list and setting the current item would otherwise emit currentItemChanged and
    // read details along the way; showOperator() is called once at the end instead.
    const QSignalBlocker block(list_);
    list_->clear();
    if (!items) {
        // Without the list there is nothing to count: say so rather than " 共有 0 个操作员。".
        status_->clearMessage();
        shownId_ = 0;
        clearFields();
        platform::say(items.message());
        return;
    }
    QListWidgetItem* select = nullptr;
    for (const OperatorItem& op : *items) {
        const bool usable = op.state == QString::fromUtf16(stateUsable);
        auto* item =
            new QListWidgetItem(QIcon(platform::pictures::operatorPicture(usable)), op.name, list_);
        item->setData(keyRole, op.id);
        // The first item is taken provisionally and replaced on a match. With ids 3, 5, 7 and
        // selectId 5, select goes from 3 to 5; with selectId 9 it stays at 3.
        if (select == nullptr || op.id == selectId)
            select = item;
    }
    status_->showMessage(QStringLiteral(" 共有 ") + QString::number(items->size()) +
                         QStringLiteral(" 个操作员。"));
    if (select != nullptr) {
        list_->setCurrentItem(select);
        showOperator(select->data(keyRole).toLongLong());
    } else {
        shownId_ = 0;
        clearFields();
    }
}

// shownId_ is set only after the details were read. On failure it becomes 0 and the fields are
// emptied, so no later action can hit an operator whose data is not on screen.
void OperatorsWindow::showOperator(qint64 id) {
    const store::Fetched<OperatorDetails> op = service_->details(id);
    if (!op) {
        shownId_ = 0;
        clearFields();
        platform::say(op.message());
        return;
    }
    shownId_ = id;
    name_->setText(op->name);
    const QString shown = op->hasPassword ? passwordPlaceholder() : QString();
    password_->setText(shown);
    confirmation_->setText(shown);
    passwordEdited_ = false;
    // findText() gives -1 for a state that is not among the two entries; the first entry is
    // selected then.
    const int state = state_->findText(op->state);
    state_->setCurrentIndex(state >= 0 ? state : 0);
    description_->setPlainText(op->description);
    // Without the blocker syncSelectAll() would run for each changed row; it is called once after
    // the loop instead.
    const QSignalBlocker block(permissions_);
    // Rows beyond the end of op->permissions are unticked: with 3 values, row 3 and those after it
    // stay clear.
    for (int i = 0; i < permissions_->count(); ++i)
        permissions_->item(i)->setCheckState(
            i < op->permissions.size() && op->permissions.at(i) ? Qt::Checked : Qt::Unchecked);
    syncSelectAll();
}

// Leaves shownId_ alone, which startAdding() relies on. Callers that no longer show an operator
// set it to 0 themselves.
void OperatorsWindow::clearFields() {
    name_->clear();
    password_->clear();
    confirmation_->clear();
    passwordEdited_ = false;
    state_->setCurrentIndex(0);
    description_->clear();
    const QSignalBlocker block(permissions_);
    for (int i = 0; i < permissions_->count(); ++i)
        permissions_->item(i)->setCheckState(Qt::Unchecked);
    // Needs its own reset, as the blocked itemChanged signals do not reach syncSelectAll().
    all_->setChecked(false);
}

// Editing swaps the enabled halves of the window: the fields, save and discard on, the list and
// the other actions except exit off. Change and delete also need a shown operator.
void OperatorsWindow::setMode(Mode mode) {
    mode_ = mode;
    const bool editing = mode != Mode::Showing;
    group_->setEnabled(editing);
    list_->setEnabled(!editing);
    add_->setEnabled(!editing);
    change_->setEnabled(!editing && shownId_ != 0);
    delete_->setEnabled(!editing && shownId_ != 0);
    save_->setEnabled(editing);
    discard_->setEnabled(editing);
    if (editing) {
        // Works only after group_ was enabled above, because a disabled widget does not accept the
        // focus.
        name_->setFocus();
        name_->selectAll();
    } else {
        list_->setFocus();
    }
}

// shownId_ keeps the operator shown before, so that discard() can return to it.
void OperatorsWindow::startAdding() {
    clearFields();
    // Must come after clearFields(), which resets the flag.
    passwordEdited_ = true; // a new operator always gets the typed password
    setMode(Mode::Adding);
}

void OperatorsWindow::startChanging() {
    // showOperator() can set shownId_ to 0 on a failed read without setMode() running, so the
    // button may still be enabled here.
    if (shownId_ == 0)
        return;
    setMode(Mode::Changing);
}

void OperatorsWindow::discard() {
    setMode(Mode::Showing);
    reload(shownId_);
    // Repeated because reload() can change shownId_, to 0 for instance when the list cannot be
    // read, and the change and delete buttons depend on it.
    setMode(Mode::Showing);
}

void OperatorsWindow::deleteOperator() {
    if (shownId_ == 0)
        return;
    const QString name = name_->text();
    // Asked before the confirmation, so the user is not made to confirm a deletion that is then
    // refused.
    const store::Result allowed = service_->checkDelete(shownId_, session_.operatorName);
    if (!allowed) {
        platform::say(allowed.message());
        return;
    }
    if (!platform::ask(QStringLiteral("确定删除[") + name + QStringLiteral("]吗？")))
        return;
    const store::Result removed = service_->remove(shownId_, session_.operatorName);
    if (!removed.ok())
        platform::say(removed.message());
    // Runs after a failed removal too, so the window shows what the database now holds.
    reload(0);
    setMode(Mode::Showing);
}

// Adds or changes according to mode_. A refused form leaves the mode and the typed text as they
// are for correction; success returns to showing the saved operator.
void OperatorsWindow::save() {
    if (mode_ == Mode::Showing)
        return;
    OperatorForm form;
    form.name = name_->text().trimmed();
    // When neither password box was typed in, form.password stays as OperatorForm creates it, and
    // the placeholder is not passed there as a new password.
    if (passwordEdited_)
        form.password = password_->text();
    form.confirmation = confirmation_->text();
    form.state = state_->currentText();
    form.description = description_->toPlainText();
    for (int i = 0; i < permissions_->count(); ++i)
        form.permissions << (permissions_->item(i)->checkState() == Qt::Checked);

    // add() gets the address of id so that reload() can select the new operator; after a change it
    // is still the shown one.
    qint64 id = shownId_;
    const store::Result result = mode_ == Mode::Adding
                                     ? service_->add(form, &id)
                                     : service_->change(shownId_, form, session_.operatorName);
    platform::say(result.message());
    if (!result.ok()) {
        name_->setFocus();
        return;
    }
    mode_ = Mode::Showing;
    reload(id);
    setMode(Mode::Showing);
}

void OperatorsWindow::selectAll(bool checked) {
    // Otherwise the first ticked row would start syncSelectAll(), which would untick the box again
    // while other rows are still clear.
    const QSignalBlocker block(permissions_);
    for (int i = 0; i < permissions_->count(); ++i)
        permissions_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// An empty list counts as not fully selected, and the loop stops at the first unticked row.
void OperatorsWindow::syncSelectAll() {
    bool every = permissions_->count() > 0;
    for (int i = 0; i < permissions_->count() && every; ++i)
        every = permissions_->item(i)->checkState() == Qt::Checked;
    all_->setChecked(every);
}

} // namespace auth
