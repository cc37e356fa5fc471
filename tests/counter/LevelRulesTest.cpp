// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/LevelRules.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::LevelDirection;
using counter::LevelOutcome;
using counter::LevelRules;
using store::Money;

namespace {

// Categories A (0 to 999) and B (1000 to 4999), and a member 001 in A.
struct Fixture {
    // Members are built in declaration order, so home must stay above service, whose initializer
    // already calls home.db(). Destruction runs the other way, and service goes before the
    // database does.
    TempHome home;
    ScriptedPrompt prompt;
    counter::LevelRuleService service{home.db()};

    // The member starts with 0 points and stays there: the totals under test go in as arguments of
    // offer(), so no case depends on hy.jf.
    Fixture() {
        db().execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values"
                     "('A',1,1,1,0,999),('B',1,1,1,1000,4999)"_s);
        db().execute(u"insert into hy(hykh,klb,hyxm,jf) values('001','A','张三',0)"_s);
    }
    store::Database& db() { return home.db(); }
    // Queries the table on every call, so a check made after an offer sees what was stored, not
    // what the service reported.
    QString category() { return db().scalar(u"select klb from hy where hykh='001'"_s)->toString(); }
    // Passes the category as it stands now, so a second offer in the same test starts from the
    // result of the first. The total is dereferenced unchecked and must be text that Money::parse
    // accepts.
    LevelOutcome offer(LevelDirection direction, const QString& total, bool automatic = true) {
        return service.offerLevelChange(LevelRules{automatic, Money::Rounding::HalfUpCents},
                                        direction, u"001"_s, category(), *Money::parse(total));
    }
};

} // namespace

// Each test builds its own Fixture, so a trigger, a deleted row or a changed category cannot leak
// into the next one.
class LevelRulesTest : public QObject {
    Q_OBJECT
private slots:
    // A new database has automatic change on and rounding to two places; both switches are
    // saved and read back.
    void rulesSaveAndReadBack() {
        Fixture f;
        const store::Fetched<LevelRules> initial = f.service.read();
        QVERIFY(initial);
        QVERIFY(initial->automatic);
        QCOMPARE(initial->rounding, Money::Rounding::HalfUpCents);

        // Both values differ from the initial ones, so a save that dropped either of them would
        // show in the read below.
        const store::Result saved =
            f.service.save(LevelRules{false, Money::Rounding::TruncateWhole});
        QVERIFY(saved.ok());
        QCOMPARE(saved.message(), u"保存成功!"_s);
        const store::Fetched<LevelRules> back = f.service.read();
        QVERIFY(!back->automatic);
        QCOMPARE(back->rounding, Money::Rounding::TruncateWhole);
    }

