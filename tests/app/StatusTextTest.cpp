// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusText.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks the two pure functions behind the status texts with fixed input, so neither a window nor
// the real clock is involved. The scrolling test feeds each returned position back in as the next
// one.
class StatusTextTest : public QObject {
    Q_OBJECT
private slots:
    void clockShowsDateWeekdayAndTime_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // 2026-12-13 is a Sunday: the week runs Sunday first.
        const QStringList names = {u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                                   u"星期四"_s, u"星期五"_s, u"星期六"_s};
        for (int i = 0; i < 7; ++i) {
            // Seven days in a row from that Sunday cover each weekday name once: i = 0 gives
            // "2026-12-13 星期日 11:30:05" and i = 6 falls on 2026-12-19, 星期六.
            const QDate day = QDate(2026, 12, 13).addDays(i);
            QTest::addRow("%s", qPrintable(day.toString(Qt::ISODate)))
                << QDateTime(day, QTime(11, 30, 5))
                << day.toString(u"yyyy-MM-dd"_s) + u' ' + names[i] + u" 11:30:05"_s;
        }
        QTest::newRow("midnight padded")
            << QDateTime(QDate(2027, 1, 3), QTime(0, 0, 0)) << u"2027-01-03 星期日 00:00:00"_s;
        QTest::newRow("last second")
            << QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)) << u"2026-12-15 星期二 23:59:59"_s;
    }
    void clockShowsDateWeekdayAndTime() {
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(app::clockText(now), expected);
    }

    void scrollingTextWrapsAround_data() {
        QTest::addColumn<int>("textWidth");
        QTest::addColumn<int>("frameWidth");
        QTest::newRow("short text") << 120 << 400;
        QTest::newRow("text wider than the frame") << 900 << 400;
        QTest::newRow("empty text") << 0 << 400;
    }
    void scrollingTextWrapsAround() {
        QFETCH(int, textWidth);
        QFETCH(int, frameWidth);
        // It enters at the right edge, leaves on the left, and comes back at the right
        // edge once per full pass, forever.
        const int period = frameWidth + std::max(textWidth, 1);
        int x = frameWidth;
        int restarts = 0;
        for (int tick = 1; tick <= 3 * period; ++tick) {
            const int next = app::nextMarqueeX(x, textWidth, frameWidth);
            QVERIFY2(next == x - 1 || next == frameWidth, qPrintable(u"tick %1"_s.arg(tick)));
            // Some of the text must still be inside the left edge after every step. An empty text
            // is exempt, because it has no width left to show when x reaches 0.
            QVERIFY(next + textWidth > 0 || textWidth == 0);
            if (next == frameWidth)
                ++restarts;
            x = next;
        }
        QCOMPARE(restarts, 3);
    }

    void scrollingTextRecoversFromAPositionOutsideTheFrame() {
        // After the frame shrinks the label may stand right of it: it starts again.
        QCOMPARE(app::nextMarqueeX(700, 100, 400), 400);
        // A text 100 wide at -150 ends at -50, wholly left of the frame, so it starts again at 400
        // instead of moving on to -151.
        QCOMPARE(app::nextMarqueeX(-150, 100, 400), 400);
    }
};

HYJF_TEST(StatusTextTest)
#include "StatusTextTest.moc"
