// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/FormalLossWindow.h"
#include "members/ui/LossLists.h"
#include "members/ui/LossRecordsWindow.h"
#include "members/ui/VerbalLossWindow.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Two members, A001 lost twice (once found again, once still lost) and B002 lost once; A001
// was then replaced by C003, and an older replacement OLD9 → Z999 exists.
struct Fixture {
    TempHome home;
    ScriptedPrompt prompt;

    // An empty qxgssj marks a loss that is still open, which here is B002 alone. Both losses of
    // A001 carry a cancel time, the second being 2024-03-09 10:00:00, the moment of its
    // replacement by C003. The tests count on these numbers: three verbal losses, two of them for
    // A001, and two replacements.
    Fixture() {
        exec(u"insert into hy(hykh,klb,hyxm,jf) values('C003','金卡','张三',120.5),"
             "('B002','金卡','李四',10)"_s);
        exec(u"insert into ktgs(hykh,hyxm,ktgssj,gsjsr,qxgssj,qxgsjsr) values"
             "('A001','张三','2024-01-01 08:00:00','Admin','2024-01-02 08:00:00','Admin'),"
             "('B002','李四','2024-02-01 08:00:00','Admin','',''),"
             "('A001','张三','2024-03-01 08:00:00','Admin','2024-03-09 10:00:00','Admin')"_s);
        exec(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values"
             "('OLD9','Z999','王五',5,'2023-01-01 08:00:00','Admin'),"
             "('A001','C003','张三',120.5,'2024-03-09 10:00:00','Admin')"_s);
    }
    store::Database& db() { return home.db(); }
    // A failed statement ends the run at once. QVERIFY would not do here: it returns from the
    // current function only, and the constructor would hand a half-filled database to the test.
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    // Expected rows are named by a query instead of fixed numbers, so the tests do not depend on
    // which ids the inserts received.
    QList<qint64> ids(const QString& sql) { return idsOf(db(), sql); }
};

// The ids come back as a list, so comparing them with a query checks the order of the rows as well
// as their choice.
QList<qint64> shown(members::LossRecordsWindow& w) {
    return listedIds(*w.list()->model());
}

QString status(members::LossRecordsWindow& w) {
    return child<QStatusBar>(&w, u"状态条1"_s)->currentMessage();
}

// Searches as the operator does: choose the column, fill in the text, click 查询.
void search(members::LossRecordsWindow& w, const QString& item, const QString& text) {
    auto* field = child<QComboBox>(&w, u"组合框1"_s);
    field->setCurrentIndex(field->findText(item));
    // findText gives -1 for an item that is not in the box, and the search would then run with no
    // column chosen. The check marks the test as failed but leaves just this helper; the caller
    // goes on.
    QVERIFY(field->currentIndex() >= 0);
    child<QLineEdit>(&w, u"编辑框1"_s)->setText(text);
    QTest::mouseClick(child<QPushButton>(&w, u"查询超级按钮"_s), Qt::LeftButton);
}

void showAll(members::LossRecordsWindow& w) {
    QTest::mouseClick(child<QPushButton>(&w, u"显示全部超级按钮"_s), Qt::LeftButton);
}

using Kind = members::LossRecordsWindow::Kind;

QPushButton* button(QWidget* w, const QString& name) {
    return child<QPushButton>(w, name);
}

void click(QWidget* w, const QString& name) {
    QTest::mouseClick(button(w, name), Qt::LeftButton);
}

// Types like a keyboard, one key event per character, then Enter.
void typeAndEnter(QWidget* window, const QString& name, const QString& typed) {
    auto* e = child<QLineEdit>(window, name);
    e->setFocus();
    // What an earlier lookup left in the box is dropped first, or the new card number would be
    // appended to it.
    e->clear();
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(e, Qt::Key_Return);
}

// isHidden tells whether the label itself was hidden. isVisible would be false in these tests
// regardless, since the loss windows are never shown on screen.
bool lossShown(QWidget* w) {
    return !child<QLabel>(w, u"挂失标签"_s)->isHidden();
}

// The "模糊查找" buttons stand in the loss windows without doing anything.
void checkSearchHasNoAction(QWidget* w, ScriptedPrompt& prompt) {
    // The number of messages is taken before the clicks, so the check also holds when the prompt
    // already has entries from earlier steps.
    const qsizetype said = prompt.entries.size();
    for (int i = 1; i <= 4; ++i)
        click(w, u"选择超级按钮%1"_s.arg(i));
    QVERIFY(child<QFrame>(w, u"选择外形框"_s)->isHidden());
    QCOMPARE(prompt.entries.size(), said);
}

} // namespace

