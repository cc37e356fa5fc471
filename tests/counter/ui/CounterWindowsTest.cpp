// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/GoodsWindow.h"
#include "counter/ui/RedemptionWindow.h"
#include "messaging/ui/PhoneFixture.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::GoodsWindow;

namespace {

// Categories 普通 (0 to 999 points, 10 yuan a point) and 银卡 (1000 up); member A001 in 普通
// with 990 points and no mobile number, V01 verbally lost; receipts on, two copies.
struct Fixture {
    TempHome home;
    ScriptedPrompt prompt;
    RecordingPrinter printer;

    Fixture() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,999),"
             "('银卡',10,1,1,1000,99999)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,ktgsbz) values('A001','普通','张三',990,'',0),"
             "('V01','普通','丁',5,'',1)"_s);
        exec(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values('V01','X','丁',0,'','')"_s);
        exec(u"update xpsz set mc='小店',dyj='POS-58',xpkd=58,fs=2,qy=1,xpw='谢谢'"_s);
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values('毛巾','条',10,100),('毛巾','盒',5,300),"
             "('茶杯','个',3,250),('旧杯','个',0,1)"_s);
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    QString scalar(const QString& sql) { return db().scalar(sql)->toString(); }
};

QLineEdit* box(QWidget* w, const QString& name) {
    return child<QLineEdit>(w, name);
}

// Key presses into the focused widget, Chinese characters too (as an input method sends
// them: text without a key code).
void type(const QString& text) {
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        if (c.unicode() < 128)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Enter, and what it sets off (a grid editor commits on the next turn of the event loop).
void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// A purchase window shown and active, with the card A001 taken from the keyboard and the
// focus in the first goods name cell.
struct OpenPurchase {
    GoodsWindow w;
    explicit OpenPurchase(const store::Session& session) : w(GoodsWindow::Kind::Purchase, session) {
        w.show();
        QApplication::setActiveWindow(&w);
        if (!QTest::qWaitForWindowActive(&w))
            qFatal("the purchase window did not become active");
        type(u"A001"_s);
        enter();
    }
    QLineEdit* box(const QString& name) { return child<QLineEdit>(&w, name); }
    QTableWidget* grid() { return child<QTableWidget>(&w, u"高级表格1"_s); }
};

} // namespace

class CounterWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // A whole purchase from the keyboard: card reader digits and Enter, two goods lines, the
    // amounts, the confirmation; then the level offer, the notice, two receipts, and the
    // window empty with the focus back in the card box.
    void purchaseByKeyboard() {
        Fixture f;
        GoodsWindow w(GoodsWindow::Kind::Purchase, f.home.session());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), u"购物或换货增加积分"_s);
        QCOMPARE(w.size(), QSize(696, 592));
        auto* ok = child<QPushButton>(&w, u"确定超级按钮"_s);
        QVERIFY(!ok->isEnabled());
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(true);

        QCOMPARE(QApplication::focusWidget(), box(&w, u"会员卡号编辑框"_s));
        type(u"A001"_s);
        enter();
        QVERIFY(ok->isEnabled());
        QCOMPARE(box(&w, u"会员姓名编辑框"_s)->text(), u"张三"_s);
        QCOMPARE(box(&w, u"历史消费次数编辑框"_s)->text(), u"0"_s);
        type(u"茶叶"_s);
        enter();
        type(u"45"_s);
        enter();
        type(u"糖"_s);
        enter();
        type(u"50"_s);
        enter();
        enter(); // empty name: on to the amount
        QCOMPARE(QApplication::focusWidget(), box(&w, u"本次消费金额编辑框"_s));
        QCOMPARE(box(&w, u"本次消费金额编辑框"_s)->text(), u"95.00"_s);
        QCOMPARE(box(&w, u"本次增加积分编辑框"_s)->text(), u"9.5"_s);
        QCOMPARE(box(&w, u"保存后的总积分编辑框"_s)->text(), u"999.5"_s);
        enter();
        type(u"90"_s);
        QCOMPARE(box(&w, u"找零编辑框"_s)->text(), u"-5.00"_s);
        f.prompt.answer(true); // save
        enter();

        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"增加积分成功!"_s,
                                                u"手机号不能为空!"_s}));
        QCOMPARE(f.scalar(u"select group_concat(sp||xfjer) from xfjl"_s), u"茶叶45.0,糖50.0"_s);
        QCOMPARE(f.scalar(u"select jf from hy where hykh='A001'"_s), u"999.5"_s);
        QCOMPARE(f.printer.pages().size(), 2);
        QCOMPARE(f.printer.jobs.first().lines.value(1).trimmed(), u"增加积分"_s);

        QVERIFY(!ok->isEnabled());
        QCOMPARE(QApplication::focusWidget(), box(&w, u"会员卡号编辑框"_s));
        for (const QString& name :
             {u"会员卡号编辑框"_s, u"会员姓名编辑框"_s, u"本次消费金额编辑框"_s,
              u"现金收款编辑框"_s, u"本次增加积分编辑框"_s})
            QVERIFY2(box(&w, name)->text().isEmpty(), qPrintable(name));

        // The next customer: the same card reaches 1000.5 and is offered the next category.
        f.prompt.clear();
        type(u"A001"_s);
        enter();
        QCOMPARE(box(&w, u"历史消费次数编辑框"_s)->text(), u"1"_s);
        QCOMPARE(box(&w, u"历史总积分编辑框"_s)->text(), u"9.5"_s);
        enter(); // no goods lines
        type(u"10"_s);
        f.prompt.answer(true); // save
        f.prompt.answer(true); // upgrade
        enter();
        enter();
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"增加积分成功!"_s,
                                                u"您的积分已达到升级值, 现在就升级会员卡吗 ?"_s,
                                                u"会员卡升级成功! 从 '普通' →升级至 '银卡'"_s,
                                                u"手机号不能为空!"_s}));
        QCOMPARE(f.scalar(u"select klb||jf from hy where hykh='A001'"_s), u"银卡1000.5"_s);
    }

    // A typed amount that differs from the goods lines is asked about, naming both sums:
    // Yes (what Enter answers) saves the lines' sum, No saves nothing and goes back to the
    // amount.
    void amountDifferingFromLines() {
        Fixture f;
        f.exec(u"update xpsz set fs=1"_s);
        OpenPurchase p(f.home.session());
        type(u"茶叶"_s);
        enter();
        type(u"10"_s);
        enter();
        type(u"糖"_s);
        enter();
        type(u"5"_s);
        enter();
        enter(); // on to the amount
        QCOMPARE(QApplication::focusWidget(), p.box(u"本次消费金额编辑框"_s));
        type(u"100"_s);
        enter();
        const QString question =
            u"商品金额合计 15.00 与本次消费金额 100.00 不一致, 按商品金额合计 15.00 保存吗 ?"_s;
        f.prompt.answer(true);  // save
        f.prompt.answer(false); // not the lines' sum
        enter();
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, question}));
        QCOMPARE(f.scalar(u"select count(*) from lsjl"_s), u"0"_s);
        QCOMPARE(QApplication::focusWidget(), p.box(u"本次消费金额编辑框"_s));

        f.prompt.clear();
        enter(); // on to the cash
        f.prompt.answer(true);
        f.prompt.answer(true);
        enter();
        QCOMPARE(f.prompt.texts(),
                 QStringList({u"确定保存当前消费吗？"_s, question, u"增加积分成功!"_s}));
        QCOMPARE(f.scalar(u"select zjjf from lsjl"_s), u"1.5"_s);
        QCOMPARE(f.printer.jobs.size(), 1);
        const QStringList& lines = f.printer.jobs.first().lines;
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith(u"本次小计："_s) && l.endsWith(u" 15.00"_s);
        }));
    }

    // Enter in the amount box with an amount the save refuses says why, as 确定 does, and
    // stays there; what was typed stays visible.
    void enterOnARefusedAmount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative") << u"-5"_s << u"本次消费金额不能小于零!"_s;
        QTest::newRow("letters") << u"abc"_s << u"本次消费金额必须是数字!"_s;
    }
    void enterOnARefusedAmount() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Fixture f;
        OpenPurchase p(f.home.session());
        enter(); // no goods lines: on to the amount
        QLineEdit* amount = p.box(u"本次消费金额编辑框"_s);
        QCOMPARE(QApplication::focusWidget(), amount);
        QTest::keyClicks(amount, typed);
        QCOMPARE(amount->text(), typed);
        enter();
        QCOMPARE(f.prompt.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), amount);
        QCOMPARE(amount->selectedText(), typed);

        f.prompt.clear();
        f.prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&p.w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, message}));
        QCOMPARE(f.scalar(u"select count(*) from lsjl"_s), u"0"_s);
    }

    // Clearing the only goods line takes its sum out of the amount box; an amount typed
    // without lines stays when a line is touched.
    void clearingTheLastLine() {
        Fixture f;
        OpenPurchase p(f.home.session());
        QTableWidget* grid = p.grid();
        QLineEdit* amount = p.box(u"本次消费金额编辑框"_s);
        type(u"茶叶"_s);
        enter();
        type(u"10"_s);
        enter();
        QCOMPARE(amount->text(), u"10.00"_s);
        grid->item(0, counter::GoodsGrid::kAmount)->setText(QString());
        QCOMPARE(amount->text(), QString());
        QCOMPARE(p.box(u"本次增加积分编辑框"_s)->text(), u"0"_s);

        amount->setText(u"30"_s);
        grid->item(1, 1)->setText(u"糖"_s);
        QCOMPARE(amount->text(), u"30"_s);
    }

    // The name drop-down lists the recorded names a page at a time and fetches the next
    // page as it is scrolled to its end, until every name is listed.
    void goodsNamesPageOnScroll() {
        Fixture f;
        f.exec(u"with recursive n(i) as (select 1 union all select i+1 from n where i<1200) "
               "insert into xfjl(sp) select printf('商品%04d',i) from n"_s);
        OpenPurchase p(f.home.session());
        auto* names = qobject_cast<QComboBox*>(QApplication::focusWidget());
        QVERIFY(names != nullptr);
        names->showPopup();
        QCOMPARE(names->count(), 500);
        QScrollBar* bar = names->view()->verticalScrollBar();
        const auto scrollToEnd = [bar] {
            QApplication::processEvents(); // the list lays out what it was given
            bar->setValue(bar->maximum());
        };
        scrollToEnd();
        QCOMPARE(names->count(), 1000);
        scrollToEnd();
        QCOMPARE(names->count(), 1200);
        scrollToEnd();
        QCOMPARE(names->count(), 1200);
        QCOMPARE(names->itemText(999), u"商品1000"_s);
        QCOMPARE(names->itemText(1199), u"商品1200"_s);
        QCOMPARE(names->currentText(), QString());
        names->hidePopup();
    }

    // The numbering column stays in sight while a name is typed, and after the save.
    void numberingStaysInSight() {
        Fixture f;
        OpenPurchase p(f.home.session());
        QTableWidget* grid = p.grid();
        const auto numberingShown = [grid] {
            return grid->columnViewportPosition(0) == 0 &&
                   grid->horizontalScrollBar()->value() == 0;
        };
        QVERIFY(numberingShown());
        type(u"很长很长的商品名称很长很长的商品名称"_s);
        QVERIFY(numberingShown());
        enter();
        type(u"12"_s);
        enter();
        QVERIFY(numberingShown());
        enter();
        enter();
        f.prompt.answer(true);
        enter();
        QCOMPARE(f.prompt.texts().value(1), u"增加积分成功!"_s);
        QVERIFY(numberingShown());
    }

    // The receipt gives the time of the saved rows, however long the success message stays
    // open; the print job is named by the kind and the document number.
    void receiptTimeIsTheSavedTime() {
        Fixture f;
        store::Session session = f.home.session();
        QDateTime clock(QDate::currentDate(), QTime(9, 0, 0));
        session.clock = [&clock] {
            clock = clock.addSecs(5);
            return clock;
        };
        OpenPurchase p(session);
        enter();
        type(u"20"_s);
        enter();
        f.prompt.answer(true);
        enter();
        const QString sj = f.scalar(u"select sj from lsjl"_s);
        QVERIFY(!sj.isEmpty());
        const QStringList& lines = f.printer.jobs.first().lines;
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&sj](const QString& l) {
                                 return l.startsWith(u"时间："_s) && l.endsWith(sj);
                             }),
                 qPrintable(lines.join(u'\n')));
        QCOMPARE(f.printer.jobs.first().title, u"增加积分 "_s + f.scalar(u"select dh from lsjl"_s));
    }

    // "发送短信通知" is remembered per computer for each window; a setting that cannot be
    // written is said.
    void noticeTickRemembered() {
        Fixture f;
        {
            GoodsWindow w(GoodsWindow::Kind::Purchase, f.home.session());
            QVERIFY(!child<QCheckBox>(&w, u"选择框1"_s)->isChecked());
            child<QCheckBox>(&w, u"选择框1"_s)->click();
        }
        {
            GoodsWindow w(GoodsWindow::Kind::Purchase, f.home.session());
            QVERIFY(child<QCheckBox>(&w, u"选择框1"_s)->isChecked());
            GoodsWindow back(GoodsWindow::Kind::Return, f.home.session());
            QVERIFY(!child<QCheckBox>(&back, u"选择框1"_s)->isChecked());
            counter::RedemptionWindow redeem(f.home.session());
            QVERIFY(!child<QCheckBox>(&redeem, u"选择框1"_s)->isChecked());
        }
        QVERIFY(f.prompt.texts().isEmpty());

        // A Config.ini that cannot be replaced (a folder stands in its place).
        const QString config = f.home.home().configPath();
        QFile::remove(config);
        QVERIFY(QDir().mkpath(config + u"/x"_s));
        counter::RedemptionWindow w(f.home.session());
        child<QCheckBox>(&w, u"选择框1"_s)->click();
        QCOMPARE(f.prompt.texts(), QStringList{u"保存短信通知设置失败!"_s});
    }

    // With "发送短信通知" ticked and the message window connected, the purchase notice goes to
    // the member's mobile as it stands.
    void purchaseNoticeReachesThePhone() {
        Fixture f;
        f.exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,ktgsbz) values('B002','普通','李四',0,"
               "'13800000009',0)"_s);
        ConnectedPhone phone(f.home.session());
        GoodsWindow w(GoodsWindow::Kind::Purchase, f.home.session());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(true);
        box(&w, u"会员卡号编辑框"_s)->setFocus();
        type(u"B002"_s);
        enter();
        enter(); // no goods lines: on to the amount
        type(u"25.5"_s);
        enter();
        type(u"30"_s);
        f.prompt.answer(true); // save
        enter();

        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"增加积分成功!"_s}));
        QTRY_COMPARE(phone.phone.messages().size(), 1);
        QCOMPARE(phone.phone.messages().first().mobile, u"13800000009"_s);
        QCOMPARE(phone.phone.messages().first().text,
                 u"【小店】您的VIP卡号B002本次消费增加积分2.55，总积分2.55。"_s);
    }

    // Refused cards: a verbally lost (and replaced) card asks the verbal question only, an
    // unknown card says so; neither leaves 确定 enabled.
    void refusedCards() {
        Fixture f;
        GoodsWindow w(GoodsWindow::Kind::Return, f.home.session());
        w.show();
        auto* card = box(&w, u"会员卡号编辑框"_s);
        auto* ok = child<QPushButton>(&w, u"确定超级按钮"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(ok->isEnabled());

        card->setText(u"V01"_s);
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(!ok->isEnabled());
        QCOMPARE(f.prompt.texts(),
                 QStringList{u"此卡已经口头挂失, 不能使用, 需要打开挂失记录吗 ?"_s});
        QVERIFY(box(&w, u"会员姓名编辑框"_s)->text().isEmpty());

        f.prompt.clear();
        card->setText(u"NOPE"_s);
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(f.prompt.texts(), QStringList{u"此卡号没找到!"_s});
        QVERIFY(!ok->isEnabled());
    }

    // A return takes the points back, is offered the lower category and prints its receipt.
    void returnWindow() {
        Fixture f;
        f.exec(u"update hy set klb='银卡',jf=1005 where hykh='A001'"_s);
        GoodsWindow w(GoodsWindow::Kind::Return, f.home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"退货或换货减积分"_s);
        auto* card = box(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        box(&w, u"本次消费金额编辑框"_s)->setText(u"95"_s);
        QCOMPARE(box(&w, u"本次减少积分编辑框"_s)->text(), u"9.5"_s);
        QCOMPARE(box(&w, u"保存后的总积分编辑框"_s)->text(), u"995.5"_s);
        f.prompt.answer(true);
        f.prompt.answer(false); // keep the category
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"减少积分成功!"_s,
                                                u"您的积分已达到降级值, 现在就降级会员卡吗 ?"_s}));
        QCOMPARE(f.scalar(u"select klb||jf from hy where hykh='A001'"_s), u"银卡995.5"_s);
        QCOMPARE(f.scalar(u"select zjjf||zjyy from lsjl"_s), u"-9.5退货减积分"_s);
        QCOMPARE(f.printer.jobs.first().lines.value(1).trimmed(), u"退货减积分"_s);
    }

    // Gifts chosen in the picker (searched, taken with Enter), a quantity typed, a line
    // cleared by right click; the totals follow and the save lowers the stock.
    void giftRedemption() {
        Fixture f;
        f.exec(u"update hy set jf=500,sjhm='13800000000' where hykh='A001'"_s);
        counter::RedemptionWindow w(f.home.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"积分兑换"_s);
        QCOMPARE(w.size(), QSize(663, 592));
        auto* grid = child<QTableWidget>(&w, u"高级表格1"_s);
        QVERIFY(!grid->isEnabled());
        auto* card = box(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(grid->isEnabled());
        QVERIFY(!box(&w, u"本次兑换现金编辑框"_s)->isEnabled());

        QStringList listed;
        const auto pick = [&listed](const QString& search, int index) {
            onNextModal([&listed, search, index](QWidget* picker) {
                QCOMPARE(picker->windowTitle(), u"选择礼品"_s);
                QCOMPARE(picker->size(), QSize(491, 387));
                child<QLineEdit>(picker, u"编辑框1"_s)->setText(search);
                auto* list = child<QTreeWidget>(picker, u"超级列表框1"_s);
                listed.clear();
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    listed << list->topLevelItem(i)->text(0) + list->topLevelItem(i)->text(1);
                list->setCurrentItem(list->topLevelItem(index));
                QTest::keyClick(list, Qt::Key_Return);
            });
        };
        pick(QString(), 0);
        w.pickGift(0);
        QCOMPARE(listed, QStringList({u"毛巾条"_s, u"毛巾盒"_s, u"茶杯个"_s}));
        grid->item(0, counter::RedemptionWindow::kQuantity)->setText(u"2"_s);
        pick(u"毛"_s, 1);
        w.pickGift(1);
        QCOMPARE(listed, QStringList({u"毛巾条"_s, u"毛巾盒"_s}));
        pick(u"杯"_s, 0);
        w.pickGift(2);
        QCOMPARE(box(&w, u"本次兑换积分编辑框"_s)->text(), u"750"_s);
        QCOMPARE(box(&w, u"保存后的总积分编辑框"_s)->text(), u"-250"_s);

        f.prompt.answer(true);
        emit grid->customContextMenuRequested(grid->visualItemRect(grid->item(1, 1)).center());
        QCOMPARE(f.prompt.lastText(), u"要清除该行礼品吗 ?"_s);
        QCOMPARE(grid->item(1, 1)->text(), QString());
        QCOMPARE(box(&w, u"本次兑换积分编辑框"_s)->text(), u"450"_s);
        QCOMPARE(box(&w, u"保存后的总积分编辑框"_s)->text(), u"50"_s);

        f.prompt.clear();
        child<QCheckBox>(&w, u"选择框1"_s)->setChecked(true);
        f.prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.texts(),
                 QStringList({u"确定保存兑换信息吗？"_s, u"兑换积分成功!"_s, u"请连接短信猫!"_s}));
        QCOMPARE(f.scalar(u"select group_concat(lpmc||dw||sl) from lp"_s),
                 u"毛巾条8.0,毛巾盒5.0,茶杯个2.0,旧杯个0.0"_s);
        QCOMPARE(f.scalar(u"select jf from hy where hykh='A001'"_s).toDouble(), 50.0);
        QCOMPARE(f.printer.jobs.first().lines.value(1).trimmed(), u"兑换积分"_s);
        QVERIFY(!grid->isEnabled());
        QVERIFY(card->text().isEmpty());
    }

    // The preview counts the gift lines as the save does: a quantity the save refuses shows
    // no line total and no points to redeem.
    void giftPreviewAgreesWithSave() {
        Fixture f;
        counter::RedemptionWindow w(f.home.session());
        w.show();
        auto* card = box(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        onNextModal([](QWidget* picker) {
            auto* list = child<QTreeWidget>(picker, u"超级列表框1"_s);
            list->setCurrentItem(list->topLevelItem(0));
            QTest::keyClick(list, Qt::Key_Return);
        });
        w.pickGift(0);
        auto* grid = child<QTableWidget>(&w, u"高级表格1"_s);
        auto* points = box(&w, u"本次兑换积分编辑框"_s);
        auto* total = box(&w, u"保存后的总积分编辑框"_s);
        QCOMPARE(points->text(), u"100"_s);

        using W = counter::RedemptionWindow;
        for (const QString& quantity : {u"0"_s, u"1.5"_s, u"-1"_s, u""_s}) {
            grid->item(0, W::kQuantity)->setText(quantity);
            QVERIFY2(grid->item(0, W::kLineTotal)->text().isEmpty(), qPrintable(quantity));
            QVERIFY2(points->text().isEmpty(), qPrintable(quantity));
            QVERIFY2(total->text().isEmpty(), qPrintable(quantity));
        }
        grid->item(0, W::kQuantity)->setText(u"0"_s);
        f.prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.texts(),
                 QStringList({u"确定保存兑换信息吗？"_s, u"兑换数量必须是大于零的整数!"_s}));

        grid->item(0, W::kQuantity)->setText(u"3"_s);
        QCOMPARE(grid->item(0, W::kLineTotal)->text(), u"300"_s);
        QCOMPARE(total->text(), u"690"_s);
        // A quantity without a gift is refused by the save: no points either.
        grid->item(1, W::kQuantity)->setText(u"2"_s);
        QVERIFY(points->text().isEmpty());
    }

    // The category's rights are said when the card is taken and when the kind switches.
    void redemptionRights() {
        Fixture f;
        f.exec(u"insert into klb(klb,jfbl,lp,xj) values('现金卡',10,0,1)"_s);
        f.exec(u"update hy set klb='现金卡' where hykh='A001'"_s);
        counter::RedemptionWindow w(f.home.session());
        w.show();
        auto* card = box(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(f.prompt.texts(), QStringList{u"对不起 ! 此卡不允许兑换礼品 !"_s});
        QVERIFY(!child<QTableWidget>(&w, u"高级表格1"_s)->isEnabled());

        f.prompt.clear();
        child<QRadioButton>(&w, u"兑换现金单选框"_s)->click();
        QVERIFY(f.prompt.texts().isEmpty());
        auto* points = box(&w, u"本次兑换积分编辑框"_s);
        QVERIFY(points->isEnabled());
        points->setText(u"90.5"_s);
        QCOMPARE(box(&w, u"保存后的总积分编辑框"_s)->text(), u"899.5"_s);
        box(&w, u"本次兑换现金编辑框"_s)->setText(u"9"_s);
        f.prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存兑换信息吗？"_s, u"兑换积分成功!"_s}));
        QCOMPARE(f.scalar(u"select fxj||'/'||zjjf from lsjl"_s), u"9.0/-90.5"_s);
    }
};

HYJF_TEST(CounterWindowsTest)
#include "CounterWindowsTest.moc"
