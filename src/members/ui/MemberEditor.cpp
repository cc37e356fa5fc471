// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/MemberEditor.h"

#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// A QDateEdit always holds some date and cannot be empty. That is why reset() puts today in it and
// setForm() passes over invalid dates.
QDateEdit* datePicker(const QString& name, QWidget* parent) {
    auto* picker = platform::named<QDateEdit>(name, parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(u"yyyy-MM-dd"_s);
    return picker;
}

// The pattern must fit the whole text, and the validator limits typing only; setText() can still
// put in something else. The box owns the validator and deletes it.
QLineEdit* numberBox(const QString& name, const QString& pattern, QWidget* parent) {
    auto* box = platform::named<QLineEdit>(name, parent);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Picks the item with that text; a stored value the list lacks (a category deleted since)
// is added, so that saving the form keeps it.
void chooseText(QComboBox* box, const QString& text) {
    // Index -1 selects nothing, and form() turns it back into an empty text, so an empty value
    // survives loading and saving.
    if (text.isEmpty()) {
        box->setCurrentIndex(-1);
        return;
    }
    // A text missing from a list of three items is appended as the fourth and chosen at index 3.
    // The addition lives in this box only.
    int i = box->findText(text, Qt::MatchExactly);
    if (i < 0) {
        box->addItem(text);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

// The order matters: widgets, connections, the lists of categories and addresses, then reset(),
// and for an existing member setForm() on top. The id is used in Edit mode only.
MemberEditor::MemberEditor(const store::Session& session, Mode mode, qint64 id, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db), mode_(mode), id_(id) {
    platform::makeFixedDialog(this, u"会员信息"_s, QSize(572, 467));

    auto* frame = new QGroupBox(this);
    card_ = platform::named<QLineEdit>(u"会员卡号编辑框"_s, frame);
    mobileAsCard_ = platform::named<QCheckBox>(
        u"选择框1"_s, u"手机号码做会员卡号(勾选后直接输入手机号自动填为卡号,推荐!可省去做卡费用)"_s,
        frame);
    category_ = platform::named<QComboBox>(u"卡类别组合框"_s, frame);
    name_ = platform::named<QLineEdit>(u"会员姓名编辑框"_s, frame);
    sex_ = platform::named<QComboBox>(u"会员性别组合框"_s, frame);
    sex_->addItems({u"男"_s, u"女"_s});
    idNumber_ = platform::named<QLineEdit>(u"身份证号编辑框"_s, frame);
    address_ = platform::named<QComboBox>(u"地址组合框"_s, frame);
    address_->setEditable(true);
    // An address typed by hand is taken from the edit text and is not added to the drop-down list.
    address_->setInsertPolicy(QComboBox::NoInsert);
    landline_ = platform::named<QLineEdit>(u"固定电话编辑框"_s, frame);
    mobile_ = platform::named<QLineEdit>(u"手机号码编辑框"_s, frame);
    mobile_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,11}"_s), mobile_));
    mobile_->setMaxLength(11);
    startDate_ = datePicker(u"起用日期框"_s, frame);
    // Allows a minus sign, up to 13 digits and up to two decimals: "-20.5" can be typed, "1.234"
    // cannot. An empty box is allowed as well.
    points_ = numberBox(u"现有积分编辑框"_s, u"-?\\d{0,13}(\\.\\d{0,2})?"_s, frame);
    // Unlike the points it takes no minus sign, and at most three digits stand before the decimal
    // point.
    commission_ = numberBox(u"提成比例编辑框"_s, u"\\d{0,3}(\\.\\d{0,2})?"_s, frame);
    remark_ = platform::named<QPlainTextEdit>(u"备注编辑框"_s, frame);
    remark_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the remark for the next control instead of being typed into it.
    remark_->setTabChangesFocus(true);
    referrerCard_ = platform::named<QLineEdit>(u"推荐人卡号编辑框"_s, frame);
    referrerName_ = platform::named<QLineEdit>(u"推荐人姓名编辑框"_s, frame);

    auto* birthdayBox = new QGroupBox(u"会员生日管理"_s, frame);
    noBirthday_ = platform::named<QRadioButton>(u"不管理单选框"_s, u"不管理"_s, birthdayBox);
    solar_ = platform::named<QRadioButton>(u"公历单选框"_s, u"公历生日"_s, birthdayBox);
    lunar_ = platform::named<QRadioButton>(u"农历单选框"_s, u"农历生日"_s, birthdayBox);
    birthday_ = datePicker(u"会员生日日期框"_s, birthdayBox);
    // The group gives the three buttons one common signal. A change of choice raises it twice, for
    // the button going off and the one going on, so the slot reads the buttons' state and not the
    // signal's arguments.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* b : {noBirthday_, solar_, lunar_})
        kinds->addButton(b);
    auto* birthdayLayout = new QHBoxLayout(birthdayBox);
    birthdayLayout->addWidget(noBirthday_);
    birthdayLayout->addWidget(solar_);
    birthdayLayout->addWidget(lunar_);
    birthdayLayout->addSpacing(12);
    birthdayLayout->addWidget(new QLabel(u"会员生日"_s, birthdayBox));
    birthdayLayout->addWidget(birthday_);
    birthdayLayout->addStretch(1);
    birthdayLayout->setContentsMargins(8, 2, 8, 2);
    // With the CJK font the rows are taller than the fixed window allows at their ideal
    // height; the remark box gives way, never the birthday controls.
    birthdayBox->setMinimumHeight(birthdayBox->sizeHint().height());
    remark_->setMinimumHeight(36);

    // Puts a box and its unit on one line, the box taking the spare width. The row has no parent
    // until addLayout() hands it to the grid.
    const auto withUnit = [frame](QWidget* box, const QString& unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(new QLabel(unit, frame));
        return row;
    };
    auto* grid = new QGridLayout(frame);
    const auto label = [frame](const QString& text) { return new QLabel(text, frame); };
    grid->addWidget(label(u"会员卡号"_s), 0, 0);
    grid->addWidget(card_, 0, 1, 1, 3);
    grid->addWidget(mobileAsCard_, 1, 0, 1, 4);
    grid->addWidget(label(u"卡类别"_s), 2, 0);
    grid->addWidget(category_, 2, 1);
    grid->addWidget(label(u"会员姓名"_s), 2, 2);
    grid->addWidget(name_, 2, 3);
    grid->addWidget(label(u"会员性别"_s), 3, 0);
    grid->addWidget(sex_, 3, 1);
    grid->addWidget(label(u"身份证号"_s), 3, 2);
    grid->addWidget(idNumber_, 3, 3);
    grid->addWidget(label(u"地址"_s), 4, 0);
    grid->addWidget(address_, 4, 1, 1, 3);
    grid->addWidget(label(u"固定电话"_s), 5, 0);
    grid->addWidget(landline_, 5, 1);
    grid->addWidget(label(u"手机号码"_s), 5, 2);
    grid->addWidget(mobile_, 5, 3);
    grid->addWidget(label(u"起用日期"_s), 6, 0);
    grid->addWidget(startDate_, 6, 1);
    grid->addWidget(label(u"现有积分"_s), 6, 2);
    grid->addLayout(withUnit(points_, u"分"_s), 6, 3);
    grid->addWidget(birthdayBox, 7, 0, 1, 4);
    grid->addWidget(label(u"推荐人卡号"_s), 8, 0);
    grid->addWidget(referrerCard_, 8, 1);
    grid->addWidget(label(u"推荐人姓名"_s), 8, 2);
    grid->addWidget(referrerName_, 8, 3);
    grid->addWidget(label(u"积分提成比例"_s), 9, 0);
    grid->addLayout(withUnit(commission_, u"%"_s), 9, 1);
    grid->addWidget(label(u"备注"_s), 10, 0, Qt::AlignTop);
    grid->addWidget(remark_, 10, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(10, 1);
    grid->setVerticalSpacing(4);

    save_ = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    save_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    // The order in which both Tab and Enter walk the form. It departs from the layout in places:
    // the commission stands in the row below the referrer but comes after both referrer boxes,
    // just before the remark.
    const QList<QWidget*> order{
        card_,     mobileAsCard_, category_,     name_,       sex_,        idNumber_, address_,
        landline_, mobile_,       startDate_,    points_,     noBirthday_, solar_,    lunar_,
        birthday_, referrerCard_, referrerName_, commission_, remark_,     save_,     exit_};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // These widgets pass their keys through eventFilter(), where Enter moves on. The remark is
    // left out so that Enter starts a new line there, and the two buttons so that Enter reaches
    // keyPressEvent() and presses them.
    for (QWidget* w : order)
        if (w != remark_ && w != save_ && w != exit_)
            w->installEventFilter(this);
    // An event filter sees only the object it is installed on, and the editable address box
    // contains a separate line edit, so that one needs the filter too.
    if (address_->lineEdit() != nullptr)
        address_->lineEdit()->installEventFilter(this);

    connect(save_, &QPushButton::clicked, this, &MemberEditor::save);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(kinds, &QButtonGroup::buttonToggled, this, &MemberEditor::birthdayKindChosen);
    // textChanged also fires for text set by the program. Loading a member does not replace the
    // card by the mobile number only because reset() has cleared the tick before setForm() runs.
    connect(mobile_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (mobileAsCard_->isChecked())
            card_->setText(text);
    });
    // Ticking takes over a mobile number already typed.
    connect(mobileAsCard_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !mobile_->text().isEmpty())
            card_->setText(mobile_->text());
    });

    // The list has to be filled before setForm(), or chooseText() would not find the member's
    // category and would append it a second time.
    if (const store::Fetched<QStringList> names = service_.categoryNames())
        category_->addItems(*names);
    else
        platform::say(names.message());
    // These are suggestions only: if they cannot be read, an address can still be typed.
    if (const store::Fetched<QStringList> known = service_.addresses())
        address_->addItems(*known);
    else
        platform::say(known.message());

    // Needed in Edit mode too. Filling the category box has selected its first entry, which is
    // undone here, and the dates set here remain where the stored member has none.
    reset();
    if (mode_ == Mode::Edit) {
        if (const store::Fetched<MemberForm> member = service_.get(id_)) {
            setForm(*member);
        } else {
            // Nothing to edit: the member is gone or cannot be read.
            platform::say(member.message());
            // Locks every input and saving, while the exit button lies outside the frame and still
            // works.
            frame->setEnabled(false);
            save_->setEnabled(false);
        }
    }
    card_->setFocus();
}

MemberEditor::~MemberEditor() = default;

// Gives the form of a new member: used when the window opens and again after each successful
// addition.
void MemberEditor::reset() {
    // The day comes from the session's clock, not straight from the computer's.
    const QDate today = session_.now().date();
    for (QLineEdit* e : {card_, name_, idNumber_, landline_, mobile_, referrerCard_, referrerName_})
        e->clear();
    mobileAsCard_->setChecked(false);
    category_->setCurrentIndex(-1);
    sex_->setCurrentIndex(-1);
    address_->setCurrentIndex(-1);
    address_->setEditText(QString());
    startDate_->setDate(today);
    noBirthday_->setChecked(true);
    birthday_->setDate(today);
    // Set directly because the signal cannot be counted on: if the button was already checked,
    // checking it again raises nothing and birthdayKindChosen() does not run.
    birthday_->setEnabled(false);
    points_->setText(u"0"_s);
    // No stored figure stands behind the 0 just shown; setForm() supplies one for an existing
    // member.
    shownPoints_.reset();
    commission_->setText(u"0"_s);
    remark_->clear();
}

// Collects the texts as typed, with no trimming or checking of its own, so what the service
// receives is what the window shows.
MemberForm MemberEditor::form() const {
    MemberForm f;
    f.card = card_->text();
    // With index -1 nothing is chosen, and the form carries an empty text.
    f.category = category_->currentIndex() >= 0 ? category_->currentText() : QString();
    f.name = name_->text();
    f.sex = sex_->currentIndex() >= 0 ? sex_->currentText() : QString();
    f.idNumber = idNumber_->text();
    f.birthdayKind = solar_->isChecked()   ? kBirthdaySolar
                     : lunar_->isChecked() ? kBirthdayLunar
                                           : kBirthdayNone;
    // Passed on whatever kind is chosen; with kBirthdayNone it is merely the date left in the
    // disabled box.
    f.birthday = birthday_->date();
    f.points = points_->text();
    // The points as they were loaded travel beside the typed ones, so that the two can be compared
    // when saving.
    f.shownPoints = shownPoints_;
    f.address = address_->currentText();
    f.landline = landline_->text();
    f.mobile = mobile_->text();
    f.startDate = startDate_->date();
    f.remark = remark_->toPlainText();
    f.referrerCard = referrerCard_->text();
    f.referrerName = referrerName_->text();
    f.commission = commission_->text();
    return f;
}

// Expects reset() to have run just before: the tick for the mobile number is not touched here, and
// invalid dates leave the boxes as they are.
void MemberEditor::setForm(const MemberForm& f) {
    card_->setText(f.card);
    chooseText(category_, f.category);
    name_->setText(f.name);
    chooseText(sex_, f.sex);
    idNumber_->setText(f.idNumber);
    // Sets the text without looking for it in the list, so an address missing from the suggestions
    // is kept as well.
    address_->setEditText(f.address);
    landline_->setText(f.landline);
    // Stored as typed elsewhere (an import), so shown as stored.
    mobile_->setValidator(nullptr);
    mobile_->setText(f.mobile);
    // Put back at once, so that typing is limited to digits again.
    mobile_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"\\d{0,11}"_s), mobile_));
    // A member without a valid start date keeps the day set by reset().
    if (f.startDate.isValid())
        startDate_->setDate(f.startDate);
    (f.birthdayKind == kBirthdaySolar   ? solar_
     : f.birthdayKind == kBirthdayLunar ? lunar_
                                        : noBirthday_)
        ->setChecked(true);
    if (f.birthday.isValid())
        birthday_->setDate(f.birthday);
    // Follows the checked button directly, because a member without birthday care leaves "不管理"
    // checked as before and no signal is raised.
    birthday_->setEnabled(!noBirthday_->isChecked());
    points_->setText(f.points);
    shownPoints_ = f.shownPoints;
    remark_->setPlainText(f.remark);
    referrerCard_->setText(f.referrerCard);
    referrerName_->setText(f.referrerName);
    commission_->setText(f.commission);
}