    // The trigger aborts any update of zdbk, which makes the save fail in the database itself. The
    // old automatic value must then still be readable.
    void saveFailureKeepsOldValues() {
        Fixture f;
        f.db().execute(
            u"CREATE TEMP TRIGGER f BEFORE UPDATE ON zdbk BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        const store::Result saved =
            f.service.save(LevelRules{false, Money::Rounding::TruncateWhole});
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), u"保存失败!"_s);
        QVERIFY(f.service.read()->automatic);
    }

    // A database that lost its rules row gets it back on save.
    void saveRestoresMissingRow() {
        Fixture f;
        f.db().execute(u"delete from zdbk"_s);
        QVERIFY(f.service.save(LevelRules{false, Money::Rounding::TruncateWhole}).ok());
        // Matching zdbk=0 as well as the id shows that the row came back with the value just saved
        // (automatic off), not with a default.
        QCOMPARE(f.db().scalar(u"select count(*) from zdbk where id=1 and zdbk=0"_s)->toInt(), 1);
    }

    // Directions travel as int and are cast back to LevelDirection in offers().
    void offers_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected"); // empty: no offer
        const int up = int(LevelDirection::Up);
        const int down = int(LevelDirection::Down);
        QTest::newRow("exactly the lower bound") << up << u"1000"_s << u"A"_s << u"B"_s;
        // 999.99 lies in the gap between A's upper bound 999 and B's lower bound 1000, so no range
        // holds it.
        QTest::newRow("just below") << up << u"999.99"_s << u"A"_s << u""_s;
        QTest::newRow("already there") << up << u"2000"_s << u"B"_s << u""_s;
        // B ends at 4999. A total past the last range brings no offer, not even of the highest
        // category.
        QTest::newRow("above every bound") << up << u"5000"_s << u"A"_s << u""_s;
        QTest::newRow("below every bound") << down << u"-1"_s << u"B"_s << u""_s;
        QTest::newRow("down into A") << down << u"999"_s << u"B"_s << u"A"_s;
    }
    void offers() {
        QFETCH(int, direction);
        QFETCH(QString, total);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        Fixture f;
        f.db().execute(u"update hy set klb=?"_s, {current});
        // Yes is queued even where no offer is expected: a wrong offer would then go through and
        // show up in the outcome and the category.
        f.prompt.answer(true);
        const LevelOutcome outcome = f.offer(LevelDirection(direction), total);
        if (expected.isEmpty()) {
            QCOMPARE(outcome, LevelOutcome::None);
            QVERIFY(f.prompt.entries.isEmpty());
            QCOMPARE(f.category(), current);
        } else {
            QCOMPARE(outcome, LevelOutcome::Changed);
            QCOMPARE(f.category(), expected);
        }
    }

    // Overlapping ranges: up takes the smallest lower bound, down the smallest upper bound.
    void overlappingRanges() {
        Fixture f;
        // 1500 lies in three ranges: B 1000 to 4999, 银卡 500 to 3000 and 金卡 800 to 2000. The
        // smallest lower bound is 500 (银卡), the smallest upper bound 2000 (金卡).
        f.db().execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values"
                       "('银卡',1,1,1,500,3000),('金卡',1,1,1,800,2000)"_s);
        auto up = f.service.target(LevelDirection::Up, *Money::parse(u"1500"_s));
        auto down = f.service.target(LevelDirection::Down, *Money::parse(u"1500"_s));
        QVERIFY(up && down);
        QCOMPARE(**up, u"银卡"_s);
        QCOMPARE(**down, u"金卡"_s);
    }

    // The two halves share one member: the way down from B works only because the way up has just
    // put him there.
    void questionsAndMessages() {
        Fixture f;
        f.prompt.answer(true);
        QCOMPARE(f.offer(LevelDirection::Up, u"1000"_s), LevelOutcome::Changed);
        QCOMPARE(f.prompt.texts(), (QStringList{u"您的积分已达到升级值, 现在就升级会员卡吗 ?"_s,
                                                u"会员卡升级成功! 从 'A' →升级至 'B'"_s}));
        // Without this, texts() would still hold the first question and message, and the second
        // comparison would fail.
        f.prompt.clear();
        f.prompt.answer(true);
        QCOMPARE(f.offer(LevelDirection::Down, u"10"_s), LevelOutcome::Changed);
        QCOMPARE(f.prompt.texts(), (QStringList{u"您的积分已达到降级值, 现在就降级会员卡吗 ?"_s,
                                                u"会员卡降级成功! 从 'B' →降级至 'A'"_s}));
    }

    // No keeps the category, and the next time the offer comes again.
    void noKeepsCategory() {
        Fixture f;
        f.prompt.answer(false);
        QCOMPARE(f.offer(LevelDirection::Up, u"1200"_s), LevelOutcome::Declined);
        QCOMPARE(f.category(), u"A"_s);
        f.prompt.answer(true);
        QCOMPARE(f.offer(LevelDirection::Up, u"1300"_s), LevelOutcome::Changed);
        QCOMPARE(f.category(), u"B"_s);
    }

    // The same total is accepted in the first row of offers_data, and yes is queued, so only the
    // switch can explain that nothing happens.
    void switchedOffNeverOffers() {
        Fixture f;
        f.prompt.answer(true);
        QCOMPARE(f.offer(LevelDirection::Up, u"1000"_s, false), LevelOutcome::None);
        QVERIFY(f.prompt.entries.isEmpty());
        QCOMPARE(f.category(), u"A"_s);
    }

    void failedChangeKeepsCategory_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("message");
        QTest::newRow("up") << int(LevelDirection::Up) << u"1000"_s
                            << u"自动升级失败! 请在会员信息里手工更改卡类别"_s;
        // The member is in A and 1000 fits only B, so a change is attempted here too. The
        // direction decides the wording, and the total need not lie below the current range.
        QTest::newRow("down") << int(LevelDirection::Down) << u"1000"_s
                              << u"自动降级失败! 请在会员信息里手工更改卡类别"_s;
    }
    void failedChangeKeepsCategory() {
        QFETCH(int, direction);
        QFETCH(QString, total);
        QFETCH(QString, message);
        Fixture f;
        f.prompt.answer(true);
        // Only updates of hy are blocked. The category can still be read, so the offer gets as far
        // as the question and fails at the write.
        f.db().execute(
            u"CREATE TEMP TRIGGER f BEFORE UPDATE ON hy BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        QCOMPARE(f.offer(LevelDirection(direction), total), LevelOutcome::Failed);
        // The question is recorded first, so the failure message is the last text.
        QCOMPARE(f.prompt.lastText(), message);
        QCOMPARE(f.category(), u"A"_s);
    }
};

// The moc include below has to stay, because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
HYJF_TEST(LevelRulesTest)
#include "LevelRulesTest.moc"
