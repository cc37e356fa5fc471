// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/CategoryFormBox.h"

#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// "元积    分" with a bold red "1" set into the gap: one point per that many yuan.
class PointUnitLabel : public QLabel {
public:
    // The red digit is a child label that belongs to no layout. It only gets its size here;
    // resizeEvent() puts it into the gap.
    explicit PointUnitLabel(QWidget* parent) : QLabel(u"元积    分"_s, parent) {
        one_ = new QLabel(u"1"_s, this);
        QFont bold = one_->font();
        bold.setBold(true);
        one_->setFont(bold);
        QPalette red = one_->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        one_->setPalette(red);
        one_->adjustSize();
    }

protected:
    // Places the digit by measuring the text before the gap and the gap itself, so both strings
    // here must match the text given in the constructor, including the number of spaces. With a
    // left edge of 0, a 24 pixel prefix, a 16 pixel gap and a 6 pixel digit, x is 24 + (16 - 6) /
    // 2 = 29.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QFontMetrics fm(font());
        const int gapStart = fm.horizontalAdvance(u"元积"_s);
        const int gapWidth = fm.horizontalAdvance(u"    "_s);
        const int x = contentsRect().left() + gapStart + (gapWidth - one_->width()) / 2;
        const int y = contentsRect().top() + (contentsRect().height() - one_->height()) / 2;
        one_->move(x, y);
    }

private:
    QLabel* one_;
};

} // namespace

CategoryFormBox::CategoryFormBox(QWidget* parent) : QGroupBox(u"卡类别详细信息"_s, parent) {
    name_ = platform::named<QLineEdit>(u"卡类别名称编辑框"_s, this);
    // The validator set below limits typing only: 12.34 fits, while a third decimal or a tenth
    // whole digit is refused. An empty box also matches its pattern, and text put in by setForm()
    // is not filtered.
    amount_ = platform::named<QLineEdit>(u"消费编辑框"_s, this);
    // Money per point: a positive decimal with at most two places.
    amount_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,9}(\\.\\d{0,2})?"_s), amount_));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setFixedWidth(70);
    gifts_ = platform::named<QCheckBox>(u"兑换礼品选择框"_s, u"本类卡允许兑换礼品"_s, this);
    cash_ = platform::named<QCheckBox>(u"兑换现金选择框"_s, u"本类卡允许兑换现金"_s, this);
    upper_ = platform::named<QLineEdit>(u"积分上限编辑框"_s, this);
    lower_ = platform::named<QLineEdit>(u"积分下限编辑框"_s, this);
    // A line edit draws its content with the Text role, unlike the label above, which uses
    // WindowText.
    QPalette red = lower_->palette();
    red.setColor(QPalette::Text, Qt::red);
    lower_->setPalette(red);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(u"卡类别名称"_s, this));
    nameRow->addWidget(name_, 1);

    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(u"本类别的会员每消费"_s, this));
    amountRow->addWidget(amount_);
    amountRow->addWidget(new PointUnitLabel(this));
    amountRow->addStretch(1);

    auto* boundsTitle = new QLabel(u"自动升级卡类别的积分上下限设置"_s, this);
    QFont bold = boundsTitle->font();
    bold.setBold(true);
    boundsTitle->setFont(bold);

    auto* bounds = new QFormLayout;
    bounds->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    bounds->addRow(u"本类别卡的积分上限"_s, upper_);
    bounds->addRow(u"本类别卡的积分下限"_s, lower_);

    auto* note = new QLabel(
        u"说明：积分上下限只有在设置了卡类别为根据积分自动升级的情况下才有效，如果不自动升级卡类别，则不用设置积分上下限。"_s,
        this);
    note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(amountRow);
    layout->addWidget(gifts_);
    layout->addWidget(cash_);
    layout->addSpacing(6);
    layout->addWidget(boundsTitle);
    layout->addLayout(bounds);
    layout->addWidget(note);
    layout->addStretch(1);

    // The chain runs from name_ to lower_, the same ends that firstControl() and lastControl()
    // return. Change them together, or the windows will hook their buttons in at the wrong place.
    setTabOrder(name_, amount_);
    setTabOrder(amount_, gifts_);
    setTabOrder(gifts_, cash_);
    setTabOrder(cash_, upper_);
    setTabOrder(upper_, lower_);
    // The casts give the list a single element type. A new input must be added here too, otherwise
    // Enter in it is not turned into Tab.
    for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(amount_),
                       static_cast<QWidget*>(gifts_), static_cast<QWidget*>(cash_),
                       static_cast<QWidget*>(upper_), static_cast<QWidget*>(lower_)})
        w->installEventFilter(this);

    // Has to come last, since setForm() writes to all six inputs.
    reset();
}

// Returns the texts unparsed, so an unfinished amount such as "12." is passed on as it is.
// Checking is left to whoever receives the form.
CategoryForm CategoryFormBox::form() const {
    CategoryForm f;
    f.name = name_->text();
    f.amount = amount_->text();
    f.gifts = gifts_->isChecked();
    f.cash = cash_->isChecked();
    f.lower = lower_->text();
    f.upper = upper_->text();
    return f;
}

void CategoryFormBox::setForm(const CategoryForm& form) {
    name_->setText(form.name);
    amount_->setText(form.amount);
    gifts_->setChecked(form.gifts);
    cash_->setChecked(form.cash);
    lower_->setText(form.lower);
    upper_->setText(form.upper);
}

// Selecting the text lets the next keystroke replace the old name.
void CategoryFormBox::focusName() {
    name_->setFocus();
    name_->selectAll();
}

QWidget* CategoryFormBox::firstControl() const {
    return name_;
}
QWidget* CategoryFormBox::lastControl() const {
    return lower_;
}

// Sees keys before the watched input does. Returning true swallows Enter, so it does not travel on
// to the dialog's keyPressEvent().
bool CategoryFormBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The cast is valid only because the event type was tested first.
        if (platform::isEnterKey(static_cast<QKeyEvent*>(event))) {
            // Enter moves on like Tab; only the save button saves.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // sendEvent() delivers at once, so an event on the stack is fine. The Tab passes
            // through this filter again, but it is not an Enter key and goes on to the input, so
            // there is no loop.
            QCoreApplication::sendEvent(watched, &tab);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace members
