// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/StockInWindow.h"

#include "gifts/ui/GiftWidgets.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace gifts {

// Lays out the delivery form and passes what was typed to StockService::stockIn, which does all
// the checking and writing. Saving asks for confirmation, shows the service's message and, on
// success, empties the form for the next delivery and refills the drop-downs. The service works on
// the session's database, which must be set and must outlive the window.
StockInWindow::StockInWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"礼品入库"_s, QSize(525, 279));

    date_ = platform::named<QDateEdit>(u"入库日期框"_s, session_.now().date(), this);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(u"yyyy-MM-dd"_s);
    name_ = editableList(u"礼品名称组合框"_s, this);
    unit_ = editableList(u"包装单位组合框"_s, this);
    quantity_ = numberEdit(u"入库数量编辑框"_s, this);
    points_ = numberEdit(u"需要积分编辑框"_s, this);
    remark_ = platform::named<QPlainTextEdit>(u"备注编辑框"_s, this);
    // Without this, Tab would be typed into the remark and the keyboard could not leave the box by
    // it.
    remark_->setTabChangesFocus(true);
    auto* save = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    // Buttons in a dialog are auto-default, so Enter in a field could otherwise press one of them
    // and save or close too early.
    save->setAutoDefault(false);
    exit->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u"入库日期"_s, this), 0, 0);
    grid->addWidget(date_, 0, 1);
    grid->addWidget(new QLabel(u"礼品名称"_s, this), 1, 0);
    grid->addWidget(name_, 1, 1);
    grid->addWidget(new QLabel(u"包装单位"_s, this), 1, 2);
    grid->addWidget(unit_, 1, 3, 1, 2);
    grid->addWidget(new QLabel(u"入库数量"_s, this), 2, 0);
    grid->addWidget(quantity_, 2, 1);
    grid->addWidget(new QLabel(u"兑换本礼品需要积分"_s, this), 2, 2);
    grid->addWidget(points_, 2, 3);
    grid->addWidget(new QLabel(u"分"_s, this), 2, 4);
    grid->addWidget(new QLabel(u"备注"_s, this), 3, 0, Qt::AlignTop);
    grid->addWidget(remark_, 3, 1, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &StockInWindow::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    fillLists();
    name_->setFocus();
}

// Also runs after each successful save. It keeps the text of both boxes, so the name and unit just
// delivered stay in place.
void StockInWindow::fillLists() {
    setItemsKeepingText(name_, service_.giftNames());
    setItemsKeepingText(unit_, service_.units());
}

void StockInWindow::save() {
    if (!platform::ask(u"请您认真检查核对数据! 检查无误了吗 ? 该操作不可恢复 !"_s))
        return;
    // The numbers go over as text, so that the service can name the field in its message when one
    // cannot be read.
    const StockInForm form{date_->date(),     name_->currentText(), unit_->currentText(),
                           quantity_->text(), points_->text(),      remark_->toPlainText()};
    const store::Result result = service_.stockIn(form, session_.operatorName);
    platform::say(result.message());
    // After a refusal the form stays as it was, so the operator can correct it and save again.
    if (!result)
        return;
    // Ready for the next delivery; a gift made just now is in the lists.
    quantity_->clear();
    // Date, name and unit are kept, while the values that belong to a single delivery are emptied.
    points_->clear();
    remark_->clear();
    fillLists();
    name_->setFocus();
}

} // namespace gifts
