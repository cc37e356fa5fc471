// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/GiftPickerWindow.h"

#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

// Lets the operator search the gifts in stock and pick one, which the caller reads from chosen()
// after the dialog closes. A change of the search text runs search(), which refills the list and
// gifts_ together; choose() leads from the current row back to its gift through the index stored
// in that row. Leaving by the exit button rejects the dialog and chosen() stays empty. The service
// is held by reference and must outlive the window.
GiftPickerWindow::GiftPickerWindow(CounterService& service, QWidget* parent)
    : QDialog(parent), service_(service) {
    platform::makeFixedDialog(this, u"选择礼品"_s, QSize(491, 387));

    auto* hint = platform::named<QLabel>(u"标签1"_s, u"双击选择礼品"_s, this);
    auto* frame = platform::named<QFrame>(u"外形框1"_s, this);
    frame->setFrameShape(QFrame::StyledPanel);
    list_ = platform::named<QTreeWidget>(u"超级列表框1"_s, frame);
    list_->setHeaderLabels({u"礼品名称"_s, u"包装"_s, u"库存数量"_s, u"兑换一个需要积分"_s});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[] = {160, 70, 80, 110};
    for (int c = 0; c < 4; ++c)
        list_->header()->resizeSection(c, widths[c]);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(list_);

    text_ = platform::named<QLineEdit>(u"编辑框1"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    exit->setAutoDefault(false);
    exit->setFixedWidth(60);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(platform::named<QLabel>(u"标签2"_s, u"搜索礼品名称"_s, this));
    bottom->addWidget(text_, 1);
    bottom->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);

    connect(text_, &QLineEdit::textChanged, this, &GiftPickerWindow::search);
    // Enter in the search box moves to the list and makes the first row current if none is, so a
    // second Enter can choose it.
    connect(text_, &QLineEdit::returnPressed, this, [this] {
        list_->setFocus();
        if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
            list_->setCurrentItem(list_->topLevelItem(0));
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &GiftPickerWindow::choose);
    // On some platforms a double-click also activates the item, so choose() can be called twice
    // for one gesture.
    connect(list_, &QTreeWidget::itemActivated, this, &GiftPickerWindow::choose);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    search();
    text_->setFocus();
}

void GiftPickerWindow::search() {
    list_->clear();
    const store::Fetched<QList<StockGift>> found = service_.giftsInStock(text_->text());
    // After a failed read gifts_ is emptied as well, so it matches the cleared list.
    gifts_ = found ? *found : QList<StockGift>();
    if (!found)
        platform::say(found.message());
    for (qsizetype i = 0; i < gifts_.size(); ++i) {
        const StockGift& g = gifts_[i];
        auto* item =
            new QTreeWidgetItem(list_, {g.name, g.unit, g.stock.text(), g.pointsEach.text()});
        // The row keeps its position in gifts_; both are rebuilt in the same call, so the index
        // stays valid until the next search.
        item->setData(0, Qt::UserRole, qint64(i));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void GiftPickerWindow::choose() {
    const QTreeWidgetItem* item = list_->currentItem();
    // Once a gift is chosen, a second signal from the same double-click ends here instead of
    // accepting again.
    if (item == nullptr || chosen_)
        return;
    const qint64 i = item->data(0, Qt::UserRole).toLongLong();
    if (i < 0 || i >= gifts_.size())
        return;
    // A copy, so the choice no longer depends on gifts_.
    chosen_ = gifts_[i];
    accept();
}

void GiftPickerWindow::keyPressEvent(QKeyEvent* event) {
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace counter
