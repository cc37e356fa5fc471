// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/BonusRulesWindow.h"

#include "members/CategoryService.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "wallet/ui/WalletWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

// Lets the operator maintain the recharge bonus rules and the amount below which a payment needs
// no password. refresh reads the rules into rules_ and the grid in the same order, so a grid row
// is also the index of its rule. Selecting a row copies the rule into the form through showRule;
// add and change collect the form with form() and hand its numbers over as typed text, leaving it
// to the service to accept or refuse them. After a successful change the grid is read again, while
// the password threshold is saved on its own.
QLineEdit* numberBox(const QString& name, QWidget* parent) {
    auto* box = platform::named<QLineEdit>(name, parent);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// An open end of the period gives an empty text and so a blank cell.
QString dayText(const std::optional<QDate>& day) {
    return day ? day->toString(u"yyyy-MM-dd"_s) : QString();
}

} // namespace

// Builds the widgets first, connects them next and loads the data last, because typeSwitched and
// refresh work on widgets that must exist by then.
BonusRulesWindow::BonusRulesWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"充值赠送规则设置"_s, QSize(720, 500));
    const QDate today = session_.now().date();

    // The seven columns must keep the order of the texts that refresh puts into each row.
    grid_ = platform::named<QTableWidget>(u"高级表格1"_s, 0, 7, this);
    grid_->setHorizontalHeaderLabels({u"卡类别"_s, u"赠送方式"_s, u"充值满（元）"_s,
                                      u"赠送金额（元）"_s, u"赠送比例（‰）"_s, u"开始日期"_s,
                                      u"结束日期"_s});
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(22);
    // The grid is for choosing only. Editing goes through the form, so that each change passes the
    // service.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* formBox = platform::named<QGroupBox>(u"规则分组框"_s, u"赠送规则"_s, this);
    category_ = platform::named<QComboBox>(u"卡类别组合框"_s, formBox);
    const store::Fetched<QList<members::Category>> categories =
        members::CategoryService(*session_.db).list();
    if (categories)
        for (const members::Category& c : *categories)
            category_->addItem(c.name);
    // Both buttons have formBox as parent, which makes Qt treat them as exclusive: checking one
    // unchecks the other. showRule and form() rely on this.
    threshold_ = platform::named<QRadioButton>(u"满额赠送单选框"_s, u"充值满额赠送"_s, formBox);
    rate_ = platform::named<QRadioButton>(u"按比例赠送单选框"_s, u"按比例赠送"_s, formBox);
    threshold_->setChecked(true);
    minimum_ = numberBox(u"充值满编辑框"_s, formBox);
    bonus_ = numberBox(u"赠送金额编辑框"_s, formBox);
    perMille_ = numberBox(u"赠送比例编辑框"_s, formBox);
    hasFrom_ = platform::named<QCheckBox>(u"开始日期选择框"_s, u"开始日期"_s, formBox);
    hasTo_ = platform::named<QCheckBox>(u"结束日期选择框"_s, u"结束日期"_s, formBox);
    from_ = platform::named<QDateEdit>(u"开始日期框"_s, today, formBox);
    to_ = platform::named<QDateEdit>(u"结束日期框"_s, today, formBox);
    // The days start disabled because their check boxes start unchecked; the connections below
    // then keep the two in step.
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        d->setEnabled(false);
    }
    connect(hasFrom_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(hasTo_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
    auto* form = new QGridLayout(formBox);
    form->addWidget(new QLabel(u"卡类别"_s, formBox), 0, 0);
    form->addWidget(category_, 0, 1);
    form->addWidget(threshold_, 0, 2);
    form->addWidget(rate_, 0, 3);
    form->addWidget(new QLabel(u"充值满（元）"_s, formBox), 1, 0);
    form->addWidget(minimum_, 1, 1);
    form->addWidget(new QLabel(u"赠送金额（元）"_s, formBox), 1, 2);
    form->addWidget(bonus_, 1, 3);
    form->addWidget(new QLabel(u"赠送比例（‰）"_s, formBox), 2, 0);
    form->addWidget(perMille_, 2, 1);
    form->addWidget(hasFrom_, 3, 0);
    form->addWidget(from_, 3, 1);
    form->addWidget(hasTo_, 3, 2);
    form->addWidget(to_, 3, 3);

    auto* add = button(u"增加超级按钮"_s, u"增加"_s, this);
    auto* change = button(u"修改超级按钮"_s, u"修改"_s, this);
    auto* remove = button(u"删除超级按钮"_s, u"删除"_s, this);
    auto* ruleButtons = new QVBoxLayout;
    for (QPushButton* b : {add, change, remove})
        ruleButtons->addWidget(b);
    ruleButtons->addStretch(1);
    auto* formRow = new QHBoxLayout;
    formRow->addWidget(formBox, 1);
    formRow->addLayout(ruleButtons);

    auto* limitBox = platform::named<QGroupBox>(u"支付密码分组框"_s, u"储值支付密码"_s, this);
    // Not part of the rule form: form() does not read it, and saveThreshold saves it alone.
    passwordLimit_ = numberBox(u"免密限额编辑框"_s, limitBox);
    passwordLimit_->setFixedWidth(100);
    auto* saveLimit = button(u"保存限额超级按钮"_s, u"保存"_s, limitBox);
    auto* limitRow = new QHBoxLayout(limitBox);
    limitRow->addWidget(new QLabel(u"储值支付低于"_s, limitBox));
    limitRow->addWidget(passwordLimit_);
    limitRow->addWidget(
        new QLabel(u"元时不需输入支付密码（0：设置了密码的会员每次都要输入）"_s, limitBox), 1);
    limitRow->addWidget(saveLimit);

    auto* note = platform::named<QLabel>(
        u"标签1"_s,
        u"同一次充值有多条规则适用时，只按赠送最多的一条赠送。按比例赠送的金额舍去不足一分的部分。"_s,
        this);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #404040;"_s);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(formRow);
    layout->addWidget(limitBox);
    layout->addLayout(bottom);

    // Follows the selection, so choosing a rule by keyboard fills the form just as a click does.
    connect(grid_, &QTableWidget::itemSelectionChanged, this, &BonusRulesWindow::showRule);
    // One button is enough: threshold_ also toggles when rate_ is chosen, since the two exclude
    // each other.
    connect(threshold_, &QRadioButton::toggled, this, &BonusRulesWindow::typeSwitched);
    connect(add, &QPushButton::clicked, this, &BonusRulesWindow::add);
    connect(change, &QPushButton::clicked, this, &BonusRulesWindow::change);
    connect(remove, &QPushButton::clicked, this, &BonusRulesWindow::remove);
    connect(saveLimit, &QPushButton::clicked, this, &BonusRulesWindow::saveThreshold);
    connect(passwordLimit_, &QLineEdit::returnPressed, this, &BonusRulesWindow::saveThreshold);
    // Leaving discards nothing that was saved, as each button stores its change at once; what is
    // only typed in the form is lost.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    new platform::EnterMovesFocus(minimum_, bonus_);

    const store::Fetched<Settings> settings = service_.settings();
    if (settings)
        passwordLimit_->setText(settings->passwordThreshold.text());
    else
        warn(settings.message());
    // threshold_ was checked before its signal was connected, so the fields have to be brought in
    // line once by hand.
    typeSwitched();
    refresh();
}

// Only enables and disables. The texts stay, and form() passes on all three whichever type is
// chosen.
void BonusRulesWindow::typeSwitched() {
    const bool threshold = threshold_->isChecked();
    minimum_->setEnabled(threshold);
    bonus_->setEnabled(threshold);
    perMille_->setEnabled(!threshold);
}

// Reads the rules afresh and selects the one with the given id. The default of -1, which currentId
// also uses for no rule, is meant to match none.
void BonusRulesWindow::refresh(qint64 select) {
    // Keeps showRule from running while the rows are replaced and when the row is selected again,
    // so the form keeps what the operator typed.
    const QSignalBlocker block(grid_);
    grid_->setRowCount(0);
    const store::Fetched<QList<BonusRule>> read = service_.bonusRules();
    // rules_ keeps its former content here, but the grid has no rows any more, so currentRow() is
    // -1 and no old rule can be reached.
    if (!read) {
        warn(read.message());
        return;
    }
    rules_ = *read;
    grid_->setRowCount(int(rules_.size()));
    for (int row = 0; row < rules_.size(); ++row) {
        const BonusRule& r = rules_.at(row);
        // Cells that do not belong to the rule's type stay blank: a rate shows no amounts, a
        // threshold rule no per mille.
        const bool threshold = r.type == BonusRule::Type::Threshold;
        const QStringList texts{r.category,
                                threshold ? u"满额赠送"_s : u"按比例赠送"_s,
                                threshold ? r.minimum.fixedText() : QString(),
                                threshold ? r.bonus.fixedText() : QString(),
                                threshold ? QString() : QString::number(r.perMille),
                                dayText(r.from),
                                dayText(r.to)};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts.at(c));
            // Columns 2 to 4 hold the two amounts and the rate, aligned right like numbers.
            if (c >= 2 && c <= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, c, item);
        }
        if (r.id == select)
            grid_->selectRow(row);
    }
}

