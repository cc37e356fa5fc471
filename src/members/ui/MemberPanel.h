// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberLookup.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace members {

// The rows of the fuzzy-search pop-up, read page by page as the list scrolls, so that a
// search matching most of a large register shows its first rows at once.
class SearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SearchResultModel(store::Database& db, QObject* parent = nullptr);

    // Starts a new search and reads its first page. False (and the model empty) when the
    // search could not run; the message has been shown.
    bool start(SearchField field, const QString& text);
    void reset();
    const SearchHit* hitAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    bool readPage();

    MemberLookup lookup_;
    SearchField field_ = SearchField::Name;
    QString text_;
    QList<SearchHit> hits_;
    bool more_ = false;
};

// The member boxes shared by the member query window, the two card-loss windows and (with
// the history boxes added by the window) the counter windows:
//
//   - the hint "刷卡或输入卡号后回车" and the card box `会员卡号编辑框`; Enter in it sends
//     cardEntered(card). What a lookup does is the window's business: it reads the member
//     (MemberLookup::byCard, or its own card check) and calls showMember() or clearMember().
//   - the detail boxes in the frame `外形框1`: `卡类别编辑框`, `会员姓名编辑框`,
//     `身份证号编辑框`, `固定电话编辑框`, `手机号码编辑框` (editable), `会员性别编辑框`,
//     `会员生日编辑框`, `地址编辑框`, `现有积分编辑框` (red), `起用日期编辑框` (read-only).
//   - the "模糊查找" buttons `选择超级按钮1`…`4` beside name, identity number, landline and
//     mobile. With the search on (the default), a button or Enter in its box lists the
//     members whose column contains the box's text in the pop-up `选择外形框`
//     (`会员超级列表框`, `隐藏超级按钮`). Enter or a double-click on a row puts its card into
//     the card box, hides the pop-up and sends memberTaken(card). setSearchEnabled(false)
//     leaves the buttons in place without action (the loss windows).
//
// Widgets a window wants beside the card box (a warning label) go in with addToCardRow().
class MemberPanel : public QWidget {
    Q_OBJECT
public:
    explicit MemberPanel(store::Database& db, QWidget* parent = nullptr);

    QString card() const;
    void setCard(const QString& card);
    QLineEdit* cardBox() const { return card_; }

    // Fills the detail boxes (the card box too).
    void showMember(const Member& member);
    // Empties the detail boxes; the card box keeps what was typed.
    void clearMember();
    // Looks the card up and shows the member, or empties the boxes and, when asked to (and
    // always for a read that failed), says why. The member shown, if any.
    std::optional<Member> showCard(MemberLookup& lookup, const QString& card,
                                   bool sayMissing = true);
    // Empties every box and hides the pop-up.
    void clear();

    void setSearchEnabled(bool on) { searchEnabled_ = on; }
    bool searchEnabled() const { return searchEnabled_; }
    // Runs the fuzzy search on one column and shows the pop-up (also with no hit).
    void search(SearchField field, const QString& text);
    void hidePopup();
    bool popupShown() const;

    void addToCardRow(QWidget* widget);

signals:
    void cardEntered(const QString& card);
    void memberTaken(const QString& card);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* box(const QString& name, bool readOnly);
    void searchFrom(SearchField field);
    void take(const QModelIndex& index);
    void placePopup();

    QLineEdit* card_ = nullptr;
    QHBoxLayout* cardRow_ = nullptr;
    QFrame* details_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* idNumber_ = nullptr;
    QLineEdit* landline_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QLineEdit* sex_ = nullptr;
    QLineEdit* birthday_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* issued_ = nullptr;
    QWidget* rightColumnStart_ = nullptr;
    QFrame* popup_ = nullptr;
    QTreeView* results_ = nullptr;
    QPushButton* hide_ = nullptr;
    SearchResultModel* model_ = nullptr;
    bool searchEnabled_ = true;
};

} // namespace members
