// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/MemberWindow.h"
#include "members/ui/MemberEditor.h"
#include "store/Database.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Three members (two named 张…, each with a history row) and a card category.
struct Fixture {
    // Members are destroyed in reverse order of declaration, so home outlives prompt.
    TempHome home;
    ScriptedPrompt prompt;

    // The history rows are selected from hy, so the members have to be inserted first. One row per
    // member gives the three lsjl rows that deleteThreeAsksOnce() counts at its end.
    Fixture() {
        db().execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通卡',1,1,1,0,1000)"_s);
        // Member 003 has an empty mobile number, which is what makes the conversion of all members
        // skip exactly one. Its name has 张 in second place, so a search that finds it matches
        // inside the name and not just at the start.
        db().execute(u"insert into hy(hykh,hyxm,sjhm) values('001','张三','13800000001'),"
                     "('002','李四','13800000002'),('003','小张','')"_s);
        db().execute(u"insert into lsjl(dh,hykh,zjjf,zjyy,sj) select '0000000001',hykh,5,"
                     "'购物消费','2024-01-01 00:00:00' from hy"_s);
    }
    store::Database& db() { return home.db(); }
    int members() { return db().scalar(u"select count(*) from hy"_s)->toInt(); }
    // Sorted by id and not by card number, so a member keeps its place in the result after its
    // card number has changed.
    QStringList cards() {
        QStringList out;
        db().forEach(u"select hykh from hy order by id"_s, {},
                     [&out](const store::Row& r) { out << r.at(0).toString(); });
        return out;
    }
};

store::SettingsListView* list(QWidget* w) {
    return child<store::SettingsListView>(w, u"超级列表框1"_s);
}

// A separator becomes "-", so a comparison checks the grouping of the entries as well as their
// order. Submenus contribute their title alone; their entries need a second call.
QStringList menuTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? u"-"_s : a->text());
    return out;
}

