// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/GoodsWindow.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"
#include "wallet/StoredValue.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::GoodsWindow;

namespace {

// A001 (普通, 10 yuan a point) holds 100.00 yuan of stored value behind the payment
// password 8888, asked for every payment.
struct Fixture {
    TempHome home;
    ScriptedPrompt prompt;
    RecordingPrinter printer;

    Fixture() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm) values('A001','普通','张三',990,'')"_s);
        wallet::StoredValueService wallet(db());
        const QDateTime now = home.session().now();
        if (!wallet.recharge({u"A001"_s, u"100"_s, u"现金"_s, {}, u"r"_s}, u"Admin"_s, now) ||
            !wallet.setPassword(u"A001"_s, u"8888"_s, u"8888"_s))
            qFatal("fixture: no balance");
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    QString scalar(const QString& sql) { return db().scalar(sql)->toString(); }
};

void enter(QWidget* target = nullptr) {
    QTest::keyClick(target != nullptr ? target : QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The password dialog's next appearance: `typed`, then Enter (or Esc without text).
void answerPassword(const QString& typed) {
    onNextModal([typed](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), u"支付密码"_s);
        auto* box = child<QLineEdit>(dialog, u"支付密码编辑框"_s);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        if (typed.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

class BalanceWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The card panel shows the balance; paid by 储值 the cash box is off, Enter in the
    // amount saves after the payment password: Esc and a wrong one save nothing (the wrong
    // one counts), the right one pays. The return window gives it back to the balance by
    // the purchase's number.
    void payByBalance() {
        Fixture f;
        GoodsWindow w(GoodsWindow::Kind::Purchase, f.home.session());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClicks(QApplication::focusWidget(), u"A001"_s);
        enter();
        QCOMPARE(child<QLineEdit>(&w, u"储值余额编辑框"_s)->text(), u"100.00"_s);
        QCOMPARE(child<QLineEdit>(&w, u"计次卡编辑框"_s)->text(), u"无"_s);
        enter(); // no goods lines: on to the amount

        auto* payment = child<QComboBox>(&w, u"支付方式组合框"_s);
        QCOMPARE(payment->currentText(), u"现金"_s);
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), payment);
        QTest::keyClick(payment, Qt::Key_Down);
        QCOMPARE(payment->currentText(), u"储值"_s);
        QVERIFY(!child<QLineEdit>(&w, u"现金收款编辑框"_s)->isEnabled());

        auto* amount = child<QLineEdit>(&w, u"本次消费金额编辑框"_s);
        amount->setFocus();
        QTest::keyClicks(amount, u"30"_s);
        for (const QString& typed : {QString(), u"1234"_s}) {
            f.prompt.clear();
            f.prompt.answer(true);
            answerPassword(typed);
            enter(amount);
            QCOMPARE(f.scalar(u"select count(*) from czmx"_s), u"1"_s);
            QCOMPARE(f.scalar(u"select count(*) from lsjl"_s), u"0"_s);
        }
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"支付密码错误!"_s}));
        QCOMPARE(f.scalar(u"select mmcw from czye"_s), u"1"_s);

        f.prompt.clear();
        f.prompt.answer(true);
        answerPassword(u"8888"_s);
        enter(amount);
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"增加积分成功!"_s}));
        QCOMPARE(f.scalar(u"select bj||'/'||mmcw from czye"_s), u"7000/0"_s);
        QCOMPARE(f.scalar(u"select jf from hy"_s), u"993"_s);
        QCOMPARE(payment->currentText(), u"现金"_s); // the next customer starts with cash
        const QString document = f.scalar(u"select dh from czmx where lx='消费'"_s);

        GoodsWindow back(GoodsWindow::Kind::Return, f.home.session());
        back.show();
        QApplication::setActiveWindow(&back);
        QVERIFY(QTest::qWaitForWindowActive(&back));
        QTest::keyClicks(QApplication::focusWidget(), u"A001"_s);
        enter();
        QCOMPARE(child<QLineEdit>(&back, u"储值余额编辑框"_s)->text(), u"70.00"_s);
        auto* original = child<QLineEdit>(&back, u"原消费单号编辑框"_s);
        QVERIFY(!original->isEnabled());
        child<QComboBox>(&back, u"支付方式组合框"_s)->setCurrentIndex(1);
        QVERIFY(original->isEnabled());
        amount = child<QLineEdit>(&back, u"本次消费金额编辑框"_s);
        amount->setFocus();
        QTest::keyClicks(amount, u"30"_s);
        enter(); // on to the original document
        QCOMPARE(QApplication::focusWidget(), original);
        QTest::keyClicks(original, document);
        f.prompt.clear();
        f.prompt.answer(true);
        enter(); // no password for money coming back
        QCOMPARE(f.prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"减少积分成功!"_s}));
        QCOMPARE(f.scalar(u"select bj from czye"_s), u"10000"_s);
        QCOMPARE(f.scalar(u"select jf from hy"_s), u"990"_s);
    }
};

HYJF_TEST(BalanceWindowTest)
#include "BalanceWindowTest.moc"
