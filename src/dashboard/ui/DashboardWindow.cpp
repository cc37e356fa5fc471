// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/ui/DashboardWindow.h"

#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace dashboard {

namespace {

// Draws the dashboard: a row of tiles with single values, five pages of charts, and an export of
// each page as a PNG. refresh() reads the figures through DashboardService and passes them to
// showFigures(), which sets the tiles and replaces every chart. The audit log is checked by a
// background job whose result reaches its tile later through showAudit(). The constructor must
// have filled tiles_ and charts_ before the first refresh, because both are used without a check.
// The captions below are also the keys of tiles_.
const QString kMembers = u"会员总数"_s;
const QString kNew = u"本月新会员"_s;
const QString kActive = u"30天内活跃"_s;
const QString kDormant90 = u"沉睡90天"_s;
const QString kDormant180 = u"沉睡180天"_s;
const QString kPoints = u"积分余额"_s;
const QString kStoredValue = u"储值余额"_s;
const QString kBirthdays = u"本周生日"_s;
const QString kAudit = u"操作日志"_s;

// The pages of the charts, in tab order.
const QStringList& pageTitles() {
    // The position in this list is the page number everywhere: the constructor makes one chart
    // view per title, showFigures() fills the views by fixed index, and exportChart() takes the
    // title for the file name. A page added or moved here has to be added or moved in
    // showFigures() as well.
    static const QStringList titles{u"积分发放与兑换"_s, u"新会员与回头客"_s, u"会员类别分布"_s,
                                    u"充值与储值消费"_s, u"消费排行前20"_s};
    return titles;
}

// Auto-default is switched off so that Enter in the dialog does not press a button by itself.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = platform::named<QPushButton>(name, caption, parent);
    b->setAutoDefault(false);
    return b;
}

// Only for the height of bars and the axis, where a double is exact enough. Amounts shown as text
// come from fixedText() instead.
double yuan(store::Money value) {
    return double(value.hundredths()) / 100.0;
}

// "7月" on the axis: twelve months in a row never share a name, and the chart's title names
// the year of each end.
QStringList monthLabels(const QList<MonthFigures>& months) {
    QStringList labels;
    // From "2026-03" the two characters at position 5 are "03"; going through a number drops the
    // leading zero and gives "3月".
    for (const MonthFigures& m : months)
        labels << QString::number(m.month.mid(5, 2).toInt()) + u"月"_s;
    return labels;
}

// "近12个月积分发放与兑换（2025年4月—2026年3月）"
QString monthsTitle(const QString& what, const QList<MonthFigures>& months) {
    const auto name = [](const QString& month) {
        return month.left(4) + u"年"_s + QString::number(month.mid(5, 2).toInt()) + u"月"_s;
    };
    // first() and last() need at least one month, so an empty list gets the plain title.
    if (months.isEmpty())
        return what;
    // The first arg() fills %1 with the count. The second fills the other three in one pass, so a
    // percent sign inside one of those texts would not be taken for a placeholder.
    return u"近%1个月%2（%3—%4）"_s.arg(months.size())
        .arg(what, name(months.first().month), name(months.last().month));
}

// The chart has no parent yet. setChart() hands it to a view, which then owns it; a chart made and
// not handed over would have to be deleted by its maker.
QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// A value axis from 0 to a little above `top`; amounts with two places, counts whole.
QValueAxis* valueAxis(double top, bool amounts) {
    auto* axis = new QValueAxis;
    // The lower limit on the top keeps the axis usable when all values are zero: amounts then run
    // from 0 to 1, counts from 0 to 5. applyNiceNumbers() then rounds the range and its ticks to
    // even steps.
    axis->setRange(0, std::max(top, amounts ? 1.0 : 5.0));
    axis->applyNiceNumbers();
    axis->setLabelFormat(amounts ? u"%.2f"_s : u"%.0f"_s);
    return axis;
}

