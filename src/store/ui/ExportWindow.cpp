// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/ExportWindow.h"

#include "platform/Desktop.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/Spreadsheet.h"
#include "platform/ui/Widgets.h"
#include "store/ListModel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// Writes the ticked columns of a list, with its rows, to an .xlsx workbook. The constructor copies
// the visible columns into sections_, widths_ and the items of columns_, which share one index;
// exportList() depends on that to turn ticks back into model columns. exportList() checks ticks,
// pending row count, row total and path before it sets busy_ and writes. If the count is still
// pending, waitForCount() parks the export and later runs exportList() again from its beginning.
// Ticks kept in dc.dat are read by the constructor and written only after a successful export.
const QString kSection = u"dc"_s;
// Joins the remembered titles in dc.dat and splits them again. With another character, entries
// already stored would come back as one long title and tick nothing.
const QString kSeparator = u"，"_s;
// The bars run from 0 to this fixed number rather than to the row count, which is a qint64 while
// QProgressBar takes int.
constexpr int kBarSteps = 1000;

// Characters that no file name may hold on the shop's computers.
QString fileNamePart(QString text) {
    // Replaced one for one, together with control characters: "A/B:C" becomes "A_B_C".
    static const QString forbidden = u"\\/:*?\"<>|"_s;
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = u'_';
    return text.trimmed();
}

} // namespace

QString ExportWindow::noColumnMessage() {
    return u"没有选中列，不能进行导出操作。"_s;
}
QString ExportWindow::emptyListMessage() {
    return u"当前列表为空，不能进行导出操作。"_s;
}
QString ExportWindow::noProgramMessage() {
    return u"Excel 程序创建失败！可能没有安装Microsoft Office Excel 2000及以上版本。"_s;
}
QString ExportWindow::failedMessage() {
    return u"导出失败，Excel文件没有保存。"_s;
}
QString ExportWindow::tooLongMessage(qint64 rows) {
    return u"当前列表有 %1 行，超过了Excel工作表的行数上限，不能进行导出操作。"_s.arg(rows);
}

// The view is read only here, for its header and model. The model pointer is kept without
// ownership, so the model must outlive the window. A null list leaves no columns, and exportList()
// then stops at noColumnMessage().
ExportWindow::ExportWindow(const platform::DataHome& home, const QAbstractItemView* list,
                           const QString& title, const QString& listKey, QWidget* parent)
    : QDialog(parent), home_(home), model_(list != nullptr ? list->model() : nullptr),
      title_(title), listKey_(listKey) {
    platform::makeFixedDialog(this, title.isEmpty() ? u"导出Excel"_s : u"导出Excel -- "_s + title,
                              QSize(431, 355));

    // The visible columns as the list shows them: a moved column where it stands now.
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(list))
        header = table->horizontalHeader();
    else if (const auto* tree = qobject_cast<const QTreeView*>(list))
        header = tree->header();
    const int count = model_ != nullptr ? model_->columnCount() : 0;
    for (int visual = 0; visual < count; ++visual) {
        // If the user dragged logical column 2 to the front, visual 0 gives logical 2 and the
        // sheet starts with that column. Without a header the model's own order is used.
        const int logical = header != nullptr ? header->logicalIndex(visual) : visual;
        if (logical < 0 || (header != nullptr && header->isSectionHidden(logical)))
            continue;
        sections_ << logical;
        // Must stay in step with sections_. A width of 0 stands for unknown and is raised to the
        // minimum in exportList().
        widths_ << (header != nullptr ? header->sectionSize(logical) : 0);
    }

    columns_ = platform::named<QListWidget>(u"选择列表框1"_s, this);
    // Without a list key nothing is looked up and the boxes start unticked. SkipEmptyParts turns
    // an empty value into no titles instead of one empty title.
    const QStringList remembered = listKey.isEmpty() ? QStringList()
                                                     : platform::IniFile(home_.path(u"dc.dat"_s))
                                                           .value(kSection, listKey)
                                                           .split(kSeparator, Qt::SkipEmptyParts);
    for (const int section : std::as_const(sections_)) {
        const QString text = model_->headerData(section, Qt::Horizontal).toString();
        auto* item = new QListWidgetItem(text, columns_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Ticks are matched by title, not by position, so they survive moved columns; columns
        // sharing a title are ticked together.
        item->setCheckState(remembered.contains(text) ? Qt::Checked : Qt::Unchecked);
    }
    all_ = platform::named<QCheckBox>(u"选择框1"_s, u"全部选中"_s, this);
    remember_ = platform::named<QCheckBox>(u"选择框2"_s, u"保存配置"_s, this);
    start_ = platform::named<QPushButton>(u"按钮1"_s, u"开始导出(&I)"_s, this);
    close_ = platform::named<QPushButton>(u"按钮2"_s, u"关闭(&C)"_s, this);
    part_ = platform::named<QProgressBar>(u"进度条1"_s, this);
    whole_ = platform::named<QProgressBar>(u"进度条2"_s, this);
    for (QProgressBar* bar : {part_, whole_}) {
        bar->setRange(0, kBarSteps);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    start_->setDefault(true);

    auto* side = new QVBoxLayout;
    side->addWidget(all_);
    side->addWidget(remember_);
    side->addStretch(1);
    side->addWidget(start_);
    side->addWidget(close_);
    auto* top = new QHBoxLayout;
    top->addWidget(columns_, 1);
    top->addLayout(side);
    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel(u"当前进度："_s, this), 0, 0);
    bars->addWidget(part_, 0, 1);
    bars->addWidget(new QLabel(u"总体进度："_s, this), 1, 0);
    bars->addWidget(whole_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bars);

    connect(all_, &QCheckBox::clicked, this, &ExportWindow::tickAll);
    connect(start_, &QPushButton::clicked, this, [this] { exportList(); });
    connect(close_, &QPushButton::clicked, this, &ExportWindow::reject);
}

