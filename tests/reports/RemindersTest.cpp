// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/Reminders.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

// Checks the birthday list, the lost-customer list and the paged reading of that list, with
// "today" passed in as a fixed date so the results never depend on the clock. One TempHome is made
// before the first test and shared by all of them, so a test that fills tables first deletes what
// an earlier test or data row left there. The data tables give dates and expected results; the
// test functions insert matching members, call Reminders and compare.
class RemindersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home_;

    // A failed statement marks the test as failed, but QVERIFY2 returns only from this helper, so
    // the calling test still runs on. The values are bound to the question marks in order.
    void exec(const QString& sql, const store::Values& values = {}) {
        QVERIFY2(home_->db().execute(sql, values), qPrintable(sql));
    }

private slots:
    // Qt Test runs this once before the first test; until then home_ is null and exec() cannot be
    // used.
    void initTestCase() { home_ = std::make_unique<TempHome>(); }
    void cleanupTestCase() { home_.reset(); }

    // One member at a time: listed or not, and how many days away.
    void birthdays_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("daysAway"); // -1: not listed
        const QDate dec15(2026, 12, 15);   // lunar 11-7
        const QString solar = u"公历"_s, lunar = u"农历"_s;
        // The window includes both ends: with 3 days, a birthday 0, 1, 2 or 3 days away is listed.
        QTest::newRow("solar today") << dec15 << solar << u"1990-12-15"_s << 3 << 0;
        QTest::newRow("solar in 3 days") << dec15 << solar << u"1990-12-18"_s << 3 << 3;
        QTest::newRow("solar in 4 days, 3-day list")
            << dec15 << solar << u"1990-12-19"_s << 3 << -1;
        // The same birthday as in the row before, 15 to 19 December, now inside because the window
        // is wider.
        QTest::newRow("solar in 4 days, 5-day list") << dec15 << solar << u"1990-12-19"_s << 5 << 4;
        // A birthday just past counts towards next year, 364 days away, and is not reported as a
        // negative distance.
        QTest::newRow("solar yesterday") << dec15 << solar << u"1990-12-14"_s << 5 << -1;
        // The next birthday lies in the following year: 30 December to 1 January is 2 days.
        QTest::newRow("solar across the year end")
            << QDate(2026, 12, 30) << solar << u"2000-01-01"_s << 3 << 2;
        // Without a 29 February the birthday is kept on the 28th: 26 to 28 February is 2 days.
        QTest::newRow("29 February in a common year")
            << QDate(2027, 2, 26) << solar << u"1996-02-29"_s << 3 << 2;
        // From the 24th the substitute day, the 28th, is 4 days away and so outside a window of 3.
        QTest::newRow("29 February, 28th just outside")
            << QDate(2027, 2, 24) << solar << u"1996-02-29"_s << 3 << -1;
        // In a leap year the real day is used: 27 to 29 February is 2 days, where the 28th would
        // give 1.
        QTest::newRow("29 February in a leap year")
            << QDate(2028, 2, 27) << solar << u"1996-02-29"_s << 3 << 2;
        // 11-07 is today's lunar date, so reading the birthday in the wrong calendar would list it
        // with 0 days.
        QTest::newRow("solar kind ignores the lunar date")
            << dec15 << solar << u"2000-11-07"_s << 3 << -1;
        QTest::newRow("lunar today") << dec15 << lunar << u"2000-11-07"_s << 3 << 0;
        QTest::newRow("lunar in 3 days") << dec15 << lunar << u"2000-11-10"_s << 3 << 3;
        QTest::newRow("lunar in 4 days") << dec15 << lunar << u"2000-11-11"_s << 3 << -1;
        // Today is solar 12-15 but lunar 11-7, so lunar 12-15 is still more than a month off.
        QTest::newRow("lunar month-day is no solar date")
            << dec15 << lunar << u"1990-12-15"_s << 5 << -1;
        // Lunar 12-28 of 2026 is 2027-02-04; the twelfth month has 29 days.
        QTest::newRow("lunar across the lunar year end")
            << QDate(2027, 2, 4) << lunar << u"2000-01-01"_s << 3 << 2;
        // Today is lunar 12-28 and the month ends on 12-29, so a birthday on day 30 is kept on the
        // 29th, 1 day away.
        QTest::newRow("lunar day 30 of a 29-day month")
            << QDate(2027, 2, 4) << lunar << u"2000-12-30"_s << 3 << 1;
        // The eighth month of 2026 has 29 days: 8-29 is the day before 9-01.
        QTest::newRow("lunar 8-29 to 9-01")
            << QDate(2026, 10, 9) << lunar << u"2000-09-01"_s << 3 << 1;
        QTest::newRow("no birthday") << dec15 << solar << QString() << 5 << -1;
    }
    void birthdays() {
        QFETCH(QDate, today);
        QFETCH(QString, kind);
        QFETCH(QString, birthday);
        QFETCH(int, window);
        QFETCH(int, daysAway);
        exec(u"delete from hy"_s);
        // An empty birthday is bound as a null QVariant, so the column holds null and not an empty
        // text.
        exec(
            u"insert into hy(hykh,hyxm,srlx,sr,jf,gddh,sjhm) values('C1','王五',?,?,12.5,'010-1','139')"_s,
            {kind, birthday.isEmpty() ? QVariant() : QVariant(birthday)});
        const store::Fetched<QList<reports::BirthdayRow>> rows =
            reports::Reminders(home_->db()).birthdays(today, window);
        QVERIFY(rows.ok());
        // An unlisted member must leave the list empty; the return also keeps first() below from
        // being called on an empty list.
        if (daysAway < 0) {
            QVERIFY(rows->isEmpty());
            return;
        }
        QCOMPARE(rows->size(), 1);
        const reports::BirthdayRow& r = rows->first();
        QCOMPARE(r.daysAway, daysAway);
        // The birthday comes back as it was stored, birth year included, and not as the date it
        // falls on this year.
        QCOMPARE(
            (QStringList{r.card, r.name, r.kind, r.birthday, r.points, r.landline, r.mobile}),
            (QStringList{u"C1"_s, u"王五"_s, kind, birthday, u"12.5"_s, u"010-1"_s, u"139"_s}));
    }

    void birthdaysNearestFirst() {
        exec(u"delete from hy"_s);
        // Inserted out of order: far is 2 days away, near is today by the lunar calendar (11-7)
        // and mid is 1 day away. Both calendars have to be sorted together by distance.
        exec(u"insert into hy(hykh,srlx,sr) values('far','公历','1990-12-17'),"
             "('near','农历','1990-11-07'),('mid','公历','1990-12-16')"_s);
        const auto rows = reports::Reminders(home_->db()).birthdays(QDate(2026, 12, 15), 3);
        QStringList cards;
        for (const reports::BirthdayRow& r : *rows)
            cards << r.card;
        QCOMPARE(cards, (QStringList{u"near"_s, u"mid"_s, u"far"_s}));
    }

    // Any points change inside the period is activity; the rest show their last change.
    void lostCustomers_data() {
        QTest::addColumn<int>("months");
        QTest::addColumn<QStringList>("expected");
        // Six months before 2026-12-15 is 2026-06-15, so GIFT's change at midnight of that day
        // still counts as activity and GIFT is missing here.
        QTest::newRow("6 months") << 6
                                  << QStringList{u"OLD/2026-03-01 10:00:00"_s, u"NEW/从未消费"_s};
        // The period starts on 2026-11-15, after everyone's last change. The members come in the
        // order they were inserted, not by date.
        QTest::newRow("1 month") << 1
                                 << QStringList{u"BUY/2026-08-01 12:00:00"_s,
                                                u"RET/2026-10-01 09:00:00"_s,
                                                u"GIFT/2026-06-15 00:00:00"_s,
                                                u"OLD/2026-03-01 10:00:00"_s, u"NEW/从未消费"_s};
        // OLD's change of March 2026 lies inside the year; NEW has no history and is listed
        // whatever the period.
        QTest::newRow("12 months") << 12 << QStringList{u"NEW/从未消费"_s};
    }
    void lostCustomers() {
        QFETCH(int, months);
        QFETCH(QStringList, expected);
        exec(u"delete from hy"_s);
        exec(u"delete from lsjl"_s);
        exec(u"insert into hy(hykh,hyxm) values('BUY','甲'),('RET','乙'),('GIFT','丙'),"
             "('OLD','丁'),('NEW','戊')"_s);
        // RET's last change is a return, GIFT's a redemption on the first day of the
        // six-month period; LATE's row is a mistyped future date of a member since removed.
        exec(
            u"insert into lsjl(hykh,zjjf,zjyy,sj) values"
            "('BUY',10,'购物消费','2026-08-01 12:00:00'),('RET',10,'购物消费','2025-01-01 "
            "10:00:00'),"
            "('RET',-5,'退货减积分','2026-10-01 09:00:00'),('GIFT',-50,'兑换积分','2026-06-15 "
            "00:00:00'),"
            "('OLD',1,'购物消费','2026-03-01 10:00:00'),('OLD',1,'购物消费','2025-03-01 10:00:00'),"
            "('LATE',1,'购物消费','2030-01-01 00:00:00')"_s);
        const auto rows =
            reports::Reminders(home_->db()).lostCustomers(QDate(2026, 12, 15), months);
        QVERIFY(rows.ok());
        QStringList got;
        for (const reports::LostCustomer& r : *rows)
            got << r.card + u'/' + r.lastActivity;
        QCOMPARE(got, expected);
        // The last activity per card comes from the summary the triggers keep.
        DeniedReads denied(home_->db(), u"hyhd"_s);
        // With that summary unreadable the call has to fail, not return a list in which nobody has
        // any activity.
        QVERIFY(!reports::Reminders(home_->db()).lostCustomers(QDate(2026, 12, 15), months).ok());
    }

    // The window reads a page at a time, after the last member of the page before or
    // counting off from the start; either way the pages make up the whole list, whether most
    // members are lost (read in register order) or a few (read from the index on zhsj).
    void lostCustomerPages_data() {
        // Of 120 members, 3 gives 40 lost ones and 60 gives 2.
        QTest::addColumn<int>("lostEvery"); // every n-th member is lost
        QTest::newRow("many lost") << 3;
        QTest::newRow("few lost") << 60;
    }
    void lostCustomerPages() {
        QFETCH(int, lostEvery);
        exec(u"delete from hy"_s);
        exec(u"delete from lsjl"_s);
        for (int i = 1; i <= 120; ++i) {
            const QString card = u"C%1"_s.arg(i, 3, 10, QChar(u'0'));
            exec(u"insert into hy(hykh,hyxm) values(?,?)"_s, {card, card});
            // Members off the step are active in December. Of the lost ones, even numbers have an
            // old change in January and odd numbers none at all, so with a step of 3 both kinds
            // occur: C003 has no history, C006 has.
            if (i % lostEvery != 0)
                exec(u"insert into lsjl(hykh,zjjf,sj) values(?,1,'2026-12-01 10:00:00')"_s, {card});
            else if (i % 2 == 0)
                exec(u"insert into lsjl(hykh,zjjf,sj) values(?,1,'2026-01-01 10:00:00')"_s, {card});
        }
        const QDate today(2026, 12, 15);
        const auto all = reports::Reminders(home_->db()).lostCustomers(today, 6);
        QVERIFY(all.ok());
        QCOMPARE(all->size(), 120 / lostEvery);
        reports::LostCustomerPages pages(home_->db(), today, 6);
        QCOMPARE(pages.count().value(), qint64(all->size()));
        QStringList whole;
        for (const reports::LostCustomer& c : *all)
            whole << c.card + u'/' + c.lastActivity;
        QStringList byLast;
        QStringList bySkip;
        qint64 after = 0;
        // The bound runs past the end so that an empty page is asked for too: with 40 lost
        // members, skip 39 returns the last one and skip 42 nothing.
        for (qint64 skip = 0; skip < all->size() + 3; skip += 3) {
            // The first call continues after a member id, where 0 means from the start; the second
            // starts over and skips a number of rows.
            const auto next = pages.page(after, 0, 3);
            const auto counted = pages.page(0, skip, 3);
            QVERIFY(next.ok() && counted.ok());
            for (const reports::LostCustomer& c : *next)
                byLast << c.card + u'/' + c.lastActivity;
            for (const reports::LostCustomer& c : *counted)
                bySkip << c.card + u'/' + c.lastActivity;
            // An empty page leaves the id as it was, since last() needs a member to read.
            if (!next->isEmpty())
                after = next->last().id;
        }
        QCOMPARE(byLast, whole);
        QCOMPARE(bySkip, whole);
    }
};

HYJF_TEST(RemindersTest)
#include "RemindersTest.moc"