// One bar set; hovering a bar shows its tip (its exact value).
QBarSet* barSet(const QString& name, const QStringList& tips, const QList<double>& values) {
    auto* set = new QBarSet(name);
    for (const double v : values)
        set->append(v);
    // The tips are copied into the lambda because the caller's list is gone by the time a bar is
    // hovered. The set is also the connection's context, so the connection ends with it. Tip and
    // value share an index, so both lists must be in the same order.
    QObject::connect(set, &QBarSet::hovered, set, [tips](bool over, int index) {
        if (over && index >= 0 && index < tips.size())
            QToolTip::showText(QCursor::pos(), tips.at(index));
        else
            QToolTip::hideText();
    });
    return set;
}

// One named row of bars. The callers fill one of the two lists and leave the other empty; the
// entry at position i belongs to the category at position i.
struct Bars {
    QString name;
    QList<store::Money> amounts; // money or points
    QList<qint64> counts;        // or whole numbers
};

// Vertical bars by category, one set per entry of `bars`.
QChart* barChart(const QString& title, const QStringList& categories, const QList<Bars>& bars) {
    // Goes through the sets once, collecting heights, tips and the largest value, and builds the
    // value axis only afterwards, when the top over all sets is known. One set with amounts is
    // enough to give the axis two decimal places.
    QChart* chart = newChart(title);
    auto* series = new QBarSeries;
    double top = 0;
    bool amounts = false;
    for (const Bars& b : bars) {
        QList<double> values;
        QStringList texts;
        for (const store::Money m : b.amounts) {
            values << yuan(m);
            texts << b.name + u"："_s + m.fixedText();
            amounts = true;
        }
        for (const qint64 n : b.counts) {
            values << double(n);
            texts << b.name + u"："_s + QString::number(n);
        }
        for (const double v : std::as_const(values))
            top = std::max(top, v);
        series->append(barSet(b.name, texts, values));
    }
    // The series and each axis must belong to the chart before attachAxis() can join them. The
    // chart then owns them all, so deleting the chart frees them too.
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = valueAxis(top, amounts);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // With a single set the legend would only repeat what the title says.
    chart->legend()->setVisible(bars.size() > 1);
    return chart;
}

// Both sets are filled in one loop over the months, so their bars stand side by side above the
// right label.
QChart* pointsChart(const QList<MonthFigures>& months) {
    Bars issued{u"发放积分"_s, {}, {}};
    Bars taken{u"兑换及扣减积分"_s, {}, {}};
    for (const MonthFigures& m : months) {
        issued.amounts << m.pointsIssued;
        taken.amounts << m.pointsTaken;
    }
    return barChart(monthsTitle(u"积分发放与兑换"_s, months), monthLabels(months), {issued, taken});
}

QChart* membersChart(const QList<MonthFigures>& months) {
    QChart* chart = newChart(monthsTitle(u"新会员与回头客"_s, months));
    auto* x = new QBarCategoryAxis;
    x->append(monthLabels(months));
    chart->addAxis(x, Qt::AlignBottom);
    double top = 0;
    QList<QLineSeries*> lines;
    // The first pass draws the new members and the second the returning ones. Both raise the same
    // top, so one value axis fits both lines.
    for (const bool returning : {false, true}) {
        auto* line = new QLineSeries;
        line->setName(returning ? u"回头客"_s : u"新会员"_s);
        line->setPointsVisible(true);
        for (qsizetype i = 0; i < months.size(); ++i) {
            const qint64 n = returning ? months.at(i).returningMembers : months.at(i).newMembers;
            // A category axis centres its label number i on the position i, so using the month's
            // index as x puts each point right above its month.
            line->append(double(i), double(n));
            top = std::max(top, double(n));
        }
        const QString name = line->name();
        // The signal carries a position on the chart as doubles, so y is rounded to a whole number
        // of members for the tip. The name is copied into the lambda.
        QObject::connect(line, &QLineSeries::hovered, line, [name](const QPointF& p, bool over) {
            if (over)
                QToolTip::showText(QCursor::pos(),
                                   name + u"："_s + QString::number(qRound64(p.y())));
            else
                QToolTip::hideText();
        });
        chart->addSeries(line);
        lines << line;
    }
    QValueAxis* y = valueAxis(top, false);
    chart->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* line : std::as_const(lines)) {
        line->attachAxis(x);
        line->attachAxis(y);
    }
    return chart;
}

