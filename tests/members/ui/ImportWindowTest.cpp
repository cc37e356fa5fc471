// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/ImportWindow.h"
#include "members/ui/MemberWindow.h"
#include "platform/Spreadsheet.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Collects what each grid row has chosen as its Excel column, from top to bottom. Column 1 holds a
// combo box as a cell widget rather than an item, so the text has to come from the widget.
QStringList choices(QWidget* window) {
    auto* grid = child<QTableWidget>(window, u"高级表格1"_s);
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << qobject_cast<QComboBox*>(grid->cellWidget(r, 1))->currentText();
    return out;
}

void click(QWidget* window, const QString& name) {
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

} // namespace

// Drives the import window through its own buttons and reads the outcome from three places: the
// scripted prompt, the window's boxes and the hy table. Each test has its own TempHome, so rows
// imported by one test never count in another. An import goes on after the click that started it,
// so a test waits for importing() to turn false before it looks at results.
class ImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The member window opens the import after the permission check; the grid lists the
    // seventeen member fields; the template is made from their titles and opened.
    void opensWithFieldsAndTemplate() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        members::MemberWindow members(home.session());
        QString caption;
        // The handler has to be in place before the click below, because that click opens a modal
        // window and returns once it is closed. The caption is copied out while the window still
        // exists.
        onNextModal([&caption](QWidget* w) {
            caption = w->windowTitle();
            w->close();
        });
        click(&members, u"导入超级按钮"_s);
        QCOMPARE(caption, u"数据导入"_s);

        // A second window is built directly, without a modal loop, so that its grid and buttons
        // stay within reach for the rest of the test.
        members::ImportWindow window(home.session());
        QCOMPARE(window.size(), QSize(463, 424));
        auto* grid = child<QTableWidget>(&window, u"高级表格1"_s);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), u"目标字段"_s);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), u"Excel列"_s);
        QCOMPARE(grid->rowCount(), 17);
        QCOMPARE(grid->item(0, 0)->text(), u"会员卡号"_s);
        // Rows count from 0, so row 16 is the last of the seventeen fields.
        QCOMPARE(grid->item(16, 0)->text(), u"积分提成比例"_s);
        QCOMPARE(child<QLineEdit>(&window, u"编辑框1"_s)->text(),
                 QDir::toNativeSeparators(home.path(u"会员档案.xlsx"_s)));

        click(&window, u"打开超级按钮"_s);
        QCOMPARE(desktop.opened, QStringList{window.templatePath()});
        // The written template is read back from disk: a single row of titles and no data, with
        // one column for each grid row. Column 6 is the seventh title.
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(window.templatePath());
        QVERIFY(sheet);
        QCOMPARE(sheet->rowCount(), 1);
        QCOMPARE(sheet->columnCount(), 17);
        QCOMPARE(sheet->text(0, 6), u"会员生日"_s);

        // Where no template can be made, the operator is told.
        QVERIFY(QFile::remove(window.templatePath()));
        // A directory under the template's name keeps a file from being written there. The file
        // has to go first, since mkdir fails where the name is taken.
        QVERIFY(QDir().mkdir(window.templatePath()));
        click(&window, u"打开超级按钮"_s);
        QCOMPARE(prompt.lastText(), members::ImportWindow::templateMissingMessage());
        // Still the one entry of the first click: the failed attempt opened nothing.
        QCOMPARE(desktop.opened.size(), 1);
    }

    // Workbooks saved by LibreOffice Calc: the columns are matched by their titles and every
    // row is imported with its values.
    void importsWorkbookOfASpreadsheetProgram_data() {
        // Both formats run through the same body, so the two files are held to the same expected
        // values.
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << u"members-libreoffice.xlsx"_s;
        QTest::newRow("xls") << u"members-libreoffice.xls"_s;
    }
    void importsWorkbookOfASpreadsheetProgram() {
        QFETCH(QString, file);
        TempHome home;
        ScriptedPrompt prompt;
        members::ImportWindow window(home.session());
        // The answer to the file dialog is queued before the click that asks for it. The "open"
        // entry checked below shows that the path came through that dialog.
        prompt.files << QFINDTESTDATA(u"../../data/"_s + file);
        click(&window, u"浏览超级按钮"_s);
        QCOMPARE(prompt.entries.first().kind, u"open"_s);
        // The titles in the workbook stand in the order of the grid's fields, so field 0 is
        // matched to A, field 1 to B and field 16 to Q.
        QStringList identity;
        for (int c = 0; c < 17; ++c)
            identity << platform::columnLetters(c);
        QCOMPARE(choices(&window), identity);
        auto* choice = qobject_cast<QComboBox*>(
            child<QTableWidget>(&window, u"高级表格1"_s)->cellWidget(0, 1));
        QCOMPARE(choice->count(), 18); // blank, A … Q

        click(&window, u"开始导入超级按钮"_s);
        // Runs the event loop until the import has finished. The final message, the row number and
        // the table are settled from here on, not when the click returns.
        QTRY_VERIFY(!window.importing());
        QCOMPARE(prompt.lastText(), u"导入完成！"_s);
        // The row number is that of the sheet: titles in row 1, members in rows 2 to 4, hence 4
        // for three imported members.
        QCOMPARE(child<QLineEdit>(&window, u"行号编辑框"_s)->text(), u"4"_s);
        // The order of the columns here fixes the positions in the rows compared below, and the
        // order by id returns the members in the order they were stored.
        const auto rows =
            home.db().query(u"select hykh,hyxm,sfzh,srlx,sr,jf,sjhm,qyrq,ktgsbz,tjrkh,tcbl "
                            "from hy order by id"_s);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 3);
        // Types count as well as values: points are the double 120.5 at position 5, ktgsbz is the
        // integer 0 at position 8, and the empty tjrkh at position 9 is an empty string, not a
        // null.
        QCOMPARE(rows->at(0), (store::Row{u"A1001"_s, u"张三"_s, u"110101199003051234"_s, u"公历"_s,
                                          u"1990-03-05"_s, 120.5, u"13800000001"_s, u"2024-03-05"_s,
                                          0, u""_s, 0.0}));
        QCOMPARE(rows->at(1),
                 (store::Row{u"880002"_s, u"李四"_s, u""_s, u"农历"_s, u"1985-12-01"_s, 3000.0,
                             u"13900000002"_s, u"2023-11-20"_s, 1, u"A1001"_s, 5.0}));
        // Position 4 is sr. The third member has none, which shows as an unset QVariant and not as
        // an empty string.
        QCOMPARE(rows->at(2).at(4), QVariant());
    }

    // Importing before a file was chosen, a file that is no workbook, and a row that cannot be
    // stored, each with its message.
    void messages() {
        TempHome home;
        ScriptedPrompt prompt;
        members::ImportWindow window(home.session());
        click(&window, u"开始导入超级按钮"_s);
        QCOMPARE(prompt.lastText(), members::ImportWindow::noSourceMessage());

        const QString bad = home.path(u"bad.xlsx"_s);
        // Plain text under the name of a workbook: the extension fits, the content does not.
        QFile text(bad);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("001,张三\n");
        // Closing flushes the text to disk before openSource reads the file.
        text.close();
        window.openSource(bad);
        QCOMPARE(prompt.lastText(), u"打开Excel文件失败"_s);
        // The failed open leaves no source behind, so the import answers as it did before a file
        // was chosen.
        click(&window, u"开始导入超级按钮"_s);
        QCOMPARE(prompt.lastText(), members::ImportWindow::noSourceMessage());

        const QString path = home.path(u"dup.xlsx"_s);
        platform::SheetTable table;
        table.titles = {u"会员卡号"_s, u"会员姓名"_s};
        table.rows = 3;
        // Data rows count from 0: row 0 gives K1, row 1 gives K2 and row 2 gives K1 again, which
        // collides with the first card.
        table.cell = [](qint64 r, int c) {
            return c == 0 ? (r == 2 ? u"K1"_s : u"K%1"_s.arg(r + 1)) : u"某"_s;
        };
        // writeSheet answers with an error text, so an empty string means the file was written.
        QCOMPARE(platform::writeSheet(path, table), QString());
        window.openSource(path);
        click(&window, u"开始导入超级按钮"_s);
        QTRY_VERIFY(!window.importing());
        // The repeated K1 is data row 2. With the titles in row 1 of the sheet, that is row 4, the
        // number the operator is shown.
        QCOMPARE(prompt.lastText(), u"数据导入出错，错误代码：11\r\n\r\n请检查Excel表格行：4"_s);
        QCOMPARE(prompt.lastTitle(), u"出错"_s);
        // K1 and K2, stored before the error, stay in the table.
        QCOMPARE(home.db().scalar(u"select count(*) from hy"_s)->toInt(), 2);
    }
};

HYJF_TEST(ImportWindowTest)
#include "ImportWindowTest.moc"