ExportWindow::~ExportWindow() = default;

// Escape, the close button and closing the window arrive here. While busy_ is set the call does
// nothing, because exportList() is still on the stack and goes on using the widgets.
void ExportWindow::reject() {
    if (!busy_)
        QDialog::reject();
}

void ExportWindow::tickAll(bool ticked) {
    for (int i = 0; i < columns_->count(); ++i)
        columns_->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QStringList ExportWindow::tickedTitles() const {
    QStringList titles;
    for (int i = 0; i < columns_->count(); ++i)
        if (columns_->item(i)->checkState() == Qt::Checked)
            titles << columns_->item(i)->text();
    return titles;
}

QString ExportWindow::suggestedName() const {
    return fileNamePart(title_.isEmpty() ? u"导出"_s : title_) +
           QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".xlsx"_s;
}

QString ExportWindow::suggestedPath() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents folder is unknown or does not exist on
    // disk.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(suggestedName());
}

// A list that loads lazily is read to its last row: every page as the export reaches it.
void ExportWindow::readToEnd() const {
    // fetchMore() is not const, hence the cast. The loop relies on canFetchMore() answering false
    // once nothing more can be read, and model_ must not be null.
    auto* model = const_cast<QAbstractItemModel*>(model_);
    while (model->canFetchMore({}))
        model->fetchMore({});
}

// The export starts again once the list knows its full row count; the count runs where the
// list has it run (in the background for the history lists), never on a loop spun here.
void ExportWindow::waitForCount(const ListModel* list) {
    start_->setEnabled(false);
    // stopWaiting() has to run first: while countWatch_ holds a connection, waitingForCount() is
    // true and exportList() would return at once.
    countWatch_ << connect(list, &ListModel::rowCountKnown, this, [this] {
        stopWaiting();
        exportList();
    });
    // A count that fails ends the export; the list itself tells the operator.
    countWatch_ << connect(list, &ListModel::readFailed, this, [this] { stopWaiting(); });
}

// Drops both connections whichever signal came. If one stayed, a count arriving after a later
// reload would start an export nobody asked for.
void ExportWindow::stopWaiting() {
    for (const QMetaObject::Connection& c : std::as_const(countWatch_))
        disconnect(c);
    countWatch_.clear();
    start_->setEnabled(true);
}