// Covers the two windows that record a loss and the list window that shows the records. Each test
// starts from a fresh Fixture, acts through buttons and boxes, and compares what the window shows
// with what the tables hold. Lists that open as modal windows are read and closed from a handler
// or a timer, since the call that opens them returns only afterwards.
class LossWindowTest : public QObject {
    Q_OBJECT
private slots:
    // After each action the window shows the stored state, so a second 确定 meets the
    // refusal instead of recording the loss or its cancellation twice.
    void verbalLossWindow() {
        Fixture f;
        members::VerbalLossWindow w(f.home.session(u"Admin"_s));
        QCOMPARE(w.size(), QSize(542, 382));
        QVERIFY(!button(&w, u"确定超级按钮"_s)->isEnabled());
        QVERIFY(child<QRadioButton>(&w, u"单选框1"_s)->isChecked());
        checkSearchHasNoAction(&w, f.prompt);

        // C003 has no row in ktgs, so it is found without a message and without the loss label,
        // and 确定 becomes usable.
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"C003"_s);
        QVERIFY(f.prompt.entries.isEmpty());
        QCOMPARE(child<QLineEdit>(&w, u"会员姓名编辑框"_s)->text(), u"张三"_s);
        QVERIFY(!lossShown(&w));
        QVERIFY(button(&w, u"确定超级按钮"_s)->isEnabled());

        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"口头挂失成功!"_s);
        QVERIFY(lossShown(&w));
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"此卡已经挂失!"_s);
        // One row after two clicks: the refused second loss stored nothing.
        QCOMPARE(f.db().scalar(u"select count(*) from ktgs where hykh='C003'"_s)->toInt(), 1);

        // The second radio button turns 确定 from recording a loss into cancelling it. The member
        // stays loaded, so the card need not be entered again.
        child<QRadioButton>(&w, u"单选框2"_s)->click();
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"取消口头挂失成功!"_s);
        QVERIFY(!lossShown(&w));
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"此卡还没有挂失!"_s);
        // A cancelled loss is one whose qxgssj is filled. The second click, refused above, leaves
        // the count at 1.
        QCOMPARE(
            f.db().scalar(u"select count(*) from ktgs where hykh='C003' and qxgssj<>''"_s)->toInt(),
            1);

        // A card of nobody drops the member: 确定 has nothing to act on.
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"C00"_s);
        QCOMPARE(f.prompt.lastText(), u"此卡号没找到!"_s);
        QVERIFY(!button(&w, u"确定超级按钮"_s)->isEnabled());
        QVERIFY(child<QLineEdit>(&w, u"会员姓名编辑框"_s)->text().isEmpty());
        QVERIFY(!lossShown(&w));
    }

    // A replacement moves the shown member to the new card; the window then holds him
    // under it, and its records button opens the whole replacement list.
    void formalLossWindow() {
        Fixture f;
        members::FormalLossWindow w(f.home.session(u"Admin"_s));
        QCOMPARE(w.size(), QSize(542, 359));
        QVERIFY(!button(&w, u"确定超级按钮"_s)->isEnabled());
        checkSearchHasNoAction(&w, f.prompt);

        typeAndEnter(&w, u"会员卡号编辑框"_s, u"C003"_s);
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"新卡号不能为空!"_s);
        // The stored card is B002. The lower-case b002 is refused too, so a new card number may
        // not differ from an existing one by case alone.
        child<QLineEdit>(&w, u"新卡号编辑框"_s)->setText(u"b002"_s);
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"此卡号已经存在!"_s);

        child<QLineEdit>(&w, u"新卡号编辑框"_s)->setText(u"D004"_s);
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(),
                 u"正式挂失、补卡成功!\r\n该会员以前消费记录已全部更新为新卡号!"_s);
        QCOMPARE(child<QLineEdit>(&w, u"会员卡号编辑框"_s)->text(), u"D004"_s);
        QCOMPARE(child<QLineEdit>(&w, u"会员姓名编辑框"_s)->text(), u"张三"_s);
        // The replacement is kept as a pair, old card in jkh and new card in xkh: C003 → D004.
        QCOMPARE(f.db().scalar(u"select xkh from zsgs where jkh='C003'"_s)->toString(), u"D004"_s);
        // The same click again meets the refusal for an empty new card: D004 does not stay in that
        // box after a success, so a repeated click cannot start another replacement.
        click(&w, u"确定超级按钮"_s);
        QCOMPARE(f.prompt.lastText(), u"新卡号不能为空!"_s);

        QString title;
        QList<qint64> listedRows;
        // Set before the click that opens the list. The rows are read inside the handler, while
        // the list window is open, and 退出 then ends the modal loop so that the click can return.
        onNextModal([&](QWidget* list) {
            title = list->windowTitle();
            listedRows = shown(*qobject_cast<members::LossRecordsWindow*>(list));
            click(list, u"退出超级按钮"_s);
        });
        click(&w, u"全部挂失记录超级按钮"_s);
        QCOMPARE(title, u"全部挂失历史记录"_s);
        // The fixture's two replacements and the new C003 → D004 make three rows. The list is not
        // narrowed to the member shown in the window.
        QCOMPARE(listedRows, f.ids(u"select id from zsgs order by id"_s));
    }

    // Opened for one card, a list shows that card's rows only; 显示全部 brings back all.
    void recordsOpenedForOneCard() {
        Fixture f;
        // A001 has two of the three verbal losses, so the status goes from 2 to 3 once 显示全部 lifts
        // the restriction to the card.
        members::LossRecordsWindow verbal(f.home.session(), Kind::VerbalLosses, u"A001"_s);
        QCOMPARE(verbal.windowTitle(), u"口头挂失记录"_s);
        QCOMPARE(verbal.size(), QSize(861, 512));
        QCOMPARE(shown(verbal), f.ids(u"select id from ktgs where hykh='A001' order by id"_s));
        QCOMPARE(status(verbal), u" 共有 2 条记录"_s);
        showAll(verbal);
        QCOMPARE(shown(verbal), f.ids(u"select id from ktgs order by id"_s));
        QCOMPARE(status(verbal), u" 共有 3 条记录"_s);

        // The card is given in lower case and still finds the row stored under A001. Its row is
        // the one where A001 is the old card.
        members::LossRecordsWindow replaced(f.home.session(), Kind::Replacements, u"a001"_s);
        QCOMPARE(replaced.windowTitle(), u"全部挂失历史记录"_s);
        QCOMPARE(shown(replaced), f.ids(u"select id from zsgs where jkh='A001'"_s));
        showAll(replaced);
        QCOMPARE(shown(replaced).size(), 2);

        // Without a card the window starts with the whole list.
        members::LossRecordsWindow all(f.home.session(), Kind::Replacements);
        QCOMPARE(shown(all), f.ids(u"select id from zsgs order by id"_s));
        QVERIFY(f.prompt.entries.isEmpty());
    }

    // The quick search compares whole values of the chosen column: part of a card or a
    // name finds nothing.
    void quickSearch_data() {
        // The kind travels as an int and is cast back in quickSearch. The expected rows are given
        // as a query, since the database they come from is created later, inside each run; "where
        // 0" matches no row and so stands for an empty result.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const int verbal = int(Kind::VerbalLosses);
        const int replaced = int(Kind::Replacements);
        QTest::newRow("verbal card")
            << verbal << u"会员卡号"_s << u"A001"_s << u"select id from ktgs where hykh='A001'"_s;
        QTest::newRow("verbal part of a card")
            << verbal << u"会员卡号"_s << u"A00"_s << u"select id from ktgs where 0"_s;
        QTest::newRow("verbal name")
            << verbal << u"会员姓名"_s << u"李四"_s << u"select id from ktgs where hykh='B002'"_s;
        QTest::newRow("verbal part of a name")
            << verbal << u"会员姓名"_s << u"李"_s << u"select id from ktgs where 0"_s;
        QTest::newRow("old card") << replaced << u"旧卡号"_s << u"OLD9"_s
                                  << u"select id from zsgs where jkh='OLD9'"_s;
        // The search goes by the new card while the expected row is named by its old one: both
        // mean the replacement A001 → C003.
        QTest::newRow("new card") << replaced << u"新卡号"_s << u"C003"_s
                                  << u"select id from zsgs where jkh='A001'"_s;
        QTest::newRow("part of a new card")
            << replaced << u"新卡号"_s << u"C00"_s << u"select id from zsgs where 0"_s;
        QTest::newRow("replaced name")
            << replaced << u"会员姓名"_s << u"王五"_s << u"select id from zsgs where jkh='OLD9'"_s;
    }
    void quickSearch() {
        QFETCH(int, kind);
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Fixture f;
        members::LossRecordsWindow w(f.home.session(), Kind(kind));
        search(w, item, text);
        QCOMPARE(shown(w), f.ids(expected));
        // The count in the status bar has to follow the list, down to 0 when nothing is found.
        QCOMPARE(status(w), u" 共有 %1 条记录"_s.arg(shown(w).size()));
        QVERIFY(f.prompt.entries.isEmpty());
    }

    void controls() {
        Fixture f;
        members::LossRecordsWindow verbal(f.home.session(), Kind::VerbalLosses);
        members::LossRecordsWindow replaced(f.home.session(), Kind::Replacements);
        // findChild is used because it answers nullptr for a button that is not there. Records can
        // be deleted from the list of replacements, not from that of verbal losses.
        QVERIFY(verbal.findChild<QPushButton*>(u"删除超级按钮"_s) == nullptr);
        QCOMPARE(child<QPushButton>(&replaced, u"删除超级按钮"_s)->text(), u"删除记录"_s);
        auto* verbalField = child<QComboBox>(&verbal, u"组合框1"_s);
        QCOMPARE(verbalField->currentText(), u"会员卡号"_s);
        QCOMPARE(verbalField->count(), 2);
        auto* replacedField = child<QComboBox>(&replaced, u"组合框1"_s);
        QCOMPARE(replacedField->currentText(), u"旧卡号"_s);
        // Replacements have two card numbers, so their search offers old card, new card and name,
        // against card and name for verbal losses.
        QCOMPARE(replacedField->count(), 3);
        QVERIFY(!replacedField->isEditable());
    }

    // Each list keeps its right wherever it is opened from (the counter opens one for a lost
    // card, and its 显示全部 lists every card): without the right the permission notice
    // shows and no list opens.
    void listsKeepTheirRights_data() {
        QTest::addColumn<bool>("verbal");
        QTest::addColumn<bool>("held");
        QTest::newRow("口头挂失记录 held") << true << true;
        QTest::newRow("口头挂失记录 not held") << true << false;
        QTest::newRow("全部挂失记录 held") << false << true;
        QTest::newRow("全部挂失记录 not held") << false << false;
    }
    void listsKeepTheirRights() {
        QFETCH(bool, verbal);
        QFETCH(bool, held);
        Fixture f;
        // The operator holds every right but the one under test, so a refusal can come from that
        // right alone.
        QList<auth::Right> rights = auth::allRights();
        if (!held)
            rights.removeAll(verbal ? auth::Right::VerbalLossRecords : auth::Right::AllLossRecords);
        addOperator(f.db(), u"小赵"_s, rights);
        QWidget parent;
        QStringList opened;
        QTimer closer;
        // A list that opens blocks the call below until it is closed, so the timer does that from
        // within the list's event loop, looking every 10 ms. Where the right is missing nothing
        // opens, and the timer finds no modal window. Recording each title also shows that no more
        // than one list came up.
        closer.callOnTimeout([&opened] {
            if (QWidget* list = QApplication::activeModalWidget()) {
                opened << list->windowTitle();
                list->close();
            }
        });
        closer.start(10);
        if (verbal)
            members::openVerbalLossRecords(f.home.session(u"小赵"_s), &parent, u"A001"_s);
        else
            members::openReplacementRecords(f.home.session(u"小赵"_s), &parent, u"A001"_s);
        closer.stop();
        QCOMPARE(opened.size(), held ? 1 : 0);
        // The notice is looked for as a child of the given parent, and it has to be there exactly
        // when the list was refused.
        QCOMPARE(parent.findChild<QWidget*>(u"权限提示"_s) != nullptr, !held);
    }

    // EXCEL asks for the spreadsheet right first, then opens the export of the list.
    void exportNeedsRight() {
        Fixture f;
        // 小赵 may see the verbal losses but lacks the spreadsheet right.
        addOperator(f.db(), u"小赵"_s, {auth::Right::VerbalLossRecords});
        members::LossRecordsWindow w(f.home.session(u"小赵"_s), Kind::VerbalLosses);
        // No notice before the click, so the one found after it was caused by the export.
        QVERIFY(w.findChild<QWidget*>(u"权限提示"_s) == nullptr);
        QTest::mouseClick(child<QPushButton>(&w, u"导出超级按钮"_s), Qt::LeftButton);
        QVERIFY(w.findChild<QWidget*>(u"权限提示"_s) != nullptr);

        // 小钱 holds the spreadsheet right alone. That is enough here because the window is built
        // directly, without going through openReplacementRecords.
        addOperator(f.db(), u"小钱"_s, {auth::Right::Spreadsheets});
        members::LossRecordsWindow allowed(f.home.session(u"小钱"_s), Kind::Replacements);
        QString caption;
        onNextModal([&caption](QWidget* exportWindow) {
            caption = exportWindow->windowTitle();
            exportWindow->close();
        });
        QTest::mouseClick(child<QPushButton>(&allowed, u"导出超级按钮"_s), Qt::LeftButton);
        QVERIFY(allowed.findChild<QWidget*>(u"权限提示"_s) == nullptr);
        QCOMPARE(caption, u"导出Excel -- 全部挂失历史记录"_s);
    }
};

HYJF_TEST(LossWindowTest)
#include "LossWindowTest.moc"