// Gives the id of the selected rule or -1; change and remove take a negative id as nothing
// selected.
qint64 BonusRulesWindow::currentId() const {
    const int row = grid_->currentRow();
    // A grid can have a current row with nothing selected, so the row alone is not enough.
    const QList<QTableWidgetItem*> selected = grid_->selectedItems();
    if (row < 0 || row >= rules_.size() || selected.isEmpty())
        return -1;
    return rules_.at(row).id;
}

// Also called when the selection is cleared, hence the range test before rules_ is touched.
void BonusRulesWindow::showRule() {
    const int row = grid_->currentRow();
    if (row < 0 || row >= rules_.size())
        return;
    const BonusRule& r = rules_.at(row);
    category_->setCurrentText(r.category);
    const bool threshold = r.type == BonusRule::Type::Threshold;
    (threshold ? threshold_ : rate_)->setChecked(true);
    // Fields of the other type are emptied, so that no number of the rule shown before remains in
    // them.
    minimum_->setText(threshold ? r.minimum.text() : QString());
    bonus_->setText(threshold ? r.bonus.text() : QString());
    perMille_->setText(threshold ? QString() : QString::number(r.perMille));
    // Checking the box enables its date through the connection. A rule without that day leaves the
    // old date in the disabled field, where form() ignores it.
    hasFrom_->setChecked(r.from.has_value());
    hasTo_->setChecked(r.to.has_value());
    if (r.from)
        from_->setDate(*r.from);
    if (r.to)
        to_->setDate(*r.to);
}

