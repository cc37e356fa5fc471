// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/ImportWindow.h"

#include "platform/Desktop.h"
#include "platform/Prompt.h"
#include "platform/Spreadsheet.h"
#include "platform/ui/Widgets.h"
#include "store/Background.h"
#include "store/ui/ExportWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Only the first twenty-six columns can be chosen.
constexpr int kLetters = 26;

} // namespace

// Shown by openTemplate() only when the template is absent and writing a fresh one has failed too.
QString ImportWindow::templateMissingMessage() {
    return u"示例文件不存在，重新安装可以得到此文件，或是使用数据导出功能导出新的Excel文件。"_s;
}
QString ImportWindow::openFailedMessage() {
    return u"打开Excel文件失败"_s;
}
// Also what the operator gets after a file that could not be opened, because openSource() leaves
// no sheet behind in that case.
QString ImportWindow::noSourceMessage() {
    return u"请先选择将要导入的 Excel 文件。"_s;
}

// The widgets are built and connected first, then the member fields are read and the grid gets one
// row for each of them. The session's connection serves that read only; runImport() builds another
// MemberImport for the rows themselves.
ImportWindow::ImportWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), import_(*session.db) {
    platform::makeFixedDialog(this, u"数据导入"_s, QSize(463, 424));

    auto* step1 = new QLabel(u"1、您可以参照此 Excel 模板来制作源文件"_s, this);
    templatePath_ = platform::named<QLineEdit>(u"编辑框1"_s, this);
    templatePath_->setReadOnly(true);
    auto* openTemplate = platform::named<QPushButton>(u"打开超级按钮"_s, u"打开模板"_s, this);
    auto* step2 = new QLabel(u"2、选择将要导入的 Excel 文件"_s, this);
    sourcePath_ = platform::named<QLineEdit>(u"编辑框2"_s, this);
    sourcePath_->setReadOnly(true);
    auto* browse = platform::named<QPushButton>(u"浏览超级按钮"_s, u"选择文件"_s, this);
    auto* step3 = new QLabel(u"3、指定对应关系"_s, this);
    // Starts with no rows; they are added at the end of the constructor, once the field list is
    // known.
    grid_ = platform::named<QTableWidget>(u"高级表格1"_s, 0, 2, this);
    grid_->setHorizontalHeaderLabels({u"目标字段"_s, u"Excel列"_s});
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->horizontalHeader()->resizeSection(0, 110);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* help = platform::named<QLabel>(
        u"标签5"_s,
        u"指定对应关系\n\n请从　Excel列 中选择相应项目与数据库字段一一对应，如果没有对应的Excel列请保留空白即可。"_s,
        this);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row_ = platform::named<QLineEdit>(u"行号编辑框"_s, this);
    row_->setReadOnly(true);
    row_->setMaximumWidth(70);
    progress_ = platform::named<QProgressBar>(u"进度条1"_s, this);
    // A range of 0 to 0 would make Qt draw a moving busy bar, so the idle window uses 0 to 1 with
    // the value at 0.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    start_ = platform::named<QPushButton>(u"开始导入超级按钮"_s, u"开始导入"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退    出"_s, this);
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter would then
    // press one of them.
    for (QPushButton* b : {openTemplate, browse, start_, exit_})
        b->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(step1, 0, 0, 1, 2);
    layout->addWidget(templatePath_, 1, 0);
    layout->addWidget(openTemplate, 1, 1);
    layout->addWidget(step2, 2, 0, 1, 2);
    layout->addWidget(sourcePath_, 3, 0);
    layout->addWidget(browse, 3, 1);
    layout->addWidget(step3, 4, 0, 1, 2);
    auto* mappingRow = new QHBoxLayout;
    mappingRow->addWidget(grid_, 3);
    mappingRow->addWidget(help, 2);
    layout->addLayout(mappingRow, 5, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"当前行："_s, this));
    bottom->addWidget(row_);
    bottom->addWidget(progress_, 1);
    bottom->addWidget(start_);
    bottom->addWidget(exit_);
    layout->addLayout(bottom, 6, 0, 1, 2);
    layout->setRowStretch(5, 1);

    connect(openTemplate, &QPushButton::clicked, this, &ImportWindow::openTemplate);
    connect(browse, &QPushButton::clicked, this, &ImportWindow::chooseSource);
    connect(start_, &QPushButton::clicked, this, [this] { runImport(); });
    // Goes to the override below, so this button obeys the same rule as Escape and the title bar.
    connect(exit_, &QPushButton::clicked, this, &ImportWindow::reject);

    templatePath_->setText(QDir::toNativeSeparators(templatePath()));
    // If the fields cannot be read, the message is shown and fields_ stays empty: the window still
    // opens, but with a grid of no rows.
    const store::Fetched<QList<ImportField>> fields = import_.fields();
    if (!fields)
        platform::say(fields.message());
    else
        fields_ = *fields;
    grid_->setRowCount(int(fields_.size()));
    for (int i = 0; i < fields_.size(); ++i) {
        auto* title = new QTableWidgetItem(fields_.at(i).title);
        // Enabled without the editable and selectable flags: the title reads normally but cannot
        // be changed in place.
        title->setFlags(Qt::ItemIsEnabled);
        grid_->setItem(i, 0, title);
        // setCellWidget() hands the box to the table, which deletes it; choices_ only points to
        // it. Entry i of choices_ belongs to row i and to field i, and openSource() and mapping()
        // rely on that match.
        auto* choice = new QComboBox(grid_);
        choice->setObjectName(u"Excel列"_s + QString::number(i + 1));
        // The blank entry at index 0 means that the field has no column. It must stay first, since
        // sheet column c sits at index c + 1.
        choice->addItem(QString());
        grid_->setCellWidget(i, 1, choice);
        choices_ << choice;
    }
}