bool ExportWindow::exportList() {
    if (busy_ || waitingForCount())
        return false;
    QList<int> chosen;
    platform::SheetTable table;
    for (int i = 0; i < columns_->count(); ++i) {
        if (columns_->item(i)->checkState() != Qt::Checked)
            continue;
        chosen << sections_.at(i);
        table.titles << columns_->item(i)->text();
        // Scaled and limited: 140 gives 20.0, 700 would give 100 and is cut to 60, and an unknown
        // width of 0 becomes 6.
        table.widths << std::clamp(widths_.at(i) / 7.0, 6.0, 60.0);
    }
    if (chosen.isEmpty()) {
        platform::say(noColumnMessage());
        return false;
    }
    // Asked before reading to the end, as rowCount() is not the full number while the count is
    // pending. The later run reads the ticks afresh, so changes made during the wait count.
    if (const auto* lazy = qobject_cast<const ListModel*>(model_);
        lazy != nullptr && lazy->countPending()) {
        waitForCount(lazy);
        return false;
    }
    if (model_ != nullptr)
        readToEnd();
    // Tested after readToEnd(), so a lazy list whose first page is not loaded yet is not mistaken
    // for an empty one.
    if (model_ == nullptr || model_->rowCount() == 0) {
        platform::say(emptyListMessage());
        return false;
    }
    const qint64 rows = model_->rowCount();
    // The title row takes one sheet row: with a limit of 100, 99 list rows fit and 100 are
    // refused.
    if (rows + 1 > platform::kMaxSheetRows) {
        platform::say(tooLongMessage(rows));
        return false;
    }
    QString path =
        platform::prompt().saveFile(u"导出Excel"_s, suggestedPath(), u"Excel 工作簿(*.xlsx)"_s);
    if (path.isEmpty())
        return false;
    // The suffix is appended, not exchanged: "a.csv" becomes "a.csv.xlsx", while "a.XLSX" stays as
    // it is.
    if (QFileInfo(path).suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) != 0)
        path += u".xlsx"_s;

    // Set before writing because the progress callback runs the event loop, from which
    // exportList() or reject() could be entered again.
    busy_ = true;
    start_->setEnabled(false);
    close_->setEnabled(false);
    part_->setValue(0);
    whole_->setValue(0);
    const auto* list = qobject_cast<const ListModel*>(model_);
    bool readFailed = false;
    table.rows = rows;
    // `c` counts the ticked columns, and `chosen` maps it to the model's column. The row id is
    // checked for the first column only, so once per row rather than once per cell.
    table.cell = [&](qint64 r, int c) {
        // A page of a lazy list that cannot be read has no row id.
        if (c == 0 && list != nullptr && list->idAt(int(r)) < 0)
            readFailed = true;
        return model_->data(model_->index(int(r), chosen.at(c))).toString();
    };
    // The sheet's rows fill the current part; packing the file is the rest of the whole.
    QElapsedTimer shown;
    shown.start();
    const QString error = platform::writeSheet(path, table, [&](qint64 done) {
        // Repaints at most every 50 ms, plus once for the last row so that the bars reach their
        // final step. `rows` is above zero here, so the divisions hold.
        if (shown.elapsed() >= 50 || done == rows) {
            // With 500 of 2000 rows done the part bar stands at 250 and the whole bar at 225.
            // After the last row they show 1000 and 900, and the remaining 100 follow when the
            // file is complete.
            part_->setValue(int(done * kBarSteps / rows));
            whole_->setValue(int(done * kBarSteps * 9 / 10 / rows));
            // Lets the bars repaint without delivering clicks or keys; timers and other events
            // still run, which is why busy_ is needed.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            shown.restart();
        }
        return !readFailed;
    });
    busy_ = false;
    start_->setEnabled(true);
    close_->setEnabled(true);
    if (!error.isEmpty()) {
        part_->setValue(0);
        whole_->setValue(0);
        platform::say(failedMessage(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return false;
    }
    part_->setValue(kBarSteps);
    whole_->setValue(kBarSteps);

    // Stores the titles just exported. Leaving the box unticked keeps an earlier entry as it was.
    if (remember_->isChecked() && !listKey_.isEmpty())
        platform::IniFile(home_.path(u"dc.dat"_s))
            .setValue(kSection, listKey_, table.titles.join(kSeparator));
    // The workbook exists by now, so a spreadsheet program that does not open brings a message but
    // the export still counts as done.
    if (!platform::desktop().openFile(path))
        platform::say(noProgramMessage());
    return true;
}

} // namespace store
