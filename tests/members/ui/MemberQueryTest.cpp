// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/AllMembersWindow.h"
#include "members/ui/MemberPanel.h"
#include "members/ui/MemberQueryWindow.h"
#include "messaging/ui/PhoneFixture.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using members::AllMembersWindow;
using members::MemberQueryWindow;

namespace {

// The order matters: the lookup test pairs these boxes by index with its expected values, from 金卡
// at 0 to 2020-05-06 at 9. The card box is left out because it keeps what was typed when the
// lookup fails.
const QStringList kDetailBoxes{u"卡类别编辑框"_s,   u"会员姓名编辑框"_s, u"身份证号编辑框"_s,
                               u"固定电话编辑框"_s, u"手机号码编辑框"_s, u"会员性别编辑框"_s,
                               u"会员生日编辑框"_s, u"地址编辑框"_s,     u"现有积分编辑框"_s,
                               u"起用日期编辑框"_s};

// Three members: 001 (verbally lost), 002, and O'Neil, whose name holds a quote.
struct Fixture {
    TempHome home;
    ScriptedPrompt prompt;

    // The fourth row, ONeil without a quote, is the near miss for the search by O'N; the doubled
    // quote in the SQL stores a single one. In the new database the rows take the ids 1 to 4, on
    // which the tests of the full list rely. 001 and 002 are the ones with a mobile number.
    Fixture() {
        db().execute(u"insert into hy(hykh,klb,hyxm,xb,sfzh,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz) values"
                     "('001','金卡','张三','男','1101','1990-02-03',12.5,'北京','0101','139',"
                     "'2020-05-06',1),"
                     "('002','普通卡','李四','女','2202','1991-03-04',100,'上海','0202','138',"
                     "'2021-06-07',0),"
                     "('003','普通卡','O''Neil','男','','',0,'','','','2022-01-01',0),"
                     "('004','普通卡','ONeil','男','','',0,'','','','2022-01-01',0)"_s);
    }
    store::Database& db() { return home.db(); }
};

QLineEdit* edit(QWidget* w, const QString& name) {
    return child<QLineEdit>(w, name);
}

QString text(QWidget* w, const QString& name) {
    return edit(w, name)->text();
}

// Types like a keyboard, one key event per character, then Enter.
void typeAndEnter(QWidget* window, const QString& name, const QString& typed) {
    QLineEdit* e = edit(window, name);
    e->setFocus();
    // Emptied first, so that the typed characters make up the whole text.
    e->clear();
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(e, Qt::Key_Return);
}

// Asks for the label's own hidden state, which does not depend on whether the window around it is
// on screen.
bool lossShown(QWidget* w) {
    return !child<QLabel>(w, u"挂失标签"_s)->isHidden();
}

// Column 0 of the result list holds the card numbers; they are returned in the order of the rows.
QStringList popupCards(QWidget* w) {
    const QAbstractItemModel* model = child<QTreeView>(w, u"会员超级列表框"_s)->model();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

// Waits until the window is really on screen. Item positions, simulated clicks on the list and
// size changes need a window that has been laid out.
void show(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

} // namespace

// Follows a member into the query window by both ways: the card number with Enter, and the search
// whose popup list hands the chosen member back to the boxes. The last test takes the shared panel
// alone, with its search turned off. Boxes, popup and loss label are checked after each step,
// since a later lookup must leave nothing of the earlier one behind.
class MemberQueryTest : public QObject {
    Q_OBJECT
private slots:
    void lookupShowsTheLossLabelOnlyForALostCard() {
        Fixture f;
        MemberQueryWindow w(f.home.session());
        show(&w);
        QVERIFY(!lossShown(&w));

        // 001 is the one row stored with ktgsbz 1, so it alone may bring up the loss label.
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"001"_s);
        QVERIFY(lossShown(&w));
        const QStringList lost{u"金卡"_s, u"张三"_s,       u"1101"_s, u"0101"_s, u"139"_s,
                               u"男"_s,   u"1990-02-03"_s, u"北京"_s, u"12.5"_s, u"2020-05-06"_s};
        for (int i = 0; i < kDetailBoxes.size(); ++i)
            QCOMPARE(text(&w, kDetailBoxes.at(i)), lost.at(i));
        QVERIFY(f.prompt.entries.isEmpty());

        // Right after the lost card, a card that is not lost shows no label.
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"002"_s);
        QVERIFY(!lossShown(&w));
        QCOMPARE(text(&w, u"会员姓名编辑框"_s), u"李四"_s);
        QCOMPARE(text(&w, u"现有积分编辑框"_s), u"100"_s);

        // Not found: the message, every member box empty, the label hidden.
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"001"_s);
        QVERIFY(lossShown(&w));
        typeAndEnter(&w, u"会员卡号编辑框"_s, u"001'"_s);
        // The texts hold all that was said since the start of the test, so a single entry also
        // proves that the earlier lookups were silent. The quote is taken as part of the card
        // number and simply matches nobody.
        QCOMPARE(f.prompt.texts(), QStringList{u"此卡号没找到!"_s});
        QVERIFY(!lossShown(&w));
        for (const QString& box : kDetailBoxes)
            QVERIFY2(text(&w, box).isEmpty(), qPrintable(box));
        // The typed number stays, so the operator can correct it.
        QCOMPARE(text(&w, u"会员卡号编辑框"_s), u"001'"_s);
    }

    void fuzzySearchTakesAMember() {
        Fixture f;
        MemberQueryWindow w(f.home.session());
        show(&w);
        auto* popup = child<QFrame>(&w, u"选择外形框"_s);
        auto* results = child<QTreeView>(&w, u"会员超级列表框"_s);
        QVERIFY(popup->isHidden());

        // The quote is matched literally: only O'Neil, not ONeil.
        edit(&w, u"会员姓名编辑框"_s)->setText(u"O'N"_s);
        QTest::mouseClick(child<QPushButton>(&w, u"选择超级按钮1"_s), Qt::LeftButton);
        QVERIFY(!popup->isHidden());
        QCOMPARE(popupCards(&w), QStringList{u"003"_s});
        QCOMPARE(results->header()->sectionSize(0), 100);

        // The rectangle is valid once the list has laid out its row, which may take a few turns of
        // the event loop. Its centre is where the mouse events below have to land.
        QTRY_VERIFY(results->visualRect(results->model()->index(0, 1)).isValid());
        const QRect row = results->visualRect(results->model()->index(0, 1));
        // A double-click as the mouse makes it: a click, then the double-click.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row.center());
        // A single click selects and must leave the popup open; the double-click takes the member
        // and closes it.
        QVERIFY(!popup->isHidden());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(popup->isHidden());
        QCOMPARE(text(&w, u"会员卡号编辑框"_s), u"003"_s);
        QCOMPARE(text(&w, u"会员姓名编辑框"_s), u"O'Neil"_s);

        // Enter in the mobile box searches it; Enter on the list takes the current row.
        typeAndEnter(&w, u"手机号码编辑框"_s, u"13"_s);
        QCOMPARE(popupCards(&w), (QStringList{u"001"_s, u"002"_s}));
        // Enter takes the current row, so it is set first: row 1 is 002, 李四.
        results->setCurrentIndex(results->model()->index(1, 0));
        QTest::keyClick(results, Qt::Key_Return);
        QVERIFY(popup->isHidden());
        QCOMPARE(text(&w, u"会员姓名编辑框"_s), u"李四"_s);
        QVERIFY(!lossShown(&w));

        // "隐藏" hides the list and changes nothing.
        QTest::mouseClick(child<QPushButton>(&w, u"选择超级按钮4"_s), Qt::LeftButton);
        QVERIFY(!popup->isHidden());
        QTest::mouseClick(child<QPushButton>(&w, u"隐藏超级按钮"_s), Qt::LeftButton);
        QVERIFY(popup->isHidden());
        QCOMPARE(text(&w, u"会员卡号编辑框"_s), u"002"_s);
        QVERIFY(f.prompt.entries.isEmpty());
    }

    // The loss windows keep the buttons without action.
    void panelWithoutSearch() {
        Fixture f;
        members::MemberPanel panel(f.db());
        panel.setSearchEnabled(false);
        show(&panel);
        // The spy is attached before the first key, so a signal wrongly sent by Enter in the name
        // box would be counted too. The one entry expected below is that of the card box.
        QSignalSpy entered(&panel, &members::MemberPanel::cardEntered);
        typeAndEnter(&panel, u"会员姓名编辑框"_s, u"张"_s);
        QTest::mouseClick(child<QPushButton>(&panel, u"选择超级按钮1"_s), Qt::LeftButton);
        QVERIFY(child<QFrame>(&panel, u"选择外形框"_s)->isHidden());
        typeAndEnter(&panel, u"会员卡号编辑框"_s, u"x'1"_s);
        QCOMPARE(entered.size(), 1);
        // The panel passes on the text as typed, quote included, and leaves the lookup to whoever
        // receives the signal.
        QCOMPARE(entered.at(0).at(0).toString(), u"x'1"_s);
    }
};