ImportWindow::~ImportWindow() = default;

QString ImportWindow::templatePath() const {
    return session_.home.path(u"会员档案.xlsx"_s);
}

// Qt sends Escape and the title bar's close button through reject() as well. Doing nothing here
// leaves the dialog visible, and Qt then drops the close request, so the window outlives the job
// that calls back into it.
void ImportWindow::reject() {
    if (!busy_)
        QDialog::reject();
}

void ImportWindow::openTemplate() {
    const QString path = templatePath();
    // A template that is already there is opened as it stands and never rewritten. isFile() is
    // also false for a folder of that name, which therefore leads to the attempt to write.
    if (!QFileInfo(path).isFile()) {
        // The template is our own export of the member fields' titles.
        if (!MemberImport::writeTemplate(path, fields_).isEmpty()) {
            platform::say(templateMissingMessage());
            return;
        }
    }
    if (!platform::desktop().openFile(path))
        platform::say(store::ExportWindow::noProgramMessage());
}

void ImportWindow::chooseSource() {
    // The file dialog is pointed at the folder of the path shown in the source box, so a second
    // choice begins beside the first.
    const QString path = platform::prompt().openFile(
        u"选择将要导入的 Excel 文件"_s, QFileInfo(sourcePath_->text()).absolutePath(),
        u"Excel 文件(*.xls *.xlsx);;Excel 97-2003 工作簿(*.xls);;Excel 工作簿(*.xlsx)"_s);
    // A cancelled dialog keeps the previous sheet and the columns chosen for it.
    if (path.isEmpty())
        return;
    openSource(path);
}

// The old sheet, column choices, row number and progress are all dropped before the result of
// opening is looked at, so nothing of the former file can be mixed with the new one.
void ImportWindow::openSource(const QString& path) {
    sourcePath_->setText(QDir::toNativeSeparators(path));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor); // a long sheet takes a moment
    // Replacing the pointer does not disturb an import in progress, which holds its own share of
    // the sheet it started with. After a failure sheet_ is null, and runImport() refuses to start.
    sheet_ = platform::openSheet(path);
    QGuiApplication::restoreOverrideCursor();
    for (QComboBox* choice : std::as_const(choices_)) {
        choice->clear();
        // Adding the first item to an emptied box makes it current, so each box stands at index 0.
        // The title matching below takes that as "nothing chosen yet".
        choice->addItem(QString());
    }
    row_->clear();
    progress_->setValue(0);
    if (!sheet_) {
        platform::say(openFailedMessage());
        return;
    }
    // Columns whose title in row 1 names a field are chosen for it.
    const int used = std::min(sheet_->columnCount(), kLetters);
    for (int i = 0; i < choices_.size(); ++i) {
        QComboBox* choice = choices_.at(i);
        for (int c = 0; c < used; ++c) {
            choice->addItem(platform::columnLetters(c));
            // The first matching column wins, because the index is no longer 0 afterwards. A title
            // found at c = 2 selects index 3, and mapping() turns that back into 2. Blanks around
            // the sheet's title are ignored; otherwise the text must be equal.
            if (choice->currentIndex() == 0 && sheet_->text(0, c).trimmed() == fields_.at(i).title)
                choice->setCurrentIndex(c + 1);
        }
    }
}

