// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/MemberPanel.h"

#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Shows one member's card and details, and runs a paged fuzzy search whose hits appear in a pop-up
// inside the panel. A button or Enter leads through searchFrom and search to the model's start,
// which reads the first page; the view then draws further pages through canFetchMore and
// fetchMore. The hits, field and text held by the model must belong to one search, because the
// last hit's id marks where the next page begins. Taking a row empties the model and emits
// memberTaken, which leaves the lookup to the panel's owner.
constexpr int kPage = 200;
const QSize kPopupSize(315, 176);

} // namespace

SearchResultModel::SearchResultModel(store::Database& db, QObject* parent)
    : QAbstractTableModel(parent), lookup_(db) {}

// The read runs inside one model reset, so the view drops its old rows and next sees the finished
// first page. The field and text are kept because fetchMore repeats the same search for later
// pages.
bool SearchResultModel::start(SearchField field, const QString& text) {
    beginResetModel();
    field_ = field;
    text_ = text;
    hits_.clear();
    more_ = true;
    const bool ok = readPage();
    endResetModel();
    return ok;
}

// Clearing more_ together with the hits keeps the view from fetching a page into the emptied list.
void SearchResultModel::reset() {
    beginResetModel();
    hits_.clear();
    more_ = false;
    endResetModel();
}

// Appends without row signals, so it may run only between beginResetModel and endResetModel.
// fetchMore makes the same read but announces the new rows.
bool SearchResultModel::readPage() {
    // Each page continues after the id of the last hit held, or from 0 when none is held: if the
    // first 200 hits end at id 950, the next call passes 950.
    const qint64 after = hits_.isEmpty() ? 0 : hits_.last().id;
    store::Fetched<QList<SearchHit>> page = lookup_.search(field_, text_, after, kPage);
    if (!page) {
        more_ = false;
        platform::say(page.message());
        return false;
    }
    // A full page means that more may follow: 200 hits keep more_ true, 137 end the paging. A
    // result of exactly 200 rows costs one further read, which comes back empty.
    more_ = page->size() == kPage;
    hits_.append(*page);
    return true;
}

// The pointer leads into hits_, so it holds only until the list next changes. Rows out of range,
// such as the -1 of an invalid index, give null.
const SearchHit* SearchResultModel::hitAt(int row) const {
    return row >= 0 && row < hits_.size() ? &hits_.at(row) : nullptr;
}

// A valid parent is a row of this flat table, and rows have no children. Without the 0 the tree
// view would find the whole list again beneath each row.
int SearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(hits_.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    const SearchHit* hit = hitAt(index.row());
    if (hit == nullptr || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return hit->card;
    case 1:
        return hit->name;
    case 2:
        return hit->idNumber;
    default:
        return {};
    }
}

// The titles follow the column order used in data(), and their number must match columnCount().
QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList titles{u"会员卡号"_s, u"会员姓名"_s, u"身份证号"_s};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

// A Qt view asks this when it nears the end of its rows and calls fetchMore on true, so clearing
// more_ is what stops the paging.
bool SearchResultModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_;
}

void SearchResultModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !more_)
        return;
    const qint64 before = hits_.size();
    const qint64 after = hits_.isEmpty() ? 0 : hits_.last().id;
    store::Fetched<QList<SearchHit>> page = lookup_.search(field_, text_, after, kPage);
    if (!page) {
        // Ends the paging after a failed read, or the view would ask again and repeat the message.
        // The rows already read stay.
        more_ = false;
        platform::say(page.message());
        return;
    }
    more_ = page->size() == kPage;
    // An empty page must not be announced: with 200 rows held, the range would run from 200 to
    // 199.
    if (page->isEmpty())
        return;
    // Both ends are inclusive: 200 rows held and 37 read announce rows 200 to 236.
    beginInsertRows({}, int(before), int(before + page->size() - 1));
    hits_.append(*page);
    endInsertRows();
}

