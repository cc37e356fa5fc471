// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/PlansWindow.h"

#include "members/CategoryService.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "wallet/ui/WalletWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

// Edits count-card plans in one dialog, with a table of plans beside a form for one plan and its
// service items. list_ holds the plans in table order, and editing_ holds the id of the plan in
// the form, or nothing after the form is cleared. Selecting a row fills the form; saving sends the
// form and editing_ to the service, then reads the plans again and selects the saved one.
// Rebuilding the table blocks its signals, so save and remove update the form themselves
// afterwards.
QString cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item == nullptr ? QString() : item->text();
}

} // namespace

PlansWindow::PlansWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"计次卡项目设置"_s, QSize(800, 500));

    plans_ = platform::named<QTableWidget>(u"高级表格1"_s, 0, 6, this);
    plans_->setHorizontalHeaderLabels(
        {u"项目名称"_s, u"售价"_s, u"有效天数"_s, u"截止日期"_s, u"适用类别"_s, u"状态"_s});
    plans_->verticalHeader()->hide();
    plans_->verticalHeader()->setDefaultSectionSize(22);
    plans_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    plans_->setSelectionBehavior(QAbstractItemView::SelectRows);
    plans_->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[] = {120, 70, 60, 80, 70, 40};
    for (int c = 0; c < 6; ++c)
        plans_->horizontalHeader()->resizeSection(c, widths[c]);
    plans_->horizontalHeader()->setStretchLastSection(true);

    auto* formBox = platform::named<QGroupBox>(u"项目分组框"_s, u"计次卡项目"_s, this);
    name_ = platform::named<QLineEdit>(u"项目名称编辑框"_s, formBox);
    name_->setMaxLength(50);
    price_ = platform::named<QLineEdit>(u"售价编辑框"_s, formBox);
    days_ = platform::named<QLineEdit>(u"有效天数编辑框"_s, formBox);
    for (QLineEdit* box : {price_, days_})
        box->setAlignment(Qt::AlignRight);
    hasEnd_ = platform::named<QCheckBox>(u"截止日期选择框"_s, u"截止日期"_s, formBox);
    end_ = platform::named<QDateEdit>(u"截止日期框"_s, session_.now().date().addYears(1), formBox);
    end_->setCalendarPopup(true);
    end_->setDisplayFormat(u"yyyy-MM-dd"_s);
    // Needed because the box starts unticked and toggled fires only on a change. From then on the
    // connection keeps the date editable just while the box is ticked.
    end_->setEnabled(false);
    connect(hasEnd_, &QCheckBox::toggled, end_, &QWidget::setEnabled);
    category_ = platform::named<QComboBox>(u"适用类别组合框"_s, formBox);
    category_->addItem(u"（不限）"_s, QString());
    const store::Fetched<QList<members::Category>> categories =
        members::CategoryService(*session_.db).list();
    if (categories)
        for (const members::Category& c : *categories)
            category_->addItem(c.name, c.name);
    enabled_ = platform::named<QCheckBox>(u"启用选择框"_s, u"启用（可出售）"_s, formBox);
    enabled_->setChecked(true);
    note_ = platform::named<QLineEdit>(u"备注编辑框"_s, formBox);
    note_->setMaxLength(100);
    items_ = platform::named<QTableWidget>(u"服务项目表格"_s, kItemRows, 2, formBox);
    items_->setHorizontalHeaderLabels({u"服务项目"_s, u"次数"_s});
    items_->verticalHeader()->setDefaultSectionSize(20);
    items_->horizontalHeader()->resizeSection(0, 170);
    items_->horizontalHeader()->setStretchLastSection(true);
    // Every cell gets an item up front, because clearForm and showPlan call setText on these items
    // without testing for null.
    for (int row = 0; row < kItemRows; ++row) {
        items_->setItem(row, 0, new QTableWidgetItem);
        auto* uses = new QTableWidgetItem;
        uses->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items_->setItem(row, 1, uses);
    }
    auto* days = new QHBoxLayout;
    days->addWidget(days_);
    days->addWidget(new QLabel(u"天（0：不限）"_s, formBox));
    auto* end = new QHBoxLayout;
    end->addWidget(hasEnd_);
    end->addWidget(end_, 1);
    auto* form = new QFormLayout(formBox);
    form->addRow(u"项目名称"_s, name_);
    form->addRow(u"售价（元）"_s, price_);
    form->addRow(u"有效期"_s, days);
    form->addRow(QString(), end);
    form->addRow(u"适用卡类别"_s, category_);
    form->addRow(QString(), enabled_);
    form->addRow(u"备注"_s, note_);
    form->addRow(items_);

    auto* add = button(u"新增超级按钮"_s, u"新增"_s, this);
    auto* save = button(u"保存超级按钮"_s, u"保存"_s, this);
    auto* remove = button(u"删除超级按钮"_s, u"删除"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* note = platform::named<QLabel>(
        u"标签1"_s,
        u"有效天数和截止日期都设置时，以先到者为准。修改项目不影响已售出的卡；已售出过的项目删除时改为停用。"_s,
        this);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #404040;"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    for (QPushButton* b : {add, save, remove, exit})
        bottom->addWidget(b);

    auto* top = new QHBoxLayout;
    top->addWidget(plans_, 1);
    formBox->setFixedWidth(330);
    top->addWidget(formBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    new platform::EnterMovesFocus(name_, price_);
    new platform::EnterMovesFocus(price_, days_);
    new platform::EnterMovesFocus(days_, items_);
    connect(plans_, &QTableWidget::itemSelectionChanged, this, &PlansWindow::showPlan);
    connect(add, &QPushButton::clicked, this, [this] {
        // Clearing the selection would otherwise run showPlan, which goes by the current row, and
        // that row outlives clearSelection: the old plan would be loaded into the form just before
        // it is emptied.
        const QSignalBlocker block(plans_);
        plans_->clearSelection();
        clearForm();
        name_->setFocus();
    });
    connect(save, &QPushButton::clicked, this, &PlansWindow::save);
    connect(remove, &QPushButton::clicked, this, &PlansWindow::remove);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    refresh();
    clearForm();
    name_->setFocus();
}

// Reads the plans anew and selects the one whose id is given, if it is among them. Signals are
// blocked because emptying the table or selecting a row could run showPlan in the middle of the
// rebuild. When the read fails the table stays empty and list_ keeps its former content.
void PlansWindow::refresh(qint64 select) {
    const QSignalBlocker block(plans_);
    plans_->setRowCount(0);
    const store::Fetched<QList<Plan>> read = service_.plans();
    if (!read) {
        warn(read.message());
        return;
    }
    // Row n of the table must show element n of list_, as currentId and showPlan look plans up by
    // row. Letting the table sort itself would break that.
    list_ = *read;
    plans_->setRowCount(int(list_.size()));
    for (int row = 0; row < list_.size(); ++row) {
        const Plan& p = list_.at(row);
        const QStringList texts{p.name,
                                p.price.fixedText(),
                                p.validDays > 0 ? QString::number(p.validDays) : u"不限"_s,
                                p.endDate ? p.endDate->toString(u"yyyy-MM-dd"_s) : u"不限"_s,
                                p.category.isEmpty() ? u"不限"_s : p.category,
                                p.enabled ? u"启用"_s : u"停用"_s};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts.at(c));
            if (c == 1 || c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            plans_->setItem(row, c, item);
        }
        if (p.id == select)
            plans_->selectRow(row);
    }
}

