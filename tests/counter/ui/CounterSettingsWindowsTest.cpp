// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/LevelRulesWindow.h"
#include "counter/ui/ShopSettingsWindow.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Drives two settings windows through their widgets and checks both directions: stored row to
// widgets, and widgets back to the stored row. Each test sets up a temporary home and a scripted
// prompt before the window, plus a recording printer where printing matters, and finds widgets by
// object name. Rows are updated before the window is built, because its widgets are compared with
// them right after show(). Messages are then read from the prompt and print jobs from the printer.
void click(QWidget* window, const QString& name) {
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

} // namespace

class CounterSettingsWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // The window shows the stored switches and saves the chosen ones.
    void levelRulesWindow() {
        TempHome home;
        ScriptedPrompt prompt;
        // The two switches start at opposite values and both get flipped, (0,1) to (1,0), so
        // mixed-up columns or a save that writes nothing fails the last comparison.
        home.db().execute(u"update zdbk set zdbk=0, jfgz=1"_s);
        counter::LevelRulesWindow w(home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"卡类别自动升级及积分规则设置"_s);
        QCOMPARE(w.size(), QSize(368, 263));
        QVERIFY(child<QRadioButton>(&w, u"单选框2"_s)->isChecked());
        QVERIFY(child<QRadioButton>(&w, u"单选框4"_s)->isChecked());

        child<QRadioButton>(&w, u"单选框1"_s)->click();
        child<QRadioButton>(&w, u"单选框3"_s)->click();
        QVERIFY(!child<QRadioButton>(&w, u"单选框2"_s)->isChecked());
        click(&w, u"保存超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"保存成功!"_s);
        const store::Row row = home.db().query(u"select zdbk,jfgz from zdbk where id=1"_s)->first();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(row, (store::Row{qint64(1), qint64(0)}));
    }

    // Opens with the installed printers and the stored row; "保存" writes every field.
    void shopSettingsSave() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingPrinter printer({u"POS-58"_s, u"POS-80"_s});
        // The stored printer is the second installed one, so a window that just took the first
        // entry would fail below.
        home.db().execute(u"update xpsz set mc='老店',dyj='POS-80',xpkd=76,fs=2,qy=1"_s);
        counter::ShopSettingsWindow w(home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"店铺名称及小票打印设置"_s);
        QCOMPARE(w.size(), QSize(591, 390));
        auto* printers = child<QComboBox>(&w, u"打印机列表组合框"_s);
        QCOMPARE(printers->count(), 2);
        QCOMPARE(printers->currentText(), u"POS-80"_s);
        QCOMPARE(child<QComboBox>(&w, u"小票宽度组合框"_s)->currentText(), u"76"_s);
        QCOMPARE(child<QLineEdit>(&w, u"份数编辑框"_s)->text(), u"2"_s);
        QVERIFY(child<QCheckBox>(&w, u"启用小票打印选择框"_s)->isChecked());
        QVERIFY(child<QPlainTextEdit>(&w, u"说明编辑框"_s)->isReadOnly());

        child<QLineEdit>(&w, u"店铺名称编辑框"_s)->setText(u"幸福超市"_s);
        child<QPlainTextEdit>(&w, u"小票尾编辑框"_s)->setPlainText(u"谢谢！\n再见"_s);
        printers->setCurrentIndex(0);
        child<QComboBox>(&w, u"小票宽度组合框"_s)->setCurrentIndex(0);
        prompt.files << u"/图片/店.jpg"_s;
        QTest::mouseClick(child<QWidget>(&w, u"选择图片超级按钮"_s), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&w, u"背景图片编辑框"_s)->text(), u"/图片/店.jpg"_s);
        click(&w, u"保存超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"保存成功!"_s);
        const store::Row row =
            home.db().query(u"select mc,bjtp,dyj,xpkd,xpw,fs,qy from xpsz where id=1"_s)->first();
        // fs and qy were not touched in the window, so they must come back as stored, 2 and 1; the
        // width entry at index 0 is saved as the number 58.
        QCOMPARE(row, (store::Row{u"幸福超市"_s, u"/图片/店.jpg"_s, u"POS-58"_s, 58.0,
                                  u"谢谢！\n再见"_s, 2.0, qint64(1)}));
    }

    // The test receipt goes to the printer chosen in the window, saved or not.
    void testPrint() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingPrinter printer({u"POS-58"_s});
        counter::ShopSettingsWindow w(home.session());
        w.show();
        // A single installed printer is not picked by itself: -1 means no selection, and the click
        // must then give a message and no job.
        QCOMPARE(child<QComboBox>(&w, u"打印机列表组合框"_s)->currentIndex(), -1);
        click(&w, u"测试打印小票超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"没有选择POS打印机 !"_s);
        QVERIFY(printer.jobs.isEmpty());

        // Nothing is saved between this choice and the click, so the job's printer name must come
        // from the combo box.
        child<QComboBox>(&w, u"打印机列表组合框"_s)->setCurrentIndex(0);
        click(&w, u"测试打印小票超级按钮"_s);
        QCOMPARE(printer.jobs.size(), 1);
        QCOMPARE(printer.jobs.first().printerName, u"POS-58"_s);
        QCOMPARE(printer.jobs.first().lines.size(), 4);
        // Still the one entry from the refused click: a successful test print adds no message.
        QCOMPARE(prompt.entries.size(), 1);
    }
};

HYJF_TEST(CounterSettingsWindowsTest)
#include "CounterSettingsWindowsTest.moc"