// Collects the input unchecked. A day is set only if its box is checked; otherwise it stays empty
// and that end of the period is open.
BonusRuleForm BonusRulesWindow::form() const {
    BonusRuleForm f;
    f.category = category_->currentText();
    f.type = threshold_->isChecked() ? BonusRule::Type::Threshold : BonusRule::Type::Rate;
    f.minimum = minimum_->text();
    f.bonus = bonus_->text();
    f.perMille = perMille_->text();
    if (hasFrom_->isChecked())
        f.from = from_->date();
    if (hasTo_->isChecked())
        f.to = to_->date();
    return f;
}

// The service returns the id of the new rule, which refresh then selects, so that it can be
// changed straight away.
void BonusRulesWindow::add() {
    const store::Fetched<qint64> added = service_.addBonusRule(form());
    if (!added) {
        warn(added.message());
        return;
    }
    platform::say(u"增加成功!"_s);
    refresh(*added);
}

// Sends the whole form for the selected rule, not just the fields that were edited. The id is
// taken before the refresh replaces the rows.
void BonusRulesWindow::change() {
    const qint64 id = currentId();
    if (id < 0) {
        platform::say(u"请先选中要修改的规则!"_s);
        return;
    }
    const store::Result changed = service_.updateBonusRule(id, form());
    if (!changed) {
        warn(changed.message());
        return;
    }
    // A success may carry its own text, which then takes the place of the plain one.
    platform::say(changed.message().isEmpty() ? u"修改成功!"_s : changed.message());
    refresh(id);
}

// Asks before it deletes, and refreshes without an id, since the removed rule can no longer be
// selected.
void BonusRulesWindow::remove() {
    const qint64 id = currentId();
    if (id < 0) {
        platform::say(u"请先选中要删除的规则!"_s);
        return;
    }
    if (!platform::ask(u"确定删除选中的赠送规则吗？"_s))
        return;
    const store::Result removed = service_.removeBonusRule(id);
    if (!removed) {
        warn(removed.message());
        return;
    }
    refresh();
}

// Reached from the button and from Enter in the field. After a refusal the text is selected, so
// that typing replaces it.
void BonusRulesWindow::saveThreshold() {
    const store::Result saved = service_.saveSettings(passwordLimit_->text());
    if (!saved) {
        warn(saved.message());
        passwordLimit_->selectAll();
        passwordLimit_->setFocus();
        return;
    }
    platform::say(saved.message().isEmpty() ? u"保存成功!"_s : saved.message());
}

} // namespace wallet
