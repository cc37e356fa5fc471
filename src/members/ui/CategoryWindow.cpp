// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/CategoryWindow.h"

#include "members/ui/CategoryEditWindow.h"
#include "members/ui/CategoryFormBox.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// The category id is stored under this role in column 0. reload() writes it and selectedId() reads
// it, so both must use the same column.
constexpr int kIdRole = Qt::UserRole;

QString yesNo(bool value) {
    return value ? u"是"_s : u"否"_s;
}

} // namespace

// Puts the entry form for new categories on the left and the existing ones on the right. Signals
// are connected before the first reload(), which also sets the initial state of the edit and
// delete buttons.
CategoryWindow::CategoryWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"会员卡类别设置"_s, QSize(861, 419));

    form_ = new CategoryFormBox(this);
    save_ = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);

    auto* listFrame = new QGroupBox(u"卡类别列表"_s, this);
    list_ = platform::named<QTreeWidget>(u"超级列表框1"_s, listFrame);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHeaderLabels({u"  卡类别"_s, u"积分比例"_s, u"允许兑换礼品"_s, u"允许兑换现金"_s,
                            u"自动变卡下限"_s, u"自动变卡上限"_s});
    // One width per header label above. The labels, this array and the loop limit of 6 have to
    // change together.
    const int widths[] = {80, 80, 85, 85, 85, 85};
    for (int i = 0; i < 6; ++i)
        list_->header()->resizeSection(i, widths[i]);
    // The header of a tree widget stretches its last column by default, which would override the
    // 85 set for it.
    list_->header()->setStretchLastSection(false);
    edit_ = platform::named<QPushButton>(u"修改卡类别超级按钮"_s, u"修改卡类别"_s, listFrame);
    delete_ = platform::named<QPushButton>(u"删除卡类别超级按钮"_s, u"删除卡类别"_s, listFrame);
    // No button is the window's default: Enter presses the focused one (keyPressEvent).
    for (QPushButton* b : {save_, exit_, edit_, delete_})
        b->setAutoDefault(false);

    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch(1);
    listButtons->addWidget(edit_);
    listButtons->addWidget(delete_);
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->addWidget(list_, 1);
    listLayout->addLayout(listButtons);

    auto* formButtons = new QHBoxLayout;
    formButtons->addStretch(1);
    formButtons->addWidget(save_);
    formButtons->addWidget(exit_);
    auto* left = new QVBoxLayout;
    left->addWidget(form_, 1);
    left->addLayout(formButtons);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addWidget(listFrame, 1);
    form_->setFixedWidth(300);

    setTabOrder(form_->lastControl(), save_);
    setTabOrder(save_, exit_);
    setTabOrder(exit_, list_);
    setTabOrder(list_, edit_);
    setTabOrder(edit_, delete_);

    connect(save_, &QPushButton::clicked, this, &CategoryWindow::add);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(edit_, &QPushButton::clicked, this, &CategoryWindow::editSelected);
    connect(delete_, &QPushButton::clicked, this, &CategoryWindow::deleteSelected);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CategoryWindow::updateButtons);
    // Activating a row, for example by a double click, does the same as the edit button. The
    // lambda drops the item and column that the signal carries.
    connect(list_, &QTreeWidget::itemActivated, this, [this] { editSelected(); });

    reload();
    form_->focusName();
}

CategoryWindow::~CategoryWindow() = default;

// Rebuilds the list from the service. Clearing destroys the old items, so a selection can only be
// carried over by id: with rows 3, 5 and 8 and keepSelected 5, the second row is selected again,
// and if 5 is gone none is. After a failed read the list stays empty and both row buttons are
// disabled.
void CategoryWindow::reload(std::optional<qint64> keepSelected) {
    list_->clear();
    const store::Fetched<QList<Category>> categories = service_.list();
    if (!categories) {
        platform::say(categories.message());
        updateButtons();
        return;
    }
    for (const Category& c : *categories) {
        // Passing the list as parent appends the row and gives the tree ownership of it.
        auto* item = new QTreeWidgetItem(list_);
        item->setData(0, kIdRole, c.id);
        item->setText(0, c.name);
        item->setText(1, c.amount.text());
        item->setText(2, yesNo(c.gifts));
        item->setText(3, yesNo(c.cash));
        item->setText(4, c.lower.text());
        item->setText(5, c.upper.text());
        if (keepSelected && c.id == *keepSelected) {
            list_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    updateButtons();
}

// Asks for the selected items, not the current one, because a row can be current without being
// selected. Single selection mode means there is at most one.
std::optional<qint64> CategoryWindow::selectedId() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(0, kIdRole).toLongLong();
}

void CategoryWindow::updateButtons() {
    const bool any = selectedId().has_value();
    edit_->setEnabled(any);
    delete_->setEnabled(any);
}

// A refused entry stays in the form for correction. After a success the form is reset, the row
// selected before stays selected rather than the new one, and the name box is ready for the next
// category.
void CategoryWindow::add() {
    const store::Result result = service_.add(form_->form());
    if (!result) {
        platform::say(result.message());
        return;
    }
    form_->reset();
    reload(selectedId());
    form_->focusName();
}

void CategoryWindow::editSelected() {
    const std::optional<qint64> id = selectedId();
    if (!id)
        return;
    // The editor lives on the stack, and exec() blocks until it is closed.
    CategoryEditWindow editor(session_, *id, this);
    editor.exec();
    // Runs however the editor was closed, since it can save and stay open, so leaving it with the
    // exit button does not mean that nothing changed.
    reload(id);
}

void CategoryWindow::deleteSelected() {
    const std::optional<qint64> id = selectedId();
    if (!id)
        return;
    // The id was read before the question, so the answer applies to the row that was selected when
    // the button was pressed.
    if (!platform::ask(u"确定删除当前会员卡类别吗 ? 此操作不可恢复!"_s))
        return;
    const store::Result result = service_.remove(*id);
    if (!result)
        platform::say(result.message());
    // After a successful removal there is no row left to select again. After a failure the same
    // row stays selected, if it still exists.
    reload(result ? std::nullopt : id);
}

void CategoryWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter presses the focused button only.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