// Checks the list of all members against its conditions, its selection buttons, the handover of
// mobile numbers and the resizing of the window. Conditions take effect when 查询 is clicked, so
// each step sets the boxes first, then queries, then reads the list and the count in the status
// bar.
class AllMembersTest : public QObject {
    Q_OBJECT
private slots:
    void conditionsAndCount() {
        Fixture f;
        // Gives 003 a category that contains 金卡 without being equal to it. This has to happen
        // before the window is built, as the window fills its list on opening.
        f.db().execute(u"update hy set klb='VIP金卡' where hykh='003'"_s);
        AllMembersWindow w(f.home.session());
        show(&w);
        auto* list = child<store::SettingsListView>(&w, u"超级列表框1"_s);
        auto* status = child<QStatusBar>(&w, u"状态条1"_s);
        auto query = [&w] {
            QTest::mouseClick(child<QPushButton>(&w, u"查询超级按钮"_s), Qt::LeftButton);
        };
        QCOMPARE(list->model()->rowCount(), 4);
        QCOMPARE(status->currentMessage(), u" 当前显示会员数：4"_s);
        const QComboBox* categories = child<QComboBox>(&w, u"组合框1"_s);
        QCOMPARE(categories->count(), 0); // no category in a new database

        // Both start dates count.
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(true);
        // The range ends exactly on the start dates of 001 and 002, so both are in it; 003 and 004
        // started on 2022-01-01 and fall outside.
        child<QDateEdit>(&w, u"日期框1"_s)->setDate(QDate(2020, 5, 6));
        child<QDateEdit>(&w, u"日期框2"_s)->setDate(QDate(2021, 6, 7));
        query();
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(status->currentMessage(), u" 当前显示会员数：2"_s);

        // And the points range, 100 to 100.
        child<QCheckBox>(&w, u"选择框2"_s)->setChecked(true);
        // The date range stays switched on, so both conditions must hold. Of the two members left,
        // 001 has 12.5 points and drops out, while 002 has exactly 100, which equals both bounds.
        edit(&w, u"编辑框1"_s)->setText(u"100"_s);
        edit(&w, u"编辑框2"_s)->setText(u"100"_s);
        query();
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->idAt(0), 2);

