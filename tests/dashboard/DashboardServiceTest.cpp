// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/DashboardService.h"
#include "platform/Lunar.h"
#include "store/Database.h"
#include "store/Text.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

const QDate kToday(2026, 3, 15);

QString day(const QDate& d) {
    return d.toString(u"yyyy-MM-dd"_s);
}

QString at(const QDate& d, const QTime& t) {
    return store::timestampText(d, t);
}

// A fresh database whose summary tables hold only what a test puts there. The members go in
// first; whatever the database itself then keeps in the summary tables is cleared, so the
// figures come from the test's own rows.
struct Fixture {
    TempHome home;

    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    void member(const QString& card, const QString& name, const QString& joined = {},
                const QString& kind = {}, const QString& birthday = {}) {
        exec(u"insert into hy(hykh,klb,hyxm,jf,qyrq,srlx,sr,ktgsbz) values(?,'',?,0,?,?,?,0)"_s,
             {card, name, joined, kind, birthday});
    }
    void clearSummaries() {
        for (const QString& table :
             {u"hyhd"_s, u"rjhz"_s, u"xfhz"_s, u"yhd"_s, u"lbrs"_s, u"czhz"_s})
            exec(u"delete from "_s + table);
        exec(u"update zhz set hys=0,jf=0,czbj=0,czzs=0 where id=1"_s);
    }
    void activity(const QString& card, const QString& last, qint64 spend = 0) {
        exec(u"insert into hyhd(hykh,rs,zhsj,xfje) values(?,1,?,?)"_s, {card, last, spend});
    }
    dashboard::Figures figures(const QDate& today = kToday) {
        const store::Fetched<dashboard::Figures> f =
            dashboard::DashboardService(db()).figures(today);
        if (!f)
            qFatal("figures: %s", qPrintable(f.message()));
        return *f;
    }
};

} // namespace

class DashboardServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The tiles: the totals row, members who joined this month (its first day in, the last day
    // of the month before out), and activity against the 30/90/180-day limits, which start at
    // midnight of the day that many days back; a member who was never active is dormant.
    void tiles() {
        Fixture f;
        f.member(u"J1"_s, u"月初"_s, day(QDate(2026, 3, 1)));
        f.member(u"J2"_s, u"今天"_s, day(kToday));
        f.member(u"J3"_s, u"上月底"_s, day(QDate(2026, 2, 28)));
        f.member(u"J4"_s, u"无日期"_s);
        f.clearSummaries();
        f.exec(u"update zhz set hys=9,jf=123456,czbj=10000,czzs=2050 where id=1"_s);
        const QTime midnight(0, 0, 0);
        const QTime late(23, 59, 59);
        f.activity(u"A"_s, at(kToday, QTime(10, 0, 0)));        // active
        f.activity(u"B"_s, at(kToday.addDays(-30), midnight));  // active, first second
        f.activity(u"C"_s, at(kToday.addDays(-31), late));      // neither
        f.activity(u"D"_s, at(kToday.addDays(-90), midnight));  // not yet dormant
        f.activity(u"E"_s, at(kToday.addDays(-91), late));      // dormant 90
        f.activity(u"F"_s, at(kToday.addDays(-180), midnight)); // dormant 90 only
        f.activity(u"G"_s, at(kToday.addDays(-181), late));     // dormant 90 and 180
        f.activity(u"H"_s, QString());                          // never active
        f.activity(u"I"_s, QString());                          // never active

        const dashboard::Tiles t = f.figures().tiles;
        QCOMPARE(t.members, 9);
        QCOMPARE(t.newThisMonth, 2);
        QCOMPARE(t.active30, 2);
        QCOMPARE(t.dormant90, 5);
        QCOMPARE(t.dormant180, 3);
        QCOMPARE(t.points.fixedText(), u"1234.56"_s);
        QCOMPARE(t.storedValue.fixedText(), u"120.50"_s);
    }

    // 本周生日 counts today and the six days after, in the member's own calendar: a solar
    // 29 February on 28 February of other years, a lunar birthday on its lunar month-day, not
    // in a leap month; members without a calendar kind are not counted.
    void birthdays_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<int>("counted");
        const auto lunar = [](const QDate& solar) {
            const std::optional<platform::LunarDate> l = platform::toLunar(solar);
            return u"1990-%1-%2"_s.arg(l->month, 2, 10, QChar(u'0'))
                .arg(l->day, 2, 10, QChar(u'0'));
        };
        QTest::newRow("solar today") << kToday << u"公历"_s << u"1980-03-15"_s << 1;
        QTest::newRow("solar sixth day after") << kToday << u"公历"_s << u"1980-03-21"_s << 1;
        QTest::newRow("solar seventh day after") << kToday << u"公历"_s << u"1980-03-22"_s << 0;
        QTest::newRow("solar yesterday") << kToday << u"公历"_s << u"1980-03-14"_s << 0;
        QTest::newRow("29 February, common year")
            << QDate(2027, 2, 25) << u"公历"_s << u"1988-02-29"_s << 1;
        QTest::newRow("29 February, leap year, after the week")
            << QDate(2028, 2, 22) << u"公历"_s << u"1988-02-29"_s << 0;
        QTest::newRow("across the new year")
            << QDate(2026, 12, 29) << u"公历"_s << u"1980-01-02"_s << 1;
        QTest::newRow("lunar third day after")
            << kToday << u"农历"_s << lunar(kToday.addDays(3)) << 1;
        QTest::newRow("lunar seventh day after")
            << kToday << u"农历"_s << lunar(kToday.addDays(7)) << 0;
        QTest::newRow("lunar date read as solar")
            << kToday << u"公历"_s << lunar(kToday.addDays(3)) << 0;
        QTest::newRow("no calendar kind") << kToday << QString() << u"1980-03-15"_s << 0;
    }
    void birthdays() {
        QFETCH(QDate, today);
        QFETCH(QString, kind);
        QFETCH(QString, birthday);
        QFETCH(int, counted);
        Fixture f;
        f.member(u"B1"_s, u"寿星"_s, {}, kind, birthday);
        QCOMPARE(f.figures(today).tiles.birthdays, counted);
    }

    // The series: twelve months, oldest first, this month last; day rows summed into their
    // month, rows before the first month and after this one left out, months without rows
    // at zero.
    void months() {
        Fixture f;
        f.member(u"N1"_s, u"一"_s, u"2025-04-01"_s);
        f.member(u"N2"_s, u"二"_s, u"2025-04-30"_s);
        f.member(u"N3"_s, u"三"_s, u"2025-03-31"_s); // before the first month
        f.member(u"N4"_s, u"四"_s, u"2026-03-02"_s);
        f.clearSummaries();
        f.exec(u"insert into rjhz(rq,bs,jf,ff,kc) values "
               "('2025-03-31',1,100,100,0),('2025-04-01',2,50,150,100),"
               "('2026-03-01',1,1000,1000,0),('2026-03-15',3,-250,50,300),"
               "('2026-04-01',1,999,999,0)"_s);
        f.exec(u"insert into yhd(yf,hd,hthd) values "
               "('2025-03',9,9),('2025-04',5,2),('2026-02',7,4),('2026-03',8,6)"_s);
        f.exec(u"insert into czhz(rq,cz,xf) values "
               "('2025-03-31',1,1),('2025-04-10',50000,1250),('2025-04-20',-1000,250),"
               "('2026-03-14',20000,3333),('2026-04-01',7,7)"_s);

        const QList<dashboard::MonthFigures> m = f.figures().months;
        QCOMPARE(m.size(), 12);
        QCOMPARE(m.first().month, u"2025-04"_s);
        QCOMPARE(m.at(10).month, u"2026-02"_s);
        QCOMPARE(m.last().month, u"2026-03"_s);

        QCOMPARE(m.first().pointsIssued.fixedText(), u"1.50"_s);
        QCOMPARE(m.first().pointsTaken.fixedText(), u"1.00"_s);
        QCOMPARE(m.last().pointsIssued.fixedText(), u"10.50"_s);
        QCOMPARE(m.last().pointsTaken.fixedText(), u"3.00"_s);
        QCOMPARE(m.first().newMembers, 2);
        QCOMPARE(m.last().newMembers, 1);
        QCOMPARE(m.first().returningMembers, 2);
        QCOMPARE(m.at(10).returningMembers, 4);
        QCOMPARE(m.last().returningMembers, 6);
        QCOMPARE(m.first().recharged.fixedText(), u"490.00"_s);
        QCOMPARE(m.first().spent.fixedText(), u"15.00"_s);
        QCOMPARE(m.last().recharged.fixedText(), u"200.00"_s);
        QCOMPARE(m.last().spent.fixedText(), u"33.33"_s);

        const dashboard::MonthFigures& empty = m.at(5);
        QCOMPARE(empty.month, u"2025-09"_s);
        QVERIFY(empty.pointsIssued.isZero() && empty.pointsTaken.isZero());
        QCOMPARE(empty.newMembers + empty.returningMembers, 0);
        QVERIFY(empty.recharged.isZero() && empty.spent.isZero());
    }

    // Categories with members, most first (a tie by name); the top spenders: at most 20,
    // most first, only those who spent more than they returned, with their names (none for a
    // card no member holds any more).
    void categoriesAndTopMembers() {
        Fixture f;
        for (int i = 1; i <= 24; ++i)
            f.member(u"T%1"_s.arg(i, 2, 10, QChar(u'0')), u"会员%1"_s.arg(i));
        f.clearSummaries();
        f.exec(u"insert into lbrs(klb,rs) values ('银卡',5),('金卡',9),('',5),('钻石卡',0)"_s);
        for (int i = 1; i <= 24; ++i)
            f.activity(u"T%1"_s.arg(i, 2, 10, QChar(u'0')), at(kToday, QTime(9, 0, 0)),
                       i * 1000 + (i % 2 == 0 ? 1 : 0));
        f.activity(u"X"_s, at(kToday, QTime(9, 0, 0)), 999999); // a card without a member
        f.activity(u"Z0"_s, QString(), 0);
        f.activity(u"Z1"_s, at(kToday, QTime(9, 0, 0)), -500);

        const dashboard::Figures figures = f.figures();
        QCOMPARE(figures.categories.size(), 3);
        QCOMPARE(figures.categories.at(0).category, u"金卡"_s);
        QCOMPARE(figures.categories.at(0).members, 9);
        QCOMPARE(figures.categories.at(1).category, QString());
        QCOMPARE(figures.categories.at(2).category, u"银卡"_s);

        const QList<dashboard::TopMember>& top = figures.topMembers;
        QCOMPARE(top.size(), 20);
        QCOMPARE(top.first().card, u"X"_s);
        QVERIFY(top.first().name.isEmpty());
        QCOMPARE(top.first().spend.fixedText(), u"9999.99"_s);
        QCOMPARE(top.at(1).card, u"T24"_s);
        QCOMPARE(top.at(1).name, u"会员24"_s);
        QCOMPARE(top.at(1).spend.fixedText(), u"240.01"_s);
        for (qsizetype i = 1; i < top.size(); ++i)
            QVERIFY(top.at(i - 1).spend > top.at(i).spend);
        QCOMPARE(top.last().card, u"T06"_s);
    }

    // A summary table that cannot be read: the read fails with its message, no figures.
    void failedRead() {
        Fixture f;
        f.exec(u"drop table yhd"_s);
        const store::Fetched<dashboard::Figures> figures =
            dashboard::DashboardService(f.db()).figures(kToday);
        QVERIFY(!figures);
        QCOMPARE(figures.message(), u"读取经营数据失败!"_s);
    }
};

HYJF_TEST(DashboardServiceTest)
#include "DashboardServiceTest.moc"