void MemberEditor::birthdayKindChosen() {
    birthday_->setEnabled(!noBirthday_->isChecked());
}

// Returns true when the focus may move on: for an empty card, which leaves the name as it is, or
// for a referrer who was found. A failed query and an unknown card each show their own message and
// give false.
bool MemberEditor::lookUpReferrer() {
    const QString card = referrerCard_->text();
    if (card.isEmpty())
        return true;
    // Two layers: the outer result tells whether the query worked, the inner optional whether any
    // member has that card.
    const store::Fetched<std::optional<QString>> name = service_.referrerName(card);
    if (!name) {
        platform::say(name.message());
        return false;
    }
    if (!name->has_value()) {
        platform::say(u"推荐人卡号【"_s + card + u"】没找到! 请重新输入"_s);
        return false;
    }
    // The first star opens the query's result, the second the optional inside it; both were
    // checked above.
    referrerName_->setText(**name);
    return true;
}

// Works on one copy of the form taken at the start, so the reason asked for below is added to the
// same values that are then stored.
void MemberEditor::save() {
    MemberForm typed = form();
    // Points changed by hand in an existing member are an adjustment: the audit log keeps
    // why. (A new member's opening points are his first entry.)
    if (mode_ == Mode::Edit && typed.shownPoints &&
        typed.points.trimmed() != typed.shownPoints->trimmed()) {
        // The points are compared as texts without surrounding blanks, not as numbers: "100" typed
        // over a shown "100.00" counts as a change and asks for a reason, " 100.00" does not.
        const std::optional<QString> reason = platform::askReason(u"手工修改会员积分"_s);
        // Without a reason nothing is stored, and the form stays open with everything as typed.
        if (!reason)
            return;
        typed.reason = *reason;
    }
    const store::Result result =
        mode_ == Mode::Add ? service_.add(typed) : service_.update(id_, typed);
    // The result carries a message for success and for failure, so it is shown before the two part
    // ways.
    platform::say(result.message());
    // After a refusal the window keeps all entries, so they can be corrected and saved again.
    if (!result)
        return;
    // An edit ends with the window, and accept() tells the caller that something was stored.
    // Adding goes on below in the same window.
    if (mode_ == Mode::Edit) {
        accept();
        return;
    }
    // Ready for the next member.
    reset();
    card_->setFocus();
}

// Returning true swallows the key, so the watched widget and the dialog never see it. All other
// events take the normal way.
bool MemberEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && platform::isEnterKey(static_cast<QKeyEvent*>(event))) {
        // Enter moves on like Tab; the referrer box first looks the referrer up.
        if (watched == referrerCard_ && !lookUpReferrer())
            return true;
        // Follows the order set in the constructor. Enter on the tick box or a birthday button
        // therefore moves on without changing it.
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Whatever is not handled as Enter goes to QDialog, which closes the window on Escape.
void MemberEditor::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter presses the focused button only.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