// Members without a category would give a bar with no label, so they get a label of their own. The
// order is the one readCategories() delivers, largest first.
QChart* categoriesChart(const QList<CategoryCount>& categories) {
    QStringList names;
    Bars members{u"会员数"_s, {}, {}};
    for (const CategoryCount& c : categories) {
        names << (c.category.isEmpty() ? u"（无类别）"_s : c.category);
        members.counts << c.members;
    }
    return barChart(u"各类别会员人数"_s, names, {members});
}

// Recharges and spending share one value axis, so the two can be compared month by month.
QChart* walletChart(const QList<MonthFigures>& months) {
    Bars recharged{u"充值（元）"_s, {}, {}};
    Bars spent{u"储值消费（元）"_s, {}, {}};
    for (const MonthFigures& m : months) {
        recharged.amounts << m.recharged;
        spent.amounts << m.spent;
    }
    return barChart(monthsTitle(u"充值与储值消费"_s, months), monthLabels(months),
                    {recharged, spent});
}

// Bars from the largest spend down, named by rank and name (names repeat, ranks do not). The
// names stand upright under the bars: Qt Charts gives a label beside a bar of twenty only the
// bar's height, where no name fits.
QChart* topChart(const QList<TopMember>& members) {
    // An empty list still gives a chart with axes, and its title says that there is no spending
    // yet.
    QChart* chart = newChart(members.isEmpty() ? u"消费金额前20名会员（暂无消费）"_s
                                               : u"消费金额前20名会员（元）"_s);
    // Built here and not through barChart(), whose tips carry the name of the set; these tips name
    // the member and the card of each bar.
    auto* series = new QBarSeries;
    QStringList names;
    QStringList tips;
    QList<double> values;
    double top = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const TopMember& m = members.at(i);
        // The rank keeps the labels distinct, which the category axis needs: two members of the
        // same name become "1 王" and "2 王". The card number stands in when the name is empty.
        names << QString::number(i + 1) + u" "_s + (m.name.isEmpty() ? m.card : m.name);
        tips << (m.name.isEmpty() ? m.card : m.name + u"（"_s + m.card + u"）"_s) + u"："_s +
                    m.spend.fixedText();
        values << yuan(m.spend);
        top = std::max(top, yuan(m.spend));
    }
    series->append(barSet(u"消费金额"_s, tips, values));
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(names);
    x->setLabelsAngle(-90);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = valueAxis(top, true);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setVisible(false);
    return chart;
}

// Called for every page at each refresh. The first call removes the empty chart that a QChartView
// starts with, later ones the chart of the refresh before. The new chart must not be the one
// already in the view, since that one is deleted.
void setChart(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart); // the view owns the new chart and lets go of the old one
    delete old;
}

} // namespace

QString DashboardWindow::exportFailedMessage() {
    return u"导出图片失败，文件没有保存。"_s;
}