// Gives one zero-based column for each field, in the order of fields_, with -1 for a field left
// blank. MemberImport receives both lists side by side, so neither may be reordered alone.
QList<int> ImportWindow::mapping() const {
    QList<int> columns;
    for (const QComboBox* choice : choices_)
        columns << choice->currentIndex() - 1; // the blank first entry is no column
    return columns;
}

bool ImportWindow::runImport() {
    if (busy_)
        return false;
    if (!sheet_) {
        platform::say(noSourceMessage());
        return false;
    }
    // Set before the job is handed over, so that a second call returns at once and the window
    // cannot be closed. Both endings, the failure branch below and finishImport(), have to clear
    // it again.
    busy_ = true;
    start_->setEnabled(false);
    exit_->setEnabled(false);
    // At least 1, because a sheet without rows would give the range 0 to 0 and with it Qt's busy
    // bar.
    progress_->setRange(0, std::max(sheet_->rowCount(), 1));
    progress_->setValue(0);
    // The rows are read and stored on the job's thread and connection; the window only
    // follows the row number it reports.
    std::shared_ptr<platform::Sheet> sheet = sheet_;
    const QList<ImportField> fields = fields_;
    // Read here because the combo boxes may be touched on the window's thread only. The job
    // captures this copy, so choices changed while it runs have no effect on it.
    const QList<int> columns = mapping();
    // Returns without waiting for the rows. The first function does the work, the second receives
    // the outcome and the third the progress, which is why only the last two touch widgets.
    store::runInBackground(
        session_, this,
        [sheet, fields, columns](store::JobControl& control) -> store::Fetched<ImportOutcome> {
            return MemberImport(control.db())
                .run(*sheet, fields, columns,
                     [&control](int row, int lastRow) { control.progress(row, lastRow); });
        },
        [this](const store::Fetched<ImportOutcome>& outcome) {
            // Two kinds of failure are kept apart: no outcome at all is reported below with its
            // own message, while an outcome that names a failed row counts as a value here and
            // goes to finishImport().
            if (outcome) {
                finishImport(*outcome);
                return;
            }
            busy_ = false;
            start_->setEnabled(true);
            exit_->setEnabled(true);
            platform::say(outcome.message(), platform::defaultTitle(),
                          platform::MessageIcon::Critical);
        },
        [this](qint64 row, qint64) {
            // The last row sent along is not needed, since the bar's range was set from the sheet
            // before the start.
            row_->setText(QString::number(row));
            progress_->setValue(int(row));
        });
    return true;
}

// Frees the window before any message is shown, on success and on a failed row alike.
void ImportWindow::finishImport(const ImportOutcome& outcome) {
    busy_ = false;
    start_->setEnabled(true);
    exit_->setEnabled(true);
    if (!outcome.ok()) {
        // The box is set to the failed row itself and does not depend on the last progress report;
        // the bar stays where it was.
        row_->setText(QString::number(outcome.failedRow));
        platform::say(MemberImport::rowFailedMessage(outcome.failedRow),
                      MemberImport::rowFailedTitle(), platform::MessageIcon::Critical);
        return;
    }
    // Moves both displays to the end whatever row was reported last: a sheet of 120 rows finishes
    // at 120.
    row_->setText(QString::number(progress_->maximum()));
    progress_->setValue(progress_->maximum());
    platform::say(MemberImport::finishedMessage());
}

} // namespace members