// Searches depth first and compares an entry's own text before entering its submenu, so 当前选择 is
// found inside 手机号转会员卡号. The result is null if no entry has the text, and the callers here use it
// without a check.
QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu() != nullptr)
            if (QAction* inner = menuAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Sends one key event per character with the character as its text, because Chinese characters
// have no Qt key code. The events pass through the widget's input handling, which setText() would
// bypass. A character outside the basic plane would arrive as two halves.
void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The click is handled before this returns. If it opens a modal dialog, the call comes back after
// that dialog has closed, so answers and onNextModal() handlers must be set up beforehand.
void click(QWidget* window, const QString& button) {
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

} // namespace

// Each test builds its own Fixture and then the window on its session. That order matters: the
// window is destroyed first, while the database is still there.
class MemberWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithAllMembersAndMenu() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        QCOMPARE(w.windowTitle(), u"新增/修改会员信息"_s);
        QCOMPARE(w.size(), QSize(861, 512));
        auto* field = child<QComboBox>(&w, u"组合框1"_s);
        QCOMPARE(field->currentText(), u"会员卡号"_s);
        QCOMPARE(field->count(), 7);
        QCOMPARE(list(&w)->model()->rowCount(), 3);
        QCOMPARE(child<QStatusBar>(&w, u"状态条1"_s)->currentMessage(), u" 当前显示会员数：3"_s);
        QCOMPARE(menuTexts(w.popupMenu()),
                 (QStringList{u"全选"_s, u"反选"_s, u"提取手机号/发送短信"_s, u"-"_s,
                              u"选择显示列"_s, u"保存列属性"_s, u"-"_s, u"手机号转会员卡号"_s,
                              u"-"_s, u"校正现有积分"_s}));
        // menuTexts() does not descend, so the submenu is read through the menu of its action.
        QCOMPARE(menuTexts(menuAction(w.popupMenu(), u"手机号转会员卡号"_s)->menu()),
                 (QStringList{u"当前选择"_s, u"全部会员"_s}));
    }

    // Every change of the text or the field reloads the list; clearing shows all again.
    void quickSearchReloadsLive() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        auto* field = child<QComboBox>(&w, u"组合框1"_s);
        auto* text = child<QLineEdit>(&w, u"编辑框1"_s);
        typeText(text, u"张"_s);
        QCOMPARE(list(&w)->model()->rowCount(), 0); // no card number contains 张
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the next line emits it by hand.
        field->setCurrentIndex(1);
        emit field->activated(1);
        // 张三 and 小张 match, 李四 does not.
        QCOMPARE(list(&w)->model()->rowCount(), 2);
        text->clear();
        QCOMPARE(list(&w)->model()->rowCount(), 3);
    }

    // A new window has no selection, so each of the three commands ends in its own message, and
    // the texts are compared in the order of the calls.
    void editAndDeleteNeedASelection() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        click(&w, u"修改超级按钮"_s);
        click(&w, u"删除超级按钮"_s);
        menuAction(w.popupMenu(), u"当前选择"_s)->trigger();
        QCOMPARE(f.prompt.texts(),
                 (QStringList{u"没有选择记录!"_s,
                              u"没有选中记录，不能进行删除操作。\r\n\r\n提示：Ctrl+左击可多选；"
                              "Shift+光标键可连续多选。"_s,
                              u"没有选中记录，不能进行转换操作。\r\n\r\n提示：Ctrl+左击可多选；"
                              "Shift+光标键可连续多选。"_s}));
        QCOMPARE(f.members(), 3);
    }

    // One question with the count; the members go, their history stays.
    void deleteThreeAsksOnce() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        menuAction(w.popupMenu(), u"全选"_s)->trigger();
        // The answer is queued before the click because the question is asked while the click is
        // being handled.
        f.prompt.answer(true);
        click(&w, u"删除超级按钮"_s);
        QCOMPARE(f.prompt.texts(), QStringList{u"当前选中记录数：3\r\n\r\n确实要删除选中的会员吗 ? "
                                               "此项操作不可恢复!"_s});
        QCOMPARE(f.members(), 0);
        QCOMPARE(list(&w)->model()->rowCount(), 0);
        QCOMPARE(f.db().scalar(u"select count(*) from lsjl"_s)->toInt(), 3);
    }

    void cancelledConversionChangesNothing() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        // Selecting all and then inverting leaves nothing selected, which checks both entries at
        // once.
        menuAction(w.popupMenu(), u"全选"_s)->trigger();
        menuAction(w.popupMenu(), u"反选"_s)->trigger();
        QCOMPARE(list(&w)->selectedCount(), 0);
        // The ids follow the insertion order of the fixture, so 1 and 2 are cards 001 and 002.
        list(&w)->selectIds({1, 2});
        f.prompt.answer(false);
        menuAction(w.popupMenu(), u"当前选择"_s)->trigger();
        f.prompt.answer(false);
        menuAction(w.popupMenu(), u"全部会员"_s)->trigger();
        QCOMPARE(f.prompt.texts(),
                 (QStringList{u"当前选中会员数：2\r\n确定将这些会员手机号码转为会员卡号吗 ?"_s,
                              u"确定将全部会员手机号码转为会员卡号吗？"_s}));
        QCOMPARE(f.cards(), (QStringList{u"001"_s, u"002"_s, u"003"_s}));

        // Drops the two questions recorded above before the run that is confirmed.
        f.prompt.clear();
        f.prompt.answer(true);
        menuAction(w.popupMenu(), u"全部会员"_s)->trigger();
        // The question comes before this report, hence lastText(). 001 and 002 have mobile numbers
        // and are converted; 003 has none and keeps its card.
        QCOMPARE(f.prompt.lastText(),
                 u"全部转换完成!\r\n已转换 2 个会员，跳过 1 个（手机号为空、重复或已作废）。"_s);
        QCOMPARE(f.cards(), (QStringList{u"13800000001"_s, u"13800000002"_s, u"003"_s}));
    }

    // The editor in mode 新增: mobile number as card number, birthday not managed, the
    // referrer looked up with Enter; the form is cleared for the next member.
    void addMemberThroughEditor() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        // The handler is registered first and runs while the dialog is open, that is, inside the
        // click on 新增超级按钮 further down.
        onNextModal([&f](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), u"会员信息"_s);
            QCOMPARE(dialog->size(), QSize(572, 467));
            auto* card = child<QLineEdit>(dialog, u"会员卡号编辑框"_s);
            auto* mobile = child<QLineEdit>(dialog, u"手机号码编辑框"_s);
            child<QCheckBox>(dialog, u"选择框1"_s)->setChecked(true);
            // The letter is refused, and with 选择框1 checked the card number follows each accepted
            // digit.
            typeText(mobile, u"139a"_s);
            QCOMPARE(card->text(), u"139"_s);
            // 139 plus these 11 digits would make 14. The first eight zeros fill the field to 11,
            // and the last three digits are dropped.
            typeText(mobile, u"00000000099"_s); // at most 11 digits
            QCOMPARE(mobile->text(), u"13900000000"_s);
            QCOMPARE(card->text(), u"13900000000"_s);

            QVERIFY(child<QRadioButton>(dialog, u"不管理单选框"_s)->isChecked());
            QVERIFY(!child<QDateEdit>(dialog, u"会员生日日期框"_s)->isEnabled());
            child<QRadioButton>(dialog, u"公历单选框"_s)->setChecked(true);
            QVERIFY(child<QDateEdit>(dialog, u"会员生日日期框"_s)->isEnabled());
            child<QRadioButton>(dialog, u"不管理单选框"_s)->setChecked(true);
            QVERIFY(!child<QDateEdit>(dialog, u"会员生日日期框"_s)->isEnabled());

            auto* referrer = child<QLineEdit>(dialog, u"推荐人卡号编辑框"_s);
            // Card 009 does not exist and produces the first expected message; 002 then fills in
            // the name without one.
            typeText(referrer, u"009"_s);
            QTest::keyClick(referrer, Qt::Key_Return);
            referrer->setText(u"002"_s);
            QTest::keyClick(referrer, Qt::Key_Return);
            QCOMPARE(child<QLineEdit>(dialog, u"推荐人姓名编辑框"_s)->text(), u"李四"_s);

            QTest::mouseClick(child<QPushButton>(dialog, u"保存超级按钮"_s), Qt::LeftButton);
            QCOMPARE(f.prompt.texts(),
                     (QStringList{u"推荐人卡号【009】没找到! 请重新输入"_s, u"增加会员成功!"_s}));
            QVERIFY(card->text().isEmpty());
            // After adding, the dialog stays open for the next member, so the test has to end it
            // or the click would not return.
            static_cast<QDialog*>(dialog)->reject();
        });
        click(&w, u"新增超级按钮"_s);
        const auto rows = f.db().query(
            u"select hykh,sjhm,srlx,sr,tjrkh,tjrxm,jf from hy where hykh='13900000000'"_s);
        // The size is checked before first() is used below.
        QVERIFY(rows && rows->size() == 1);
        const store::Row& r = rows->first();
        // With 不管理 chosen, srlx holds 无 and the birthday is stored as null, not as some default
        // date.
        QCOMPARE(r.at(2).toString(), u"无"_s);
        QVERIFY(r.at(3).isNull());
        QCOMPARE(r.at(5).toString(), u"李四"_s);
        QCOMPARE(list(&w)->model()->rowCount(), 4);
    }

    // The editor in mode 修改 shows the member, refuses another member's card and closes
    // after a save.
    void editMemberThroughEditor() {
        Fixture f;
        members::MemberWindow w(f.home.session());
        list(&w)->selectIds({2});
        onNextModal([&f](QWidget* dialog) {
            auto* card = child<QLineEdit>(dialog, u"会员卡号编辑框"_s);
            QCOMPARE(card->text(), u"002"_s);
            QCOMPARE(child<QLineEdit>(dialog, u"会员姓名编辑框"_s)->text(), u"李四"_s);
            auto* save = child<QPushButton>(dialog, u"保存超级按钮"_s);
            // Card 001 belongs to another member, so this save is refused and the dialog stays
            // open with the input.
            card->setText(u"001"_s);
            QTest::mouseClick(save, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            // X2 is free. This save closes the dialog by itself, so no reject() is needed here.
            card->setText(u"X2"_s);
            QTest::mouseClick(save, Qt::LeftButton);
        });
        click(&w, u"修改超级按钮"_s);
        QCOMPARE(f.prompt.texts(),
                 (QStringList{u"会员卡号重复,已经存在'001',请重新输入!"_s, u"修改会员成功!"_s}));
        QCOMPARE(f.cards(), (QStringList{u"001"_s, u"X2"_s, u"003"_s}));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included at the end,
// after the class.
HYJF_TEST(MemberWindowTest)

#include "MemberWindowTest.moc"
