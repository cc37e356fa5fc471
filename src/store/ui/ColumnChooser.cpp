// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/ColumnChooser.h"

#include "platform/Prompt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace store {

// Lets the operator tick and reorder the columns of one list, with the list widget itself as the
// only working copy. The constructor builds the window and fill() loads the stored entries into
// it. Moves and ticks then change just the widget, until confirm() reads them back through
// choices() and stores them under key_. Cancelling therefore has nothing to undo.
ColumnChooser::ColumnChooser(Database& db, const QString& key, QWidget* parent)
    : QDialog(parent), db_(db), key_(key) {
    setWindowTitle(QStringLiteral("选择显示列"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(462, 447);

    auto* advice = new QLabel(QStringLiteral("\r\n   减少显示列数目，可提高数据刷新速度。"), this);
    advice->setObjectName(QStringLiteral("标签1"));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("选择列表框1"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("分组框1"));
    const auto button = [group](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, group);
        b->setObjectName(name);
        // Buttons in a dialog are auto-default unless told otherwise, and a focused one would then
        // take the Enter key from OK.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* ok = button(QStringLiteral("确定按钮"), QStringLiteral("确定(&O)"));
    ok_ = ok;
    QPushButton* cancel = button(QStringLiteral("取消按钮"), QStringLiteral("取消(&C)"));
    QPushButton* up = button(QStringLiteral("向上移动按钮"), QStringLiteral("↑ 向上移动"));
    QPushButton* down = button(QStringLiteral("向下移动按钮"), QStringLiteral("↓ 向下移动"));
    QPushButton* reset = button(QStringLiteral("全部复位按钮"), QStringLiteral("⊙ 全部复位"));
    ok->setDefault(true);
    severalPerLine_ = new QCheckBox(QStringLiteral("多行显示"), group);
    severalPerLine_->setObjectName(QStringLiteral("多行显示选择框"));
    selectAll_ = new QCheckBox(QStringLiteral("全部选中"), group);
    selectAll_->setObjectName(QStringLiteral("选择框1"));

    auto* side = new QVBoxLayout(group);
    side->addWidget(ok);
    side->addWidget(cancel);
    side->addSpacing(16);
    side->addWidget(up);
    side->addWidget(down);
    side->addWidget(reset);
    side->addStretch();
    side->addWidget(severalPerLine_);
    side->addWidget(selectAll_);

    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addWidget(group);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(advice);
    layout->addLayout(middle, 1);

    connect(ok, &QPushButton::clicked, this, &ColumnChooser::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    // Reads the stored entries again, so moves and ticks not yet confirmed are dropped.
    connect(reset, &QPushButton::clicked, this, [this] { fill(); });
    // clicked comes only from the operator, not from setChecked(), so the code can clear this box
    // without running the slot.
    connect(selectAll_, &QCheckBox::clicked, this, &ColumnChooser::selectAllClicked);
    connect(severalPerLine_, &QCheckBox::toggled, this, &ColumnChooser::setSeveralPerLine);
    // Once an entry is unticked, "all selected" no longer holds. Ticking the last open entry by
    // hand does not set the box.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item->checkState() != Qt::Checked)
            selectAll_->setChecked(false);
    });

    ready_ = fill();
    // After a failed read the list is empty, and OK would store that empty list as the choice.
    ok_->setEnabled(ready_);
    list_->setFocus();
}

bool ColumnChooser::fill() {
    // Read before the list is cleared, so that a failure leaves the present entries untouched.
    const Fetched<QList<ColumnChoice>> stored = columnChoices(db_, key_);
    if (!stored) {
        platform::say(stored.message());
        return false;
    }
    list_->clear();
    for (const ColumnChoice& c : *stored) {
        auto* item = new QListWidgetItem(c.title, list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.shown ? Qt::Checked : Qt::Unchecked);
    }
    selectAll_->setChecked(false);
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    // The grid width was measured from the former titles, so it is worked out again for the new
    // ones.
    if (severalPerLine_->isChecked())
        setSeveralPerLine(true);
    return true;
}

// Row order is the column order, and a tick means shown.
QList<ColumnChoice> ColumnChooser::choices() const {
    QList<ColumnChoice> out;
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        out.append({item->text(), item->checkState() == Qt::Checked});
    }
    return out;
}

void ColumnChooser::moveCurrent(int step) {
    const int row = list_->currentRow();
    const int target = row + step;
    // The current row is -1 when nothing is selected; the first entry cannot go up nor the last
    // down.
    if (row < 0 || target < 0 || target >= list_->count())
        return;
    // takeItem() hands the item over with its tick, and insertItem() gives it back to the list.
    // With A, B, C, moving A down leaves B, C and inserts at 1: B, A, C.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(target, item);
    // Keeps the moved entry current, so repeated clicks carry the same one further.
    list_->setCurrentRow(target);
}

void ColumnChooser::selectAllClicked(bool checked) {
    if (!checked)
        return; // clearing the box leaves the entries as they are
    if (!platform::ask(
            QStringLiteral("您好：过多的显示列会影响数据刷新速度。\r\n\r\n确认全部选中吗？"),
            QStringLiteral("提醒"))) {
        // The click has already ticked the box by now, so a refusal has to untick it.
        selectAll_->setChecked(false);
        return;
    }
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(Qt::Checked);
}

// Several entries per line, in a grid read from left to right, so a long list of columns
// is seen without scrolling; unticked, one entry per line.
void ColumnChooser::setSeveralPerLine(bool on) {
    if (on) {
        // All grid cells share one size, so the longest title sets the width: 100 pixels of text
        // give cells 140 wide.
        int widest = 0;
        for (int i = 0; i < list_->count(); ++i)
            widest =
                std::max(widest, list_->fontMetrics().horizontalAdvance(list_->item(i)->text()));
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(true);
        // Lays the entries out again whenever the window is resized, so the number per line
        // follows its width.
        list_->setResizeMode(QListView::Adjust);
        list_->setGridSize(QSize(widest + 40, list_->fontMetrics().height() + 10));
    } else {
        // An empty size switches the grid off; otherwise the single column would keep the wide
        // cells.
        list_->setGridSize(QSize());
        list_->setWrapping(false);
        list_->setFlow(QListView::TopToBottom);
    }
}

void ColumnChooser::confirm() {
    const Result result = storeColumnChoices(db_, key_, choices());
    if (!result.ok()) {
        platform::say(result.message());
        // The window stays open with its entries as they are, so the operator can try again or
        // cancel.
        return;
    }
    accept();
}

} // namespace store