        // An empty bound is refused; the list stays as it was.
        edit(&w, u"编辑框2"_s)->clear();
        query();
        QCOMPARE(f.prompt.texts(), QStringList{u"请输入积分区间的最低积分和最高积分!"_s});
        QCOMPARE(list->model()->rowCount(), 1);

        // Only the category: "金卡" also finds "VIP金卡".
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(false);
        // With its box unchecked the points range no longer matters, so the bound emptied above
        // does not stop this query.
        child<QCheckBox>(&w, u"选择框2"_s)->setChecked(false);
        child<QCheckBox>(&w, u"选择框3"_s)->setChecked(true);
        // Typed in, as the box has no items to choose from. 001 has 金卡 itself and 003 has VIP金卡,
        // which makes two.
        child<QComboBox>(&w, u"组合框1"_s)->setEditText(u"金卡"_s);
        query();
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(status->currentMessage(), u" 当前显示会员数：2"_s);

        // Select all, then invert: nothing stays selected; invert again: all.
        child<QCheckBox>(&w, u"选择框3"_s)->setChecked(false);
        query();
        QCOMPARE(status->currentMessage(), u" 当前显示会员数：4"_s);
        // Rows count from 0, so row 1 is the member with id 2. Inverting leaves the other three
        // selected: 1, 3 and 4.
        list->view()->selectRow(1);
        QTest::mouseClick(child<QPushButton>(&w, u"反选超级按钮"_s), Qt::LeftButton);
        QCOMPARE(list->selectedIds(), (QList<qint64>{1, 3, 4}));
        QTest::mouseClick(child<QPushButton>(&w, u"全选超级按钮"_s), Qt::LeftButton);
        QCOMPARE(list->selectedCount(), 4);
    }

    void selectedMobilesGoToTheMessageWindow() {
        Fixture f;
        AllMembersWindow w(f.home.session());
        show(&w);
        auto* list = child<store::SettingsListView>(&w, u"超级列表框1"_s);
        auto hand = [&w] {
            QTest::mouseClick(child<QPushButton>(&w, u"提取手机号超级按钮"_s), Qt::LeftButton);
        };
        // Starts from an empty selection whatever the window selects on opening, so the first
        // click has to be refused.
        list->view()->clearSelection();
        hand();
        QVERIFY(f.prompt.lastText().startsWith(u"没有选中会员，不能进行发送操作。"_s));
        QTest::mouseClick(child<QPushButton>(&w, u"全选超级按钮"_s), Qt::LeftButton);
        hand();
        // The click returned while this window is open, so it is not modal and can be examined
        // directly.
        messaging::MessageWindow* messages = messageWindow();
        QVERIFY(messages != nullptr);
        // All four members are selected, but two of them have no mobile number and add no line.
        QCOMPARE(child<QPlainTextEdit>(messages, u"对方号码编辑框"_s)->toPlainText(),
                 u"139\n138"_s);
        messages->close();
    }

    void listFollowsTheWindowSize() {
        Fixture f;
        AllMembersWindow w(f.home.session());
        show(&w);
        QCOMPARE(w.size(), QSize(861, 512));
        auto* list = child<store::SettingsListView>(&w, u"超级列表框1"_s);
        const QSize before = list->size();
        w.resize(1000, 700);
        // The list takes up the whole growth of the window: 1000 - 861 = 139 in width and 700 -
        // 512 = 188 in height. The comparison is retried because the new layout may come with a
        // later event.
        QTRY_COMPARE(list->size(), before + QSize(139, 188));
    }
};

HYJF_TEST(MemberQueryTest)
HYJF_TEST(AllMembersTest)
#include "MemberQueryTest.moc"
