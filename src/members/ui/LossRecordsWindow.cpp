// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/LossRecordsWindow.h"

#include "access/ui/PermissionGuard.h"
#include "members/LossService.h"
#include "members/ui/LossLists.h"
#include "platform/ui/Widgets.h"
#include "store/ListQuery.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// The list key of each kind. It selects the rows for ListQuery::all() and is passed to the export
// too, so both must take it from here to speak of the same list.
QString keyOf(LossRecordsWindow::Kind kind) {
    return kind == LossRecordsWindow::Kind::VerbalLosses ? u"ktgs"_s : u"zsgs"_s;
}

} // namespace

// One class serves both lists. The kind settles the title, the search fields, the extra button and
// which LossService queries are used, and it does not change during the window's life.
LossRecordsWindow::LossRecordsWindow(const store::Session& session, Kind kind,
                                     const std::optional<QString>& card, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
    const bool verbal = kind == Kind::VerbalLosses;
    platform::makeFixedDialog(this, verbal ? u"口头挂失记录"_s : u"全部挂失历史记录"_s,
                              QSize(861, 512));

    auto* showAll = platform::named<QPushButton>(u"显示全部超级按钮"_s, u"显示全部"_s, this);
    field_ = platform::named<QComboBox>(u"组合框1"_s, this);
    // search() tells the fields apart by position: in the first list 1 is the name, in the second
    // 1 is the new card and 2 the name. A change of order here needs the same change there.
    field_->addItems(verbal ? QStringList{u"会员卡号"_s, u"会员姓名"_s}
                            : QStringList{u"旧卡号"_s, u"新卡号"_s, u"会员姓名"_s});
    field_->setCurrentIndex(0);
    auto* equals = new QLabel(u"="_s, this);
    QPalette red = equals->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    equals->setPalette(red);
    text_ = platform::named<QLineEdit>(u"编辑框1"_s, this);
    auto* query = platform::named<QPushButton>(u"查询超级按钮"_s, u"开始查询"_s, this);
    auto* exportButton = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session_.db, this);
    status_ = platform::named<QStatusBar>(u"状态条1"_s, this);
    status_->setSizeGripEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(showAll);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(u"快速检索"_s, this));
    bar->addWidget(field_);
    bar->addWidget(equals);
    bar->addWidget(text_, 1);
    bar->addWidget(query);
    bar->addSpacing(12);
    QList<QPushButton*> buttons{showAll, query, exportButton, exit};
    if (!verbal) {
        // Stands where the operator expects it; deleting replacement records is not offered.
        auto* remove = platform::named<QPushButton>(u"删除超级按钮"_s, u"删除记录"_s, this);
        bar->addWidget(remove);
        buttons << remove;
    }
    bar->addWidget(exportButton);
    bar->addWidget(exit);
    // Enter in the search box already runs search() through returnPressed. With an auto-default
    // button in the dialog the same key would press that button as well, and the first one lists
    // all records.
    for (QPushButton* b : buttons)
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);

    connect(showAll, &QPushButton::clicked, this,
            [this] { load(store::ListQuery::all(keyOf(kind_))); });
    connect(query, &QPushButton::clicked, this, &LossRecordsWindow::search);
    connect(text_, &QLineEdit::returnPressed, this, &LossRecordsWindow::search);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // Exporting has a right of its own, checked at each click and separate from the one that
        // opened the list.
        if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
            store::openExport(this, session_.home, list_->view(), windowTitle(), keyOf(kind_));
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the first load, so that a count the list announces by itself later also
    // reaches the status bar.
    connect(list_, &store::SettingsListView::rowCountChanged, this,
            &LossRecordsWindow::showRowCount);

    // Only a missing card means all rows. A card that is present but empty still goes to the query
    // for one card.
    if (!card)
        load(store::ListQuery::all(keyOf(kind_)));
    else
        load(verbal ? LossService::verbalLossesOf(*card) : LossService::replacementsOf(*card));
}

// The first filling, "显示全部" and the search all pass through here, so the count in the status bar
// is handled alike for each.
void LossRecordsWindow::load(const store::ListQuery& query) {
    // A list that cannot be read says so itself; its status then claims no count.
    const store::Fetched<qint64> rows = list_->load(query);
    if (rows)
        showRowCount(*rows);
    else
        status_->clearMessage();
}

// The text is passed on exactly as typed, without trimming, and an empty box is not treated
// specially: it runs the same query with an empty text.
void LossRecordsWindow::search() {
    const int index = field_->currentIndex();
    const QString text = text_->text();
    if (kind_ == Kind::VerbalLosses)
        load(LossService::verbalLossSearch(
            index == 1 ? VerbalLossField::Name : VerbalLossField::Card, text));
    else
        load(LossService::replacementSearch(index == 2   ? ReplacementField::Name
                                            : index == 1 ? ReplacementField::NewCard
                                                         : ReplacementField::OldCard,
                                            text));
}

// Called by load() with the rows it fetched and by the list's own signal when their number
// changes.
void LossRecordsWindow::showRowCount(qint64 rows) {
    status_->showMessage(u" 共有 %1 条记录"_s.arg(rows));
}

// Each list keeps its own right wherever it is opened from: the window's "显示全部" lists
// every card's records.
void openVerbalLossRecords(const store::Session& session, QWidget* parent,
                           const std::optional<QString>& card) {
    // The check comes before the window is built, so a refusal leaves no record read. exec()
    // returns only when the window is closed, and the temporary window is destroyed right after
    // that.
    if (auth::checkPermission(session, auth::Right::VerbalLossRecords, parent))
        LossRecordsWindow(session, LossRecordsWindow::Kind::VerbalLosses, card, parent).exec();
}

void openReplacementRecords(const store::Session& session, QWidget* parent,
                            const std::optional<QString>& oldCard) {
    // Checks a different right from the verbal-loss list, so an operator may be able to open one
    // list and not the other.
    if (auth::checkPermission(session, auth::Right::AllLossRecords, parent))
        LossRecordsWindow(session, LossRecordsWindow::Kind::Replacements, oldCard, parent).exec();
}

} // namespace members
