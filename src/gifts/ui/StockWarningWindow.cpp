// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/ui/StockWarningWindow.h"

#include "access/ui/PermissionGuard.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/ui/Export.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace gifts {

namespace {

// Lists the gifts whose stock is below a number the operator types, and reads the list again at
// each change of that number. A check box stores in the configuration file whether the window
// should open at start-up; stockWarningAtStartup reads the same section and key, so both sides
// must use these constants. The rows are GiftItem objects, which keep their numbers beside the
// text so that a click on a header sorts them properly.
const QString kSection = u"tx"_s;
const QString kKey = u"kc"_s;
const QString kBefore = u"库存礼品低于"_s;
// The width of these spaces, measured in the label's font, becomes the room for the threshold box.
const QString kGap = u"         "_s;

// The order must match the texts passed to QTreeWidgetItem in GiftItem and the header labels.
enum Column { NameColumn, UnitColumn, StockColumn, PointsColumn };

// A row that sorts its number columns by value, not by text.
class GiftItem final : public QTreeWidgetItem {
public:
    // The numbers are kept as whole hundredths, so 12.50 is compared as 1250, without rounding.
    explicit GiftItem(const Gift& gift)
        : QTreeWidgetItem(QStringList{gift.name, gift.unit, gift.stock.text(), gift.points.text()}),
          stock_(gift.stock.hundredths()), points_(gift.points.hundredths()) {}

    // Compared as text, "10" would come before "9". The name and unit columns, and any row that is
    // not a GiftItem, fall back to the order of the user's locale.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        const auto* gift = dynamic_cast<const GiftItem*>(&other);
        if (gift != nullptr && column == StockColumn)
            return stock_ < gift->stock_;
        if (gift != nullptr && column == PointsColumn)
            return points_ < gift->points_;
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }

private:
    qint64 stock_;
    qint64 points_;
};

} // namespace

// Any value other than "1" counts as off.
bool stockWarningAtStartup(const platform::DataHome& home) {
    return platform::IniFile(home.configPath()).value(kSection, kKey) == u"1"_s;
}

StockWarningWindow::StockWarningWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db) {
    platform::makeFixedDialog(this, u"礼品库存警戒提醒"_s, QSize(432, 512));

    // The threshold box sits in the gap of its label's text.
    auto* caption = platform::named<QLabel>(u"标签1"_s, kBefore + kGap + u"个后开始提醒"_s, this);
    // The box is a child of the label and in no layout, so its place has to be set by hand below.
    threshold_ = platform::named<QLineEdit>(u"编辑框1"_s, u"10"_s, caption);
    // Negative thresholds are allowed because a stock may fall below zero.
    threshold_->setValidator(new QIntValidator(-999999999, 999999999, threshold_));
    threshold_->setAlignment(Qt::AlignCenter);
    QPalette red = threshold_->palette();
    red.setColor(QPalette::Text, Qt::red);
    threshold_->setPalette(red);
    const QFontMetrics metrics(caption->font());
    // The box starts where the text before the gap ends, and the 2 and the 4 leave two pixels free
    // on either side. A change to the caption's wording must go through kBefore, or the box would
    // cover text.
    const int gapStart = metrics.horizontalAdvance(kBefore);
    const int gapWidth = metrics.horizontalAdvance(kGap);
    // A child is clipped to its parent, so the label must be at least as high as the box.
    caption->setMinimumHeight(threshold_->sizeHint().height());
    threshold_->setGeometry(gapStart + 2, 0, gapWidth - 4, threshold_->sizeHint().height());

    atStartup_ = platform::named<QCheckBox>(u"选择框1"_s, u"软件启动后弹出此窗体"_s, this);
    // Shows what the next start-up will do.
    atStartup_->setChecked(stockWarningAtStartup(session_.home));

    list_ = platform::named<QTreeWidget>(u"超级列表框1"_s, this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({u"礼品名称"_s, u"单位"_s, u"数量"_s, u"需要积分"_s});
    const int widths[] = {200, 60, 60, 100};
    for (int c = 0; c < 4; ++c)
        list_->header()->resizeSection(c, widths[c]);
    // Id order until a header is clicked.
    list_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    list_->setSortingEnabled(true);

    auto* excel = platform::named<QPushButton>(u"导出超级按钮"_s, u"EXCEL"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    excel->setAutoDefault(false);
    exit->setAutoDefault(false);
    status_ = platform::named<QStatusBar>(u"状态条1"_s, this);
    status_->setSizeGripEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addStretch(1);
    top->addWidget(atStartup_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(excel);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    // The signals are connected after the first values are set, so opening the window does not
    // write the start-up choice back to the file. For the same reason the first fill needs its own
    // call to refill.
    connect(threshold_, &QLineEdit::textChanged, this, &StockWarningWindow::refill);
    connect(atStartup_, &QCheckBox::toggled, this, &StockWarningWindow::storeStartupChoice);
    connect(excel, &QPushButton::clicked, this, &StockWarningWindow::exportList);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    refill();
}

// The list is emptied before anything can fail, so rows for an earlier threshold never stand
// beside a message about the new one.
void StockWarningWindow::refill() {
    list_->clear();
    bool ok = false;
    const qint64 threshold = threshold_->text().toLongLong(&ok);
    // An empty box or a lone "-" can occur while typing, so it gets only a hint in the status bar
    // and no message box.
    if (!ok) {
        status_->showMessage(u"请输入提醒数量"_s);
        return;
    }
    const store::Fetched<QList<Gift>> gifts = service_.belowThreshold(threshold);
    if (!gifts) {
        status_->showMessage(gifts.message());
        platform::say(gifts.message());
        return;
    }
    // With sorting on, each row would be moved into place as it is added. Switching it on again
    // sorts once by the chosen header, or leaves id order when none was clicked.
    list_->setSortingEnabled(false);
    for (const Gift& gift : *gifts)
        list_->addTopLevelItem(new GiftItem(gift));
    list_->setSortingEnabled(true);
    status_->showMessage(u"库存低于%1的礼品：%2种"_s.arg(threshold).arg(gifts->size()));
}

// Runs on each toggle, so the choice is stored at once and does not wait for the window to close.
void StockWarningWindow::storeStartupChoice(bool open) {
    platform::IniFile config(session_.home.configPath());
    if (config.setValue(kSection, kKey, open ? u"1"_s : u"0"_s))
        return;
    platform::say(config.notSavedMessage());
    // The box shows what the next start will do.
    const QSignalBlocker quiet(atStartup_);
    // Setting the box back would emit toggled and try to write the file again; the blocker above
    // prevents that while it is in scope.
    atStartup_->setChecked(!open);
}

void StockWarningWindow::exportList() {
    if (auth::checkPermission(session_, auth::Right::Spreadsheets, this))
        store::openExport(this, session_.home, list_, u"礼品库存警戒"_s, u"lpkcjj"_s);
}

} // namespace gifts
