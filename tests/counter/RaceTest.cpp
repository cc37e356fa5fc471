// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using testing::TempHome;

// Two counters save at the same moment on the same ten members, each in its own process:
// purchases earn points, cash redemptions spend them, purchases paid by balance spend the
// member's stored value and count-card uses his uses, each often more than is left once
// the other counter has spent. Nothing may be numbered twice, spent twice or lost, and
// every save carries a key of its own.
class RaceTest : public QObject {
    Q_OBJECT

private slots:
    void twoCountersOnTheSameMembers() {
        // On the file the two counters meet at the write lock before every save: a counter
        // that waited for it once ran out its timeout while the other saved without a pause
        // ("database is locked"). The full-size race on the file runs when asked for
        // (HYJF_RACE_FILE=1); every run races a smaller number of saves on it.
        const bool fullSize = TempHome::onServer() || qEnvironmentVariableIsSet("HYJF_RACE_FILE");
        const int saves = qEnvironmentVariableIntValue("HYJF_RACE_SAVES") > 0
                              ? qEnvironmentVariableIntValue("HYJF_RACE_SAVES")
                              : (fullSize ? 5000 : 1000);
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"update klb set jfbl=10,lp=1,xj=1 where klb<>''"_s));
        QVERIFY(db.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0)"_s));
        for (int m = 0; m < 10; ++m)
            QVERIFY(db.execute(u"insert into hy(hykh,klb,hyxm,jf) values(?,'普通',?,0)"_s,
                               {u"M%1"_s.arg(m), u"会员%1"_s.arg(m)}));
        // Each member gets stored value and uses for a fifth of the tries on him, so that
        // both run out while the counters compete.
        wallet::StoredValueService wallet(db);
        wallet::CountCardService cards(db);
        wallet::PlanForm plan;
        plan.name = u"洗车卡"_s;
        plan.items = {{u"洗车"_s, QString::number(std::max(saves / 50, 1))}};
        plan.price = u"100"_s;
        const store::Fetched<qint64> planId = cards.savePlan(std::nullopt, plan);
        QVERIFY2(planId, qPrintable(planId.message()));
        const QDateTime setUp(QDate(2024, 3, 1), QTime(9, 0));
        for (int m = 0; m < 10; ++m) {
            const QString card = u"M%1"_s.arg(m);
            const auto paidIn = wallet.recharge({card,
                                                 QString::number(15 * std::max(saves / 100, 1)),
                                                 u"现金"_s,
                                                 {},
                                                 wallet::newSaveKey()},
                                                u"Admin"_s, setUp);
            QVERIFY2(paidIn, qPrintable(paidIn.message()));
            const auto sold =
                cards.sell(card, *planId, u"现金"_s, wallet::newSaveKey(), u"Admin"_s, setUp);
            QVERIFY2(sold, qPrintable(sold.message()));
        }
        const int historyBefore = db.scalar(u"select count(*) from lsjl"_s)->toInt();

        QList<QProcess*> counters;
        for (int c = 1; c <= 2; ++c) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(HYJF_RACE_WORKER),
                     {home.home().dir(), QString::number(c), QString::number(saves)});
            counters << p;
        }
        int saved = 0;
        int refused = 0;
        int uses = 0;
        for (QProcess* p : std::as_const(counters)) {
            QVERIFY(p->waitForFinished(600000));
            const QString said = QString::fromUtf8(p->readAll()).trimmed();
            QVERIFY2(p->exitCode() == 0, qPrintable(said));
            const QStringList words = said.split(u' ');
            QVERIFY2(words.size() == 6, qPrintable(said));
            saved += words.at(1).toInt();
            refused += words.at(3).toInt();
            uses += words.at(5).toInt();
        }
        QCOMPARE(saved + refused, 2 * saves);
        QVERIFY(refused > 0); // the counters did compete for the same points

        // One history row per save of points, each under its own document number.
        const int history = db.scalar(u"select count(*) from lsjl"_s)->toInt();
        QCOMPARE(history, historyBefore + saved - uses);
        QCOMPARE(db.scalar(u"select count(distinct dh) from lsjl"_s)->toInt(), history);
        // Every save under its own key, whose row names that save's document.
        QCOMPARE(db.scalar(u"select count(*) from bcjl"_s)->toInt(), saved - uses);
        QCOMPARE(db.scalar(u"select count(*) from bcjl k where not exists "
                           "(select 1 from lsjl l where l.dh=k.dh)"_s)
                     ->toInt(),
                 0);
        // Nobody spent what was not there, and every member's points are their history.
        QCOMPARE(db.scalar(u"select count(*) from hy where jf<0"_s)->toInt(), 0);
        QCOMPARE(db.scalar(u"select count(*) from hy h where abs(h.jf-(select "
                           "coalesce(sum(zjjf),0) from lsjl l where l.hykh=h.hykh))>0.001"_s)
                     ->toInt(),
                 0);
        // Every balance is its ledger, every payment belongs to a purchase, and each member's
        // balance ran out: less than one more payment is left.
        QCOMPARE(
            db.scalar(u"select count(*) from czye y where "
                      "y.bj<>(select coalesce(sum(bjbd),0) from czmx m where m.hyid=y.hyid) or "
                      "y.zs<>(select coalesce(sum(zsbd),0) from czmx m where m.hyid=y.hyid)"_s)
                ->toInt(),
            0);
        QCOMPARE(db.scalar(u"select count(*) from czmx m where m.lx='消费' and not exists "
                           "(select 1 from lsjl l where l.dh=m.dh)"_s)
                     ->toInt(),
                 0);
        QCOMPARE(db.scalar(u"select count(*) from czye where bj+zs>=1500"_s)->toInt(), 0);
        // Every use is one ledger row, the uses left are the card's less those, and every
        // card's uses ran out.
        QCOMPARE(db.scalar(u"select count(*) from jcmx where lx='消费'"_s)->toInt(), uses);
        QCOMPARE(db.scalar(u"select count(*) from jckmx d where d.sycs<>d.zcs-(select count(*) "
                           "from jcmx u where u.jckid=d.jckid and u.xm=d.xm and u.lx='消费')"_s)
                     ->toInt(),
                 0);
        QCOMPARE(db.scalar(u"select count(*) from jckmx where sycs>0"_s)->toInt(), 0);
    }
};

HYJF_TEST(RaceTest)
#include "RaceTest.moc"
