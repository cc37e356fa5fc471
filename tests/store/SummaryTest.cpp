// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Summary.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs a query for one value and gives it as text. A failed query gives the database's error in
// angle brackets, so the comparison fails and shows the reason.
QString text(store::Database& db, const QString& sql) {
    const store::Fetched<QVariant> v = db.scalar(sql);
    return v ? v->toString() : u"<"_s + db.lastError() + u">"_s;
}

// One entry per month: the month, the number of different cards with a row in it, then how many of
// those had a row in an earlier month. In "2024-02 2/1", cards A and B were active and only A had
// been seen before. The inner select sorts first so that the joined text has a stable order.
const QString kMonths =
    u"select group_concat(yf||' '||hd||'/'||hthd, ', ') from (select * from yhd order by yf)"_s;
// One entry per card: number, members holding it, last activity, and purchases less returns in
// hundredths. The entry for the empty card with two members reads " 2  0", as its number and its
// last activity are both empty.
const QString kCards = u"select group_concat(hykh||' '||rs||' '||zhsj||' '||xfje, ', ') "
                       "from (select * from hyhd order by hykh)"_s;

} // namespace

// Checks the summary tables that database triggers keep in step with the member, history, goods
// and stored-value rows. The tests write to the detail tables, read the summaries with plain SQL,
// and then call summaryMismatches, which recounts from the details and must find no difference.
// The bulk routines work inside a transaction, either moving cards or pausing the triggers and
// rebuilding afterwards. The on/off state is itself a row in hzkg, so a rollback restores it along
// with the data.
class SummaryTest : public QObject {
    Q_OBJECT
private slots:
    // Each step is a write as the saves make them, on top of the steps before it; after it
    // the summaries read as given and equal a recount.
    void triggersKeepEveryCount() {
        struct Step {
            const char* name;
            // The split is plain text, so a literal inside a statement must not contain a
            // semicolon followed by a space.
            QString sql; // statements separated by "; "
            // Has to yield a single value, which is why several tables are joined into one string.
            QString query;
            // Amounts are in hundredths. In the goods step, card A buys for 100.50 and returns 30,
            // giving 10050 - 3000 = 7050. Card B's return is entered as +20 and still lowers the
            // card to -2000: a return subtracts its size whatever its sign. The day's je keeps the
            // signs as entered, -3000 + 2000 = -1000, while th adds the sizes to 5000.
            QString expected;
        };
        // The order matters, as expected values build on earlier steps. Points start at 125 + 200
        // = 325 for four members. The category step adds 1000 to A2 and deletes B with 200,
        // leaving 1125, and with C added just before there are four members again. In the
        // stored-value step, the refund lowers that day's cz to -2000; its bonus part of -500 is
        // not counted there. The step that runs "select 1" writes nothing and only reads a second
        // table after the history step.
        const QList<Step> steps{
            {"members, one with an empty card twice",
             u"insert into hy(hykh,klb,jf) values('A','普通',1.25),('B','VIP',2),"
             "('','普通',0),('','普通',0)"_s,
             u"select (select group_concat(klb||rs) from (select * from lbrs order by klb))||' '||"
             "(select hys||' '||jf from zhz)||' '||(select rs from hyhd where hykh='')"_s,
             u"VIP1,普通3 4 325 2"_s},
            {"history across months",
             // One row per statement, as the saves write them: a statement of several
             // rows of one card is seen whole by the server's triggers.
             u"insert into lsjl(hykh,zjjf,sj) values('A',5,'2024-01-31 23:59:59'); "
             "insert into lsjl(hykh,zjjf,sj) values('A',-2.5,'2024-02-01 00:00:00'); "
             "insert into lsjl(hykh,zjjf,sj) values('A',1,'2024-02-10 09:00:00'); "
             "insert into lsjl(hykh,zjjf,sj) values('B',3,'2024-02-20 12:00:00'); "
             "insert into lsjl(hykh,zjjf,sj) values('C',4,'2024-04-01 08:00:00')"_s,
             kMonths, u"2024-01 1/0, 2024-02 2/1, 2024-04 1/0"_s},
            {"day totals: issued and taken apart", u"select 1"_s,
             u"select group_concat(rq||' '||bs||' '||jf||' '||ff||' '||kc, ', ') from "
             "(select * from rjhz order by rq)"_s,
             u"2024-01-31 1 500 500 0, 2024-02-01 1 -250 0 250, 2024-02-10 1 100 100 0, "
             "2024-02-20 1 300 300 0, 2024-04-01 1 400 400 0"_s},
            {"the card's earliest row goes: February turns new",
             u"delete from lsjl where sj='2024-01-31 23:59:59'"_s, kMonths,
             u"2024-02 2/0, 2024-04 1/0"_s},
            {"a row before the first month: February returns again",
             u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2023-12-01 10:00:00')"_s, kMonths,
             u"2023-12 1/0, 2024-02 2/1, 2024-04 1/0"_s},
            {"a second row in a month counts once",
             u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2023-12-05 10:00:00')"_s, kMonths,
             u"2023-12 1/0, 2024-02 2/1, 2024-04 1/0"_s},
            {"a row moved to another card and month",
             u"update lsjl set hykh='B',sj='2024-04-02 10:00:00' where hykh='A' and "
             "sj='2024-02-10 09:00:00'"_s,
             kMonths, u"2023-12 1/0, 2024-02 2/1, 2024-04 2/1"_s},
            {"goods lines: purchases less returns per card",
             u"insert into xfjl(hykh,xfjer,zjyy,sj) values('A',100.5,'购物消费',"
             "'2024-02-01 10:00:00'),('A',-30,'退货减积分','2024-02-02 10:00:00'),"
             "('B',20,'退货减积分','2024-02-02 11:00:00')"_s,
             u"select ("_s + kCards +
                 u")||' | '||(select group_concat(rq||' '||bs||' '||je||' '||gw||' '||th, "
                 "', ') from (select * from xfhz order by rq))"_s,
             u" 2  0, A 1 2024-02-01 00:00:00 7050, B 1 2024-04-02 10:00:00 -2000 | "
             "2024-02-01 1 10050 10050 0, 2024-02-02 2 -1000 0 5000"_s},
            {"a card replaced moves its row and its history",
             u"update hy set hykh='A2' where hykh='A'; update lsjl set hykh='A2' where hykh='A'; "
             "update xfjl set hykh='A2' where hykh='A'"_s,
             kCards, u" 2  0, A2 1 2024-02-01 00:00:00 7050, B 1 2024-04-02 10:00:00 -2000"_s},
            {"a new member of a card with history",
             u"insert into hy(hykh,klb) values('C','普通')"_s,
             u"select zhsj from hyhd where hykh='C'"_s, u"2024-04-01 08:00:00"_s},
            {"category and points changed, a member deleted",
             u"update hy set klb='VIP', jf=jf+10 where hykh='A2'; delete from hy where hykh='B'"_s,
             u"select (select group_concat(klb||rs) from (select * from lbrs order by klb))||' '||"
             "(select hys||' '||jf from zhz)||' '||(select count(*) from hyhd where hykh='B')"_s,
             u"VIP1,普通3 4 1125 0"_s},
            {"stored value",
             u"insert into czye(hyid,bj,zs) values(1,10000,500); "
             "insert into czmx(hyid,lx,bjbd,zsbd,mjh,sj) values(1,'充值',10000,500,'k1',"
             "'2024-03-01 10:00:00'),(1,'消费',-3000,0,'k2','2024-03-01 11:00:00'),"
             "(1,'退款',-2000,-500,'k3','2024-03-02 10:00:00'); "
             "update czye set bj=5000, zs=0 where hyid=1"_s,
             u"select (select group_concat(rq||' '||cz||' '||xf, ', ') from (select * from czhz "
             u"order by rq))||' | '||"
             "(select czbj||' '||czzs from zhz)"_s,
             u"2024-03-01 10000 3000, 2024-03-02 -2000 0 | 5000 0"_s},
            // Old files may hold time stamps of other lengths: each short one is a day and a
            // month of its own.
            {"odd time stamps",
             u"insert into lsjl(hykh,zjjf,sj) values('A2',1,''),('A2',1,'2024'),"
             "('C',1,'2024-02-01'),('C',1,'2024-02-01 10:00:00')"_s,
             u"select group_concat(rq||' '||bs, ', ') from (select * from rjhz order by rq)"_s,
             u" 1, 2023-12-01 1, 2023-12-05 1, 2024 1, 2024-02-01 3, 2024-02-20 1, "
             "2024-04-01 1, 2024-04-02 1"_s},
            {"everything deleted", u"delete from lsjl; delete from xfjl; delete from hy"_s,
             u"select ((select count(*) from hyhd)+(select count(*) from rjhz)+"
             "(select count(*) from xfhz)+(select count(*) from yhd)+(select count(*) from lbrs))"
             "||' '||(select hys||' '||jf from zhz)"_s,
             u"0 0 0"_s},
        };
        // One database serves the whole list; creating it inside the loop would lose the state
        // later steps need.
        TempHome home;
        store::Database& db = home.db();
        for (const Step& step : steps) {
            for (const QString& statement : step.sql.split(u"; "_s))
                QVERIFY2(db.execute(statement), step.name);
            QVERIFY2(text(db, step.query) == step.expected,
                     qPrintable(QString::fromUtf8(step.name) + u": "_s + text(db, step.query)));
            // The step's query reads only some of the tables. The recount covers the summaries as
            // a whole, so a side effect on a table the step does not look at is caught in the same
            // step.
            const store::Fetched<QStringList> mismatches = store::summaryMismatches(db);
            QVERIFY2(mismatches && mismatches->isEmpty(),
                     qPrintable(QString::fromUtf8(step.name) + u": "_s +
                                (mismatches ? mismatches->join(u'\n') : mismatches.message())));
        }
    }

