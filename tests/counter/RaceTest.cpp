// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using testing::TempHome;

// Two counters save at the same moment on the same ten members, each in its own process:
// purchases earn points, cash redemptions spend them, often more than is left once the
// other counter has spent. Nothing may be numbered twice, spent twice or lost, and every
// save carries a key of its own.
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
        for (QProcess* p : std::as_const(counters)) {
            QVERIFY(p->waitForFinished(600000));
            const QString said = QString::fromUtf8(p->readAll()).trimmed();
            QVERIFY2(p->exitCode() == 0, qPrintable(said));
            const QStringList words = said.split(u' ');
            QVERIFY2(words.size() == 4, qPrintable(said));
            saved += words.at(1).toInt();
            refused += words.at(3).toInt();
        }
        QCOMPARE(saved + refused, 2 * saves);
        QVERIFY(refused > 0); // the counters did compete for the same points

        // One history row per save, each under its own document number.
        QCOMPARE(db.scalar(u"select count(*) from lsjl"_s)->toInt(), saved);
        QCOMPARE(db.scalar(u"select count(distinct dh) from lsjl"_s)->toInt(), saved);
        // Every save under its own key, whose row names that save's document.
        QCOMPARE(db.scalar(u"select count(*) from bcjl"_s)->toInt(), saved);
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
    }
};

HYJF_TEST(RaceTest)
#include "RaceTest.moc"