DashboardWindow::DashboardWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(u"经营看板窗口"_s);
    platform::makeFixedDialog(this, u"经营看板"_s, QSize(1000, 690));

    tilesLayout_ = new QHBoxLayout;
    tilesLayout_->setSpacing(6);
    // Amounts and the audit log's words take more room than the counts.
    for (const QString& caption :
         {kMembers, kNew, kActive, kDormant90, kDormant180, kPoints, kStoredValue, kBirthdays})
        addTile(caption, caption == kPoints || caption == kStoredValue ? 3 : 2);
    addTile(kAudit, 3);

    pages_ = platform::named<QTabWidget>(u"选择夹1"_s, this);
    // Views are appended in page order, so charts_ and the tabs share the index i. The object
    // names count from 1 instead.
    for (int i = 0; i < pageTitles().size(); ++i) {
        // Made without a parent; addTab() below hands the page to the tab widget.
        auto* page = new QWidget;
        auto* view = platform::named<QChartView>(u"图表"_s + QString::number(i + 1), page);
        view->setRenderHint(QPainter::Antialiasing);
        charts_ << view;
        auto* save = button(u"导出图片超级按钮"_s + QString::number(i + 1), u"导出图片"_s, page);
        // i is captured by value, so each button keeps the number of its own page after the loop
        // has moved on.
        connect(save, &QPushButton::clicked, this, [this, i] { exportChart(i); });
        auto* bar = new QHBoxLayout;
        bar->addStretch(1);
        bar->addWidget(save);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(view, 1);
        layout->addLayout(bar);
        pages_->addTab(page, pageTitles().at(i));
    }

    auto* reread = button(u"刷新超级按钮"_s, u"刷新"_s, this);
    auto* exit = button(u"退出超级按钮"_s, u"退出"_s, this);
    auto* note = platform::named<QLabel>(
        u"标签1"_s,
        u"活跃：30天内有积分记录；沉睡：90天或180天内没有积分记录（从未消费的会员算在内）。"_s,
        this);
    note->setStyleSheet(u"color: #404040;"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(reread);
    bottom->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(tilesLayout_);
    layout->addWidget(pages_, 1);
    layout->addLayout(bottom);

    connect(reread, &QPushButton::clicked, this, &DashboardWindow::refresh);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes to the tiles and charts made above. The window therefore opens
    // with its figures already read, while the audit check may still be running.
    refresh();
}

DashboardWindow::~DashboardWindow() {
    // A walk of the audit log still running is interrupted; the window does not wait for it.
    auditJob_.cancel();
}

// The caption serves three purposes: it is the title shown, the stem of the object names and the
// key under which refresh() and the show methods find the value label. A caption used twice would
// replace the earlier label in tiles_.
void DashboardWindow::addTile(const QString& caption, int stretch) {
    auto* frame = platform::named<QFrame>(caption + u"外形框"_s, this);
    frame->setFrameShape(QFrame::StyledPanel);
    // The rule is tied to the frame's object name. A plain QFrame rule would also reach the labels
    // inside, since QLabel derives from QFrame, and would draw a border around each of them.
    frame->setStyleSheet(u"QFrame#%1 { background: #f4f8fc; border: 1px solid #a8c0d8; "
                         "border-radius: 4px; }"_s.arg(frame->objectName()));
    auto* title = platform::named<QLabel>(caption + u"标签"_s, caption, frame);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color: #305070;"_s);
    auto* value = platform::named<QLabel>(caption + u"数值标签"_s, u"—"_s, frame);
    value->setAlignment(Qt::AlignCenter);
    value->setWordWrap(true);
    QFont big = value->font();
    big.setBold(true);
    // The audit tile keeps the normal size because it holds a sentence where the others hold a
    // number.
    big.setPointSize(big.pointSize() + (caption == kAudit ? 0 : 3));
    value->setFont(big);
    // Room for two lines from the start, so that a text that wraps, such as the audit result, does
    // not change the height of the row.
    value->setMinimumHeight(value->fontMetrics().height() * 2 + 4);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(value, 1);
    tilesLayout_->addWidget(frame, stretch);
    tiles_.insert(caption, value);
}