    // Card numbers moved in bulk: the rows of the numbers given up go, unless another member
    // still holds one (two members without a number), and the numbers taken are counted
    // from their own history; the days of last activity follow.
    void movedCardsAreCountedAgain() {
        TempHome home;
        store::Database& db = home.db();
        // Members A and one of the two without a number will take M1 and M2. Both numbers already
        // have rows of their own from before: a goods line under M1 and a history row under M2.
        for (const QString& sql :
             {u"insert into hy(hykh,sjhm) values('A','M1'),('','M2'),('','M3'),('C','')"_s,
              u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2024-01-01 10:00:00'),"
              "('M2',2,'2024-02-01 10:00:00')"_s,
              u"insert into xfjl(hykh,xfjer,sj) values('M1',5,'2024-01-02 10:00:00')"_s})
            QVERIFY2(db.execute(sql), qPrintable(db.lastError()));
        store::Transaction tx(db);
        const QString takers = u"sjhm in ('M1','M2')"_s;
        // The query finds the numbers being given up, here A and the empty one, and the callback
        // makes the change. The query has to see the members before that change: afterwards the
        // same select would return M1 and M2.
        QVERIFY(store::moveCards(db, u"select hykh from hy where "_s + takers, [&] {
            return db.execute(u"update hy set hykh=sjhm where "_s + takers);
        }));
        QVERIFY(tx.commit());
        // A's row is gone because no member holds it now. The empty number keeps one member, the
        // one with M3. M1 has 500 from its own goods line but no last activity, because the
        // history row under A was not moved. M2 takes its date from its own history.
        QCOMPARE(text(db, u"select group_concat(hykh||' '||rs||' '||zhsj||' '||xfje, ', ') from "
                          "(select * from hyhd order by hykh)"_s),
                 u" 1  0, C 1  0, M1 1  500, M2 1 2024-02-01 10:00:00 0"_s);
        // The triggers must be on again once the move is committed.
        QCOMPARE(text(db, u"select kg from hzkg"_s), u"1"_s);
        QCOMPARE(*store::summaryMismatches(db), QStringList());
    }