// The selection is tested as well as the current row, because 新增 clears the selection but leaves
// the current row in place. Without that test 删除 would then aim at a plan no longer marked on
// screen.
std::optional<qint64> PlansWindow::currentId() const {
    const int row = plans_->currentRow();
    if (row < 0 || row >= list_.size() || plans_->selectedItems().isEmpty())
        return std::nullopt;
    return list_.at(row).id;
}

// Resets the form for a new plan, dropping the id in editing_ as well. The end date keeps its old
// value, which form ignores while the box beside it is unticked.
void PlansWindow::clearForm() {
    editing_.reset();
    for (QLineEdit* box : {name_, price_, note_})
        box->clear();
    days_->setText(u"0"_s);
    hasEnd_->setChecked(false);
    category_->setCurrentIndex(0);
    enabled_->setChecked(true);
    for (int row = 0; row < kItemRows; ++row)
        for (int c = 0; c < 2; ++c)
            items_->item(row, c)->setText(QString());
}

void PlansWindow::showPlan() {
    const int row = plans_->currentRow();
    if (row < 0 || row >= list_.size())
        return;
    const Plan& p = list_.at(row);
    // Must come before editing_ is set, since it resets it. It also blanks the item rows, so a
    // plan with one item shown after a plan with two does not keep the second.
    clearForm();
    editing_ = p.id;
    name_->setText(p.name);
    price_->setText(p.price.text());
    days_->setText(QString::number(p.validDays));
    hasEnd_->setChecked(p.endDate.has_value());
    if (p.endDate)
        end_->setDate(*p.endDate);
    const int category = category_->findData(p.category);
    category_->setCurrentIndex(category < 0 ? 0 : category);
    enabled_->setChecked(p.enabled);
    note_->setText(p.note);
    for (int i = 0; i < p.items.size() && i < kItemRows; ++i) {
        items_->item(i, 0)->setText(p.items.at(i).name);
        items_->item(i, 1)->setText(QString::number(p.items.at(i).uses));
    }
}

