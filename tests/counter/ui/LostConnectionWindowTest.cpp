// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/GoodsWindow.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

// The server's connection breaks under the purchase window: the window does not guess. It
// reconnects, asks by the save's key and says the save was not made; the form stays with
// its key, and 确定 then saves it once.
class LostConnectionWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Clicks 确定 twice on one filled form: the first click meets a dead connection and must save
    // nothing, the second, with no retyping, must save. At 10 yuan a point the 20 yuan add 2
    // points to the stored 10, so a final 12 shows a single save, where a doubled one would give
    // 14.
    void purchaseAfterTheServerWentAway() {
        if (!TempHome::onServer())
            QSKIP("only a server's connection breaks");
        TempHome home;
        ScriptedPrompt prompt;
        RecordingPrinter printer;
        store::Database& db = home.db();
        // The category spans 0 to 99999 points, so the new total of 12 stays inside it and no
        // offer to change category joins the expected messages.
        QVERIFY(
            db.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,99999)"_s));
        QVERIFY(db.execute(u"insert into hy(hykh,klb,hyxm,jf,sjhm) values('A001','普通','张三',"
                           "10,'')"_s));

        counter::GoodsWindow w(counter::GoodsWindow::Kind::Purchase, home.session());
        w.show();
        auto* card = child<QLineEdit>(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        child<QLineEdit>(&w, u"本次消费金额编辑框"_s)->setText(u"20"_s);

        // The server ends the window's connection, as when it restarts.
        const qint64 pid = db.scalar(u"select pg_backend_pid()"_s)->toLongLong();
        {
            // A second connection ends the first, since a backend that terminates itself could not
            // return the result checked here.
            store::Database other;
            QVERIFY(other.openServer(home.server(), {}));
            // The timeout of 10000 ms makes the call wait until the process is gone; without it,
            // true only means the signal was sent, and the click below might still find the old
            // connection working.
            QVERIFY(other.scalar(u"select pg_terminate_backend(?, 10000)"_s, {pid})->toBool());
        }
        auto* ok = child<QPushButton>(&w, u"确定超级按钮"_s);
        prompt.answer(true);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(prompt.texts(),
                 QStringList({u"确定保存当前消费吗？"_s,
                              u"与数据库服务器的连接中断，这笔没有保存。请重新保存。"_s}));
        // The same Database object is open again by the time the click returns; the count below is
        // read through it.
        QVERIFY(db.isOpen() && !db.connectionLost());
        QCOMPARE(child<QLineEdit>(&w, u"本次消费金额编辑框"_s)->text(), u"20"_s);
        QCOMPARE(db.scalar(u"select count(*) from lsjl"_s)->toInt(), 0);

        prompt.clear();
        prompt.answer(true);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(prompt.texts(), QStringList({u"确定保存当前消费吗？"_s, u"增加积分成功!"_s}));
        QCOMPARE(db.scalar(u"select count(*) from lsjl"_s)->toInt(), 1);
        // One bcjl row after two attempts: the failed one left no second row behind.
        QCOMPARE(db.scalar(u"select count(*) from bcjl"_s)->toInt(), 1);
        QCOMPARE(db.scalar(u"select jf from hy where hykh='A001'"_s)->toDouble(), 12.0);
        QVERIFY(card->text().isEmpty());
    }

    // A card check after the connection broke reads through a new connection at once.
    void cardCheckAfterTheServerWentAway() {
        if (!TempHome::onServer())
            QSKIP("only a server's connection breaks");
        TempHome home;
        ScriptedPrompt prompt;
        store::Database& db = home.db();
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm,jf) values('A001','张三',10)"_s));
        counter::GoodsWindow w(counter::GoodsWindow::Kind::Purchase, home.session());
        w.show();
        // The id has to be read while the connection lives. After the termination the test sends
        // nothing through db itself, so the card check is what meets the break.
        const qint64 pid = db.scalar(u"select pg_backend_pid()"_s)->toLongLong();
        {
            store::Database other;
            QVERIFY(other.openServer(home.server(), {}));
            QVERIFY(other.scalar(u"select pg_terminate_backend(?, 10000)"_s, {pid})->toBool());
        }
        auto* card = child<QLineEdit>(&w, u"会员卡号编辑框"_s);
        card->setText(u"A001"_s);
        QTest::keyClick(card, Qt::Key_Return);
        // Unlike the broken save, the reconnect here passes without a message.
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(child<QLineEdit>(&w, u"会员姓名编辑框"_s)->text(), u"张三"_s);
        QVERIFY(db.isOpen() && !db.connectionLost());
    }
};

HYJF_TEST(LostConnectionWindowTest)
#include "LostConnectionWindowTest.moc"
