// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/StockQueryWindow.h"

#include "access/ui/PermissionGuard.h"
#include "gifts/ui/GiftWidgets.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace gifts {

// Shows the gift stock and lets the operator search it, delete gifts and export the list.
// Searching and showing all build a store::ListQuery through StockService and hand it to load, so
// the list widget does the reading. Deleting goes through the service and then reloads the list.
// The window opens with the drop-downs filled and every gift shown.
StockQueryWindow::StockQueryWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"礼品库存查询"_s, QSize(490, 480));

    auto* frame = new QGroupBox(u"按礼品查询"_s, this);
    name_ = editableList(u"礼品名称组合框"_s, frame);
    unit_ = editableList(u"包装单位组合框"_s, frame);
    auto* query = platform::named<QPushButton>(u"查询超级按钮"_s, u"开始查询"_s, frame);
    auto* all = platform::named<QPushButton>(u"显示全部超级按钮"_s, u"显示全部"_s, frame);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(u"礼品名称"_s, frame), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(query, 0, 2);
    grid->addWidget(new QLabel(u"包装单位"_s, frame), 1, 0);
    grid->addWidget(unit_, 1, 1);
    grid->addWidget(all, 1, 2);
    grid->setColumnStretch(1, 1);

    // The list gets the database itself because it runs the queries; the service only describes
    // them.
    list_ = new store::SettingsListView(*session_.db, this);
    list_->setObjectName(u"超级列表框1"_s);

    auto* remove = platform::named<QPushButton>(u"删除超级按钮"_s, u"删除"_s, this);
    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // No button may react to Enter typed in a drop-down. The query and show-all buttons already
    // sit in the grid beside the boxes, so only the other three join the bottom row.
    for (QPushButton* b : {query, all, remove, excel, exit}) {
        b->setAutoDefault(false);
        if (b != query && b != all)
            buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(query, &QPushButton::clicked, this, &StockQueryWindow::search);
    connect(all, &QPushButton::clicked, this, &StockQueryWindow::showAll);
    connect(remove, &QPushButton::clicked, this, &StockQueryWindow::remove);
    connect(excel, &QPushButton::clicked, this, &StockQueryWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    setItemsKeepingText(name_, service_.giftNames());
    setItemsKeepingText(unit_, service_.units());
    load(StockService::all());
}

void StockQueryWindow::load(const store::ListQuery& query) {
    // A failed read was shown by the list itself.
    (void)list_->load(query);
}

// The texts are matched as parts of the stored name and unit, so a few characters are enough. An
// empty box sets no condition, and with both empty this shows the same as showAll.
void StockQueryWindow::search() {
    load(StockService::search(name_->currentText(), unit_->currentText()));
}

void StockQueryWindow::showAll() {
    load(StockService::all());
}

void StockQueryWindow::remove() {
    // The ids are taken before the question is asked, so the number confirmed and the gifts
    // deleted come from the same selection.
    const QList<qint64> ids = list_->selectedIds();
    if (ids.isEmpty()) {
        platform::say(
            u"请先选择要删除的礼品!\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s);
        return;
    }
    if (!platform::ask(u"当前选中记录数："_s + QString::number(ids.size()) +
                       u"\r\n\r\n确实要删除选中的礼品吗 ? 此项操作不可恢复!"_s))
        return;
    // The service deletes all of the selected gifts or none. The list is reloaded in either case,
    // so it shows what is really stored even after a failure.
    const store::Result removed = service_.remove(ids);
    platform::say(removed.message());
    (void)list_->reload();
}

// Exporting needs a right of its own, checked at each click, so an operator may be able to open
// this window and still not export from it.
void StockQueryWindow::exportList() {
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list_->view(), u"礼品库存"_s, u"lpkc"_s);
}

} // namespace gifts