// Gathers the form for the service. Price, days and uses go over as the text typed, with no
// conversion here, and the end date stays unset unless its box is ticked.
PlanForm PlansWindow::form() const {
    PlanForm f;
    f.name = name_->text();
    f.price = price_->text();
    f.validDays = days_->text();
    if (hasEnd_->isChecked())
        f.endDate = end_->date();
    f.category = category_->currentData().toString();
    f.enabled = enabled_->isChecked();
    f.note = note_->text();
    for (int row = 0; row < kItemRows; ++row) {
        const QString name = cell(items_, row, 0).trimmed();
        const QString uses = cell(items_, row, 1).trimmed();
        // Only a row with both cells empty is skipped. Rows of 洗车 with 10, a blank one, and 打蜡
        // without a number give two items, the second with empty uses, so a half-filled row still
        // reaches the service.
        if (name.isEmpty() && uses.isEmpty())
            continue;
        f.items.append({name, uses});
    }
    return f;
}

void PlansWindow::save() {
    items_->setCurrentItem(nullptr); // commits the cell being typed
    const store::Fetched<qint64> saved = service_.savePlan(editing_, form());
    // On failure the form and editing_ stay as they are, so the user can correct the entry and
    // save again.
    if (!saved) {
        warn(saved.message());
        return;
    }
    platform::say(u"保存成功!"_s);
    // The returned id selects the saved plan. showPlan has to be called by hand because refresh
    // blocks the signal; once the row is found it sets editing_, so the next save refers to this
    // same plan.
    refresh(*saved);
    showPlan();
}

void PlansWindow::remove() {
    const std::optional<qint64> id = currentId();
    if (!id) {
        platform::say(u"请先选中要删除的计次卡项目!"_s);
        return;
    }
    if (!platform::ask(u"确定删除选中的计次卡项目吗？已售出过的项目将改为停用。"_s))
        return;
    const store::Result removed = service_.removePlan(*id);
    if (!removed) {
        warn(removed.message());
        return;
    }
    if (!removed.message().isEmpty())
        platform::say(removed.message());
    refresh();
    // Drops the id in editing_ along with the form's text, so a later save does not refer to the
    // plan just removed.
    clearForm();
}

} // namespace wallet
