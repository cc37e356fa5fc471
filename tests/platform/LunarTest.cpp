// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Lunar.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTextStream>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks the lunar calendar conversions against a tab-separated reference table and then at
// hand-picked edges. The table walk converts each row's date to lunar and the row's lunar date
// back to solar, so an error in either direction counts as a failure. The second test covers what
// a table of valid days cannot: dates just outside the range, lunar days that do not exist, and
// the text form.
class LunarTest : public QObject {
    Q_OBJECT
private slots:
    // Every day of the reference calendar, both ways; the file's days are consecutive, so
    // this also proves the covered range has no gap.
    void agreesWithReferenceEveryDay() {
        QFile file(QStringLiteral(HYJF_TEST_DATA_DIR "/lunar-calendar.tsv"));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "reference file missing");
        QTextStream in(&file);
        QCOMPARE(in.readLine(), u"gregorian\tlunar_month\tlunar_day\tleap_month"_s);
        QDate expectedSolar = platform::lunarFirstDay();
        // The table has no year column, so the year is counted from its rows. It starts one low
        // because the first row, 1901-02-19, is itself a new year's day and raises it to 1901.
        int lunarYear = 1900;
        int days = 0;
        int failures = 0;
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(u'\t');
            QCOMPARE(f.size(), 4);
            const QDate solar = QDate::fromString(f[0], Qt::ISODate);
            QCOMPARE(solar, expectedSolar);
            expectedSolar = solar.addDays(1);
            const platform::LunarDate want{0, f[1].toInt(), f[2].toInt(), f[3] == u"1"_s};
            // A leap first month would also have a day 1; without the leap check it would count
            // the year twice.
            if (want.month == 1 && want.day == 1 && !want.leap)
                ++lunarYear;
            const platform::LunarDate expected{lunarYear, want.month, want.day, want.leap};
            const std::optional<platform::LunarDate> got = platform::toLunar(solar);
            // Converts the table's date, not `got`, so a wrong toLunar cannot hide or cause an
            // error here.
            const QDate back = platform::toSolar(expected);
            if (!got || *got != expected || back != solar) {
                // Only the first five mismatches are printed, but the count goes on.
                if (++failures <= 5)
                    qWarning("%s: got %d-%d-%d%s, back %s", qPrintable(f[0]), got ? got->year : 0,
                             got ? got->month : 0, got ? got->day : 0,
                             got && got->leap ? " leap" : "",
                             qPrintable(back.toString(Qt::ISODate)));
            }
            ++days;
        }
        QCOMPARE(failures, 0);
        // 1901-02-19 through 2100-12-31, both included; a table cut short would fail here.
        QCOMPARE(days, 73000);
        // After the loop expectedSolar is one day past the last row, hence the step back.
        QCOMPARE(expectedSolar.addDays(-1), platform::lunarLastDay());
    }

    void outsideTheRangeAndMissingDays() {
        QVERIFY(!platform::toLunar(QDate(1901, 2, 18)));
        QVERIFY(!platform::toLunar(QDate(2101, 1, 1)));
        QVERIFY(!platform::toLunar(QDate()));
        // 2023 repeats its second month; 2026 has no leap month.
        QCOMPARE(platform::leapMonth(2023), 2);
        QCOMPARE(platform::toSolar({2023, 2, 1, true}), QDate(2023, 3, 22));
        // A leap flag on a month that does not repeat gives an invalid date, not the ordinary
        // month's day.
        QVERIFY(!platform::toSolar({2026, 2, 1, true}).isValid());
        // Day 30 of a 29-day month, a month 13, a year outside the table.
        QCOMPARE(platform::monthDays(2026, 11), 30);
        QCOMPARE(platform::monthDays(2026, 8), 29);
        QVERIFY(!platform::toSolar({2026, 8, 30, false}).isValid());
        QVERIFY(!platform::toSolar({2026, 13, 1, false}).isValid());
        QVERIFY(!platform::toSolar({1900, 1, 1, false}).isValid());
        QVERIFY(!platform::toSolar({2100, 12, 2, false}).isValid()); // after the last day
        QCOMPARE(platform::monthDayText({2026, 11, 7, false}), u"11-7"_s);
        QCOMPARE(platform::monthDayText({2023, 2, 15, true}), u"闰2-15"_s);
    }
};

HYJF_TEST(LunarTest)
#include "LunarTest.moc"