    // Bulk work turns the triggers off inside its transaction and rebuilds before it commits;
    // a rollback leaves them on.
    void pausedWorkIsRebuilt() {
        TempHome home;
        store::Database& db = home.db();
        QVERIFY(db.execute(u"insert into hy(hykh,jf) values('A',1)"_s));
        // Without a transaction, no rollback could turn the triggers back on if the work failed.
        QVERIFY(!store::pauseSummaries(db)); // outside a transaction there is nothing to pause
        {
            // Leaves the block without a commit, so the destructor rolls back both the inserted
            // row and the switched-off triggers.
            store::Transaction tx(db);
            QVERIFY(store::pauseSummaries(db));
            QVERIFY(db.execute(
                u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2024-01-01 10:00:00')"_s));
        }
        QCOMPARE(text(db, u"select kg from hzkg"_s), u"1"_s);
        store::Transaction tx(db);
        QVERIFY(store::pauseSummaries(db));
        QVERIFY(
            db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2024-01-01 10:00:00')"_s));
        QVERIFY(db.execute(u"update hy set jf=2"_s));
        // Zero shows two things: the first insert was rolled back, and the second did not fire a
        // trigger.
        QCOMPARE(text(db, u"select count(*) from rjhz"_s), u"0"_s);
        const store::Fetched<QStringList> off = store::summaryMismatches(db);
        QVERIFY(off);
        // The paused state is reported ahead of any differing rows, so a pause that was never
        // ended shows up in the check itself.
        QVERIFY2(off->first().contains(u"触发器已关闭"_s), qPrintable(off->join(u'\n')));
        // Must come before the commit, or other readers would see details without matching
        // summaries. The empty mismatch list after it also shows that the triggers are on again,
        // since the paused state would be listed.
        QVERIFY(store::rebuildSummaries(db));
        QVERIFY(tx.commit());
        QCOMPARE(*store::summaryMismatches(db), QStringList());
        // Both changes made during the pause are present: the date of the history row, and 2
        // points as 200 hundredths.
        QCOMPARE(text(db, u"select zhsj||' '||(select jf from zhz) from hyhd"_s),
                 u"2024-01-01 10:00:00 200"_s);
    }

    // A summary that differs from its rows is named in words, row by row.
    void mismatchesAreNamed() {
        TempHome home;
        store::Database& db = home.db();
        QVERIFY(db.execute(u"insert into hy(hykh) values('A'),('B')"_s));
        QVERIFY(
            db.execute(u"insert into lsjl(hykh,zjjf,sj) values('A',1,'2024-01-01 10:00:00')"_s));
        // Edits the summary directly, as no trigger would: the stored sum becomes 101 while the
        // history still adds up to 100.
        QVERIFY(db.execute(u"update rjhz set jf=jf+1"_s));
        // With the edit above and the insert below, this covers the three ways to differ: a wrong
        // value, a missing row and a row with nothing behind it.
        QVERIFY(db.execute(u"delete from hyhd where hykh='B'"_s));
        QVERIFY(db.execute(u"insert into yhd(yf,hd) values('1999-01',1)"_s));
        const store::Fetched<QStringList> found = store::summaryMismatches(db);
        QVERIFY(found);
        // The lists are compared in order, so the sequence of tables in the report is fixed as
        // well. "无此行" stands on whichever side lacks the row: the summary for card B, the recount
        // for month 1999-01.
        QCOMPARE(*found,
                 (QStringList{
                     u"汇总与明细不符：会员活动汇总（hyhd）会员卡号 B，汇总表为 无此行，重新合计为 "
                     "rs=1 zhsj= xfje=0"_s,
                     u"汇总与明细不符：积分日汇总（rjhz）日期 2024-01-01，汇总表为 bs=1 jf=101 "
                     "ff=100 kc=0，重新合计为 bs=1 jf=100 ff=100 kc=0"_s,
                     u"汇总与明细不符：月活跃会员（yhd）月份 1999-01，汇总表为 hd=1 hthd=0，"
                     "重新合计为 无此行"_s}));
        QVERIFY(store::rebuildSummaries(db) == false); // only inside a transaction
        store::Transaction tx(db);
        // Rebuilding restores the missing row, corrects the sum and removes the row for 1999-01,
        // so it replaces the contents and does not merely add to them.
        QVERIFY(store::rebuildSummaries(db));
        QVERIFY(tx.commit());
        QCOMPARE(*store::summaryMismatches(db), QStringList());
    }
};

HYJF_TEST(SummaryTest)
#include "SummaryTest.moc"
