// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/GiftHistoryWindow.h"

#include "access/ui/PermissionGuard.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ui/Export.h"
#include "store/ui/SettingsListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

// Shows gift stock-in or gift usage records in one dialog, whose kind, fixed at construction,
// picks the captions, the query and the export name. The constructor builds the controls, fills
// the two drop-downs from the stock and loads the full list. From then on the two query buttons
// each build a fresh giftHistory() query and hand it to the list view, while export receives that
// same view.
QComboBox* editableList(const QString& name, const store::Fetched<QStringList>& items,
                        QWidget* parent) {
    auto* box = platform::named<QComboBox>(name, parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // A failed read costs only the suggestions: the message is shown and the box still takes typed
    // text.
    if (items)
        box->addItems(*items);
    else
        platform::say(items.message());
    // Qt selects the first item added to an empty box, which would act as a condition nobody
    // chose, so the selection and the text are cleared.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

// The fixed format keeps dates looking the same whatever the system locale is.
QDateEdit* datePicker(const QString& name, const QDate& date, QWidget* parent) {
    auto* picker = platform::named<QDateEdit>(name, date, parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(u"yyyy-MM-dd"_s);
    return picker;
}

} // namespace

GiftHistoryWindow::GiftHistoryWindow(const store::Session& session, GiftHistoryKind kind,
                                     QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
    const bool stockIn = kind == GiftHistoryKind::StockIn;
    platform::makeFixedDialog(this, stockIn ? u"礼品入库历史记录"_s : u"礼品使用历史记录"_s,
                              QSize(659, 512));
    // Both ends start at the session's current day, so ticking the date box alone asks for the
    // records of today.
    const QDate today = session_.now().date();
    byDate_ = platform::named<QCheckBox>(u"选择框1"_s,
                                         stockIn ? u"选择入库日期"_s : u"选择使用日期"_s, this);
    from_ = datePicker(u"日期框1"_s, today, this);
    to_ = datePicker(u"日期框2"_s, today, this);
    name_ = editableList(u"礼品名称组合框"_s, stockGiftNames(*session_.db), this);
    unit_ = editableList(u"包装单位组合框"_s, stockGiftUnits(*session_.db), this);
    auto* query = platform::named<QPushButton>(u"查询超级按钮"_s, u"查询"_s, this);
    auto* all = platform::named<QPushButton>(u"显示全部超级按钮"_s, u"显示全部"_s, this);
    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    list_ = platform::named<store::SettingsListView>(u"超级列表框1"_s, *session_.db, this);

    auto* grid = new QGridLayout;
    grid->addWidget(byDate_, 0, 0);
    grid->addWidget(new QLabel(u"从"_s, this), 0, 1);
    grid->addWidget(from_, 0, 2);
    grid->addWidget(new QLabel(u"至"_s, this), 0, 3);
    grid->addWidget(to_, 0, 4);
    grid->addWidget(query, 0, 5);
    grid->addWidget(all, 0, 6);
    grid->addWidget(new QLabel(u"按礼品名称"_s, this), 1, 0);
    grid->addWidget(name_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"包装单位"_s, this), 1, 3);
    grid->addWidget(unit_, 1, 4);
    grid->addWidget(excel, 1, 5);
    grid->addWidget(exit, 1, 6);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    // Push buttons in a dialog are auto-default, so Enter in a filter box would otherwise click
    // one of them.
    for (QPushButton* b : {query, all, excel, exit})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(list_, 1);

    connect(query, &QPushButton::clicked, this, &GiftHistoryWindow::search);
    connect(all, &QPushButton::clicked, this, &GiftHistoryWindow::showAll);
    connect(excel, &QPushButton::clicked, this, &GiftHistoryWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it needs list_ to exist.
    showAll();
}

// The dates are passed even when the box is unticked; the flag beside them decides whether they
// count.
void GiftHistoryWindow::search() {
    // A failed read was shown by the list itself.
    (void)list_->load(giftHistory(kind_, {byDate_->isChecked(), from_->date(), to_->date(),
                                          name_->currentText(), unit_->currentText()}));
}

// The controls keep their values, so the next search applies them again.
void GiftHistoryWindow::showAll() {
    (void)list_->load(giftHistory(kind_));
}

void GiftHistoryWindow::exportList() {
    if (!auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        return;
    const bool stockIn = kind_ == GiftHistoryKind::StockIn;
    // The key is the one that belongs to this kind of gift list, "lprk" or "lpsy".
    store::openExport(this, session_.home, list_->view(),
                      stockIn ? u"礼品入库记录"_s : u"礼品使用记录"_s, giftHistoryKey(kind_));
}

} // namespace reports