MemberPanel::MemberPanel(store::Database& db, QWidget* parent)
    : QWidget(parent), model_(new SearchResultModel(db, this)) {
    auto* hint = platform::named<QLabel>(u"标签1"_s, u"刷卡或输入卡号后回车"_s, this);
    auto* cardLabel = new QLabel(u"会员卡号"_s, this);
    card_ = platform::named<QLineEdit>(u"会员卡号编辑框"_s, this);
    card_->setPlaceholderText(u"输入卡号，回车校验"_s);
    card_->setToolTip(u"输入卡号，回车校验"_s);

    cardRow_ = new QHBoxLayout;
    cardRow_->addWidget(cardLabel);
    cardRow_->addWidget(card_, 1);

    details_ = platform::named<QFrame>(u"外形框1"_s, this);
    details_->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(details_);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    auto label = [this](const QString& name, const QString& text) {
        return platform::named<QLabel>(name, text, details_);
    };
    category_ = box(u"卡类别编辑框"_s, false);
    // This box and the next three are editable because searchFrom takes the search text from them.
    name_ = box(u"会员姓名编辑框"_s, false);
    idNumber_ = box(u"身份证号编辑框"_s, false);
    landline_ = box(u"固定电话编辑框"_s, false);
    mobile_ = box(u"手机号码编辑框"_s, false);
    sex_ = box(u"会员性别编辑框"_s, true);
    birthday_ = box(u"会员生日编辑框"_s, true);
    address_ = box(u"地址编辑框"_s, true);
    points_ = box(u"现有积分编辑框"_s, true);
    issued_ = box(u"起用日期编辑框"_s, true);
    points_->setStyleSheet(u"color: red;"_s);

    QLabel* sexLabel = label(u"标签6"_s, u"会员性别"_s);
    // placePopup measures from this label, the topmost one in the right-hand column.
    rightColumnStart_ = sexLabel;
    const struct {
        QLabel* label;
        QLineEdit* left;
        QLabel* rightLabel;
        QLineEdit* right;
    } rows[] = {
        {label(u"标签3"_s, u"卡类别"_s), category_, sexLabel, sex_},
        {label(u"标签4"_s, u"会员姓名"_s), name_, label(u"标签10"_s, u"会员生日"_s), birthday_},
        {label(u"标签5"_s, u"身份证号"_s), idNumber_, label(u"标签11"_s, u"地址"_s), address_},
        {label(u"标签7"_s, u"固定电话"_s), landline_, label(u"标签12"_s, u"现有积分"_s), points_},
        {label(u"标签8"_s, u"手机号码"_s), mobile_, label(u"标签9"_s, u"起用日期"_s), issued_},
    };
    // Entry r - 1 belongs to grid row r, since row 0, the category, has no search. Reordering the
    // rows above means reordering this list as well.
    const SearchField fields[] = {SearchField::Name, SearchField::IdNumber, SearchField::Landline,
                                  SearchField::Mobile};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(rows[r].label, r, 0);
        grid->addWidget(rows[r].left, r, 1);
        if (r > 0) {
            const SearchField field = fields[r - 1];
            auto* button = platform::named<QPushButton>(u"选择超级按钮"_s + QString::number(r),
                                                        u"模糊查找"_s, details_);
            // An auto-default button in a dialog can be pressed by Enter from another widget,
            // which would add a click to the box's own returnPressed.
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::NoFocus);
            grid->addWidget(button, r, 2);
            // The field is captured by value because the handler runs long after this pass of the
            // loop has ended.
            connect(button, &QPushButton::clicked, this, [this, field] { searchFrom(field); });
            connect(rows[r].left, &QLineEdit::returnPressed, this,
                    [this, field] { searchFrom(field); });
        }
        grid->addWidget(rows[r].rightLabel, r, 4);
        grid->addWidget(rows[r].right, r, 5);
    }
    // Column 3 holds no widget and only keeps a gap between the two halves; the box columns 1 and
    // 5 share the spare width.
    grid->setColumnMinimumWidth(3, 8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(5, 1);

    // The pop-up lies over the right-hand column of details, above the other boxes.
    popup_ = platform::named<QFrame>(u"选择外形框"_s, this);
    popup_->setFrameShape(QFrame::Box);
    popup_->setAutoFillBackground(true);
    // The pop-up is in no layout, so its size is fixed here and its position comes from
    // placePopup, which calculates with the same constant.
    popup_->setFixedSize(kPopupSize);
    results_ = platform::named<QTreeView>(u"会员超级列表框"_s, popup_);
    results_->setModel(model_);
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setAllColumnsShowFocus(true);
    results_->setItemsExpandable(false);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        results_->header()->resizeSection(c, 100);
    hide_ = platform::named<QPushButton>(u"隐藏超级按钮"_s, u"隐藏"_s, popup_);
    hide_->setAutoDefault(false);
    auto* popupLayout = new QVBoxLayout(popup_);
    popupLayout->setContentsMargins(2, 2, 2, 2);
    popupLayout->setSpacing(2);
    popupLayout->addWidget(results_, 1);
    auto* hideRow = new QHBoxLayout;
    hideRow->addStretch(1);
    hideRow->addWidget(hide_);
    popupLayout->addLayout(hideRow);
    popup_->hide();
    connect(hide_, &QPushButton::clicked, this, &MemberPanel::hidePopup);
    // Enter on a row activates it; a double-click may or may not, depending on the style.
    // Taking a row empties the list, so a second signal for the same click finds nothing.
    connect(results_, &QAbstractItemView::activated, this, &MemberPanel::take);
    connect(results_, &QAbstractItemView::doubleClicked, this, &MemberPanel::take);

    connect(card_, &QLineEdit::returnPressed, this, [this] { emit cardEntered(card_->text()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hint);
    layout->addLayout(cardRow_);
    layout->addWidget(details_, 1);
}

QLineEdit* MemberPanel::box(const QString& name, bool readOnly) {
    auto* edit = platform::named<QLineEdit>(name, details_);
    edit->setReadOnly(readOnly);
    return edit;
}

QString MemberPanel::card() const {
    return card_->text();
}

void MemberPanel::setCard(const QString& card) {
    card_->setText(card);
}

void MemberPanel::showMember(const Member& member) {
    card_->setText(member.card);
    category_->setText(member.category);
    name_->setText(member.name);
    idNumber_->setText(member.idNumber);
    landline_->setText(member.landline);
    mobile_->setText(member.mobile);
    sex_->setText(member.sex);
    birthday_->setText(member.birthday);
    address_->setText(member.address);
    points_->setText(member.points.text());
    issued_->setText(member.issued);
}

std::optional<Member> MemberPanel::showCard(MemberLookup& lookup, const QString& card,
                                            bool sayMissing) {
    const store::Fetched<std::optional<Member>> member = lookup.byCard(card);
    // The outer value is false when the read failed, the inner one when no member has the card.
    // Testing the outer one first keeps the inner from being read after a failure.
    if (!member || !member->has_value()) {
        clearMember();
        if (sayMissing || !member)
            platform::say(member ? u"此卡号没找到!"_s : member.message());
        return std::nullopt;
    }
    showMember(**member);
    return **member;
}

void MemberPanel::clearMember() {
    for (QLineEdit* e : {category_, name_, idNumber_, landline_, mobile_, sex_, birthday_, address_,
                         points_, issued_})
        e->clear();
}

void MemberPanel::clear() {
    card_->clear();
    clearMember();
    hidePopup();
}

void MemberPanel::searchFrom(SearchField field) {
    // The buttons and boxes stay connected when the search is off; this test makes them do
    // nothing. search() does not look at the flag, so a direct call still runs.
    if (!searchEnabled_)
        return;
    QLineEdit* input = name_;
    switch (field) {
    case SearchField::Name:
        input = name_;
        break;
    case SearchField::IdNumber:
        input = idNumber_;
        break;
    case SearchField::Landline:
        input = landline_;
        break;
    case SearchField::Mobile:
        input = mobile_;
        break;
    }
    search(field, input->text());
}

void MemberPanel::search(SearchField field, const QString& text) {
    // start() has already shown the message, so a failure only has to hide a pop-up left open by
    // an earlier search.
    if (!model_->start(field, text)) {
        popup_->hide();
        return;
    }
    placePopup();
    popup_->show();
    popup_->raise();
    // Makes the first row current so that Enter can take it at once; an empty model has no such
    // index.
    if (model_->rowCount() > 0)
        results_->setCurrentIndex(model_->index(0, 0));
    results_->setFocus();
}

void MemberPanel::hidePopup() {
    popup_->hide();
    model_->reset();
}

// isHidden() reports the pop-up's own state, so the answer does not depend on whether the
// surrounding window is on screen, as isVisible() would.
bool MemberPanel::popupShown() const {
    return !popup_->isHidden();
}

void MemberPanel::take(const QModelIndex& index) {
    const SearchHit* hit = model_->hitAt(index.row());
    if (hit == nullptr)
        return;
    // Copied first, because hidePopup() clears the hits and leaves the pointer dangling.
    const QString card = hit->card;
    card_->setText(card);
    hidePopup();
    card_->setFocus();
    // Sent last, so that a focus change made by the receiver stands.
    emit memberTaken(card);
}

// The row is part of the panel's layout, so Qt makes the panel the widget's parent.
void MemberPanel::addToCardRow(QWidget* widget) {
    cardRow_->addWidget(widget);
}

void MemberPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePopup();
}

void MemberPanel::placePopup() {
    // Over the right-hand column, from its first row down, kept inside the panel.
    const QPoint start = rightColumnStart_->mapTo(this, QPoint(0, 0));
    // The inner minimum keeps the right edge inside, and the maximum wins when the panel is too
    // narrow. With the label at 290 in a panel 520 wide, min(286, 205) gives 205; at a width of
    // 300 the limit is -15 and x becomes 0.
    const int x = std::max(0, std::min(start.x() - 4, width() - kPopupSize.width()));
    const int y = std::max(0, std::min(start.y() - 4, height() - kPopupSize.height()));
    popup_->move(x, y);
}

} // namespace members