// The figures are read at once, on the calling thread, while the audit check goes to the
// background because it walks the whole log. The two are independent: the check is started even
// when the figures could not be read.
void DashboardWindow::refresh() {
    const store::Fetched<Figures> figures =
        DashboardService(*session_.db).figures(session_.now().date());
    if (figures) {
        showFigures(*figures);
    } else {
        // Dashes replace the old numbers so that they are not taken for current ones. The audit
        // tile is among them but gets its own text just below. The charts are left as they are.
        for (QLabel* value : std::as_const(tiles_))
            value->setText(u"—"_s);
        platform::say(figures.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
    }

    auditJob_.cancel(); // a walk begun before is no longer wanted
    QLabel* audit = tiles_.value(kAudit);
    // The tooltip and colour of the earlier result are cleared as well; otherwise the waiting text
    // would appear in the green or red of the last check.
    audit->setText(u"正在检查…"_s);
    audit->setToolTip(QString());
    audit->setStyleSheet(QString());
    // The first function does the walk on the job's own database handle, control.db(), and asks
    // through the callback whether it was cancelled; it touches nothing of the window. The second
    // one receives the result and writes to the label, which Qt allows only on the GUI thread.
    auditJob_ = store::runInBackground(
        session_, this,
        [](store::JobControl& control) {
            return store::checkAuditChain(control.db(), [&control] { return control.cancelled(); });
        },
        [this](const store::Fetched<store::AuditChain>& chain) { showAudit(chain); });
}

// Every caption used here must have been given to addTile() before, since value() returns a null
// pointer for an unknown one. The chart numbers follow the order of pageTitles().
void DashboardWindow::showFigures(const Figures& figures) {
    const Tiles& t = figures.tiles;
    tiles_.value(kMembers)->setText(QString::number(t.members));
    tiles_.value(kNew)->setText(QString::number(t.newThisMonth));
    tiles_.value(kActive)->setText(QString::number(t.active30));
    tiles_.value(kDormant90)->setText(QString::number(t.dormant90));
    tiles_.value(kDormant180)->setText(QString::number(t.dormant180));
    tiles_.value(kPoints)->setText(t.points.fixedText());
    tiles_.value(kStoredValue)->setText(t.storedValue.fixedText());
    tiles_.value(kBirthdays)->setText(QString::number(t.birthdays));

    setChart(charts_.at(0), pointsChart(figures.months));
    setChart(charts_.at(1), membersChart(figures.months));
    setChart(charts_.at(2), categoriesChart(figures.categories));
    setChart(charts_.at(3), walletChart(figures.months));
    setChart(charts_.at(4), topChart(figures.topMembers));
}

void DashboardWindow::showAudit(const store::Fetched<store::AuditChain>& chain) {
    QLabel* audit = tiles_.value(kAudit);
    const QString text = auditText(chain);
    audit->setText(text);
    // A long problem text may not fit the tile, so the tooltip repeats it in full.
    audit->setToolTip(text);
    // Green needs both a finished walk and an intact chain. A walk that failed is red like a
    // broken chain, so a check that was not done never looks like a good one.
    audit->setStyleSheet(chain && chain->intact() ? u"color: #106020;"_s : u"color: #c00000;"_s);
}

// Returns true only once the file is in place. A page number out of range and a cancelled dialog
// return false silently; a failure to draw or write also shows a message.
bool DashboardWindow::exportChart(int page) {
    if (page < 0 || page >= charts_.size())
        return false;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or may not exist on disk; the home folder is suggested
    // then.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // For the last page on 2026-03-31 this suggests "经营看板_消费排行前20_20260331.png". The date keeps
    // exports of different days apart.
    const QString suggested = QDir(folder).filePath(u"经营看板_%1_%2.png"_s.arg(
        pageTitles().at(page), session_.now().date().toString(u"yyyyMMdd"_s)));
    QString path = platform::prompt().saveFile(u"导出图片"_s, suggested, u"PNG 图片(*.png)"_s);
    if (path.isEmpty())
        return false;
    // The content is PNG whatever the name says, so another ending is kept and the right one
    // added: "a.jpg" becomes "a.jpg.png", while "a.PNG" stays as it is.
    if (QFileInfo(path).suffix().compare(u"png"_s, Qt::CaseInsensitive) != 0)
        path += u".png"_s;

    // The page is shown first: a page never shown has no size yet. The file is written beside
    // the target and put in its place only when whole.
    pages_->setCurrentIndex(page);
    const QPixmap picture = charts_.at(page)->grab();
    QSaveFile file(path);
    // The order matters: each step runs only if the one before succeeded, and commit() comes last
    // because it moves the finished file to its target. If any step fails, the QSaveFile is
    // destroyed without a commit, which discards what was written and leaves an existing file of
    // that name untouched.
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
        !file.commit()) {
        platform::say(exportFailedMessage(), platform::defaultTitle(),
                      platform::MessageIcon::Warning);
        return false;
    }
    return true;
}

} // namespace dashboard
