// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/LossService.h"
#include "members/Cards.h"
#include "members/MemberLookup.h"
#include "members/MemberService.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// The three times are in rising order and all different, so a record shows which call wrote which
// time. The single digits in 9:05:07 also check the padding: the stored text is 09:05:07.
const QDateTime kReported(QDate(2024, 3, 1), QTime(9, 5, 7));
const QDateTime kCancelled(QDate(2024, 3, 2), QTime(18, 0, 0));
const QDateTime kReplaced(QDate(2024, 3, 9), QTime(10, 30, 0));

// Member A001 (张三, 120.5 points) with two points-history rows, one goods line and one gift
// line; member B002, whom A001 referred; and OLD9, the old number of an earlier replacement.
struct Fixture {
    // Must stay the first member. Members are built in the order they are declared, and the two
    // below take their database from it.
    TempHome home;
    members::LossService service{home.db()};
    members::MemberLookup lookup{home.db()};

    Fixture() {
        exec(u"insert into hy(hykh,klb,hyxm,jf,sr,qyrq) values"
             "('A001','金卡','张三',120.5,'1990-05-06','2020-01-02'),"
             "('B002','金卡','李四',10,'1980-01-01','2021-01-01')"_s);
        exec(u"update hy set tjrkh='A001',tjrxm='张三' where hykh='B002'"_s);
        // The two rows for A001 add up to its 120.5 points: 100 plus 20.5.
        exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj,jsr) values"
             "('0000000001','A001','张三',100,'消费','2024-01-01 10:00:00','Admin'),"
             "('0000000002','A001','张三',20.5,'消费','2024-01-02 10:00:00','Admin'),"
             "('0000000003','B002','李四',10,'消费','2024-01-03 10:00:00','Admin')"_s);
        exec(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,sj,jsr) values"
             "('0000000001','A001','张三','茶叶',100,'2024-01-01 10:00:00','Admin')"_s);
        exec(u"insert into lpsy(dh,hykh,hyxm,lpmc,dw,sl,rq,jsr) values"
             "('0000000004','A001','张三','毛巾','条',1,'2024-01-05','Admin')"_s);
        // jkh is the old number and xkh the new one. Neither has a row in hy, so OLD9 can be
        // recognised as dead from this table alone.
        exec(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values"
             "('OLD9','Z999','王五',5,'2023-01-01 08:00:00','Admin')"_s);
    }
    store::Database& db() { return home.db(); }
    // A broken setup statement aborts the program. QVERIFY would merely return from this function,
    // and the test would go on with half its data.
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    int count(const QString& sql, const store::Values& values = {}) {
        return db().scalar(sql, values)->toInt();
    }
    // Reads the flag from the table, so that it can be compared with what MemberLookup reports.
    bool lost(const QString& card) {
        return db().scalar(u"select ktgsbz from hy where hykh=?"_s, {card})->toLongLong() != 0;
    }
    // Each verbal-loss record: card, reported at, by, cancelled at, by.
    QStringList verbalRecords() {
        // Joins the five cells of each record with bars, oldest record first. An open record ends
        // in two empty cells, so closing it visibly changes the text.
        QStringList out;
        db().forEach(u"select hykh,ktgssj,gsjsr,qxgssj,qxgsjsr from ktgs order by id"_s, {},
                     [&out](const store::Row& r) {
                         QStringList cells;
                         for (const QVariant& v : r)
                             cells << v.toString();
                         out << cells.join(u'|');
                     });
        return out;
    }
    // Where the member's rows stand: cards of hy, lsjl, xfjl, lpsy and the zsgs count.
    QString snapshot() {
        // Taking this text before and after a call shows whether a refused or failed step left
        // anything behind. The ordered inner selects keep the order of hy and lsjl rows steady.
        // Points and names are not part of it, so a change to those needs a check of its own.
        QStringList parts;
        for (const QString& sql :
             {u"select group_concat(hykh||':'||ktgsbz||':'||tjrkh) from (select * from hy "
              "order by id)"_s,
              u"select group_concat(hykh) from (select hykh from lsjl order by id)"_s,
              u"select group_concat(hykh) from xfjl"_s, u"select group_concat(hykh) from lpsy"_s,
              u"select count(*) from zsgs"_s})
            parts << db().scalar(sql)->toString();
        return parts.join(u" / "_s) + u" / "_s + verbalRecords().join(u';');
    }
};

// Runs the query through the list model and returns the ids of the rows it holds. A failed load
// aborts, because it could otherwise pass for the empty list that several checks expect.
QList<qint64> listed(store::Database& db, const store::ListQuery& query) {
    store::ListModel model(db);
    const store::Fetched<qint64> rows = model.load(query);
    if (!rows)
        qFatal("list: %s", qPrintable(rows.message()));
    return listedIds(model);
}

} // namespace

// Every test starts from a fresh Fixture. Refusals and failures are judged by comparing snapshots,
// successes by reading the tables and the lookup.
class LossServiceTest : public QObject {
    Q_OBJECT
private slots:
    // A second report is refused whatever the window still shows; a cancellation closes the
    // open record only, and a card lost and found twice keeps both episodes.
    void verbalLossAndCancellation() {
        Fixture f;
        // An earlier episode that is already closed. A cancellation that updated every record of
        // the card would overwrite its times and names.
        f.exec(u"insert into ktgs(hykh,hyxm,ktgssj,gsjsr,qxgssj,qxgsjsr) values"
               "('A001','张三','2023-05-01 08:00:00','老王','2023-05-03 08:00:00','老李')"_s);

        store::Result r = f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported);
        QCOMPARE(r.message(), u"口头挂失成功!"_s);
        QVERIFY(r.ok());
        QVERIFY(f.lost(u"A001"_s));
        // The outer dereference takes the fetched result and the arrow the optional inside it, so
        // this relies on the read succeeding and the card being found.
        QVERIFY((*f.lookup.byCard(u"A001"_s))->verbalLoss);

        const QString afterReport = f.snapshot();
        // The second report carries another time than the first, so a record overwritten in spite
        // of the refusal would show in the snapshot.
        r = f.service.reportLoss(u"A001"_s, u"小赵"_s, kCancelled);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), u"此卡已经挂失!"_s);
        QCOMPARE(f.snapshot(), afterReport);

        // Another operator cancels than the one who reported, so the record has to keep both names
        // apart.
        r = f.service.cancelLoss(u"A001"_s, u"小钱"_s, kCancelled);
        QVERIFY(r.ok());
        QCOMPARE(r.message(), u"取消口头挂失成功!"_s);
        QVERIFY(!f.lost(u"A001"_s));
        QCOMPARE(f.verbalRecords(),
                 QStringList({u"A001|2023-05-01 08:00:00|老王|2023-05-03 08:00:00|老李"_s,
                              u"A001|2024-03-01 09:05:07|小赵|2024-03-02 18:00:00|小钱"_s}));

        const QString afterCancel = f.snapshot();
        // The flag is clear again, so a second cancellation is refused and the closed record keeps
        // its time.
        r = f.service.cancelLoss(u"A001"_s, u"小钱"_s, kReplaced);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), u"此卡还没有挂失!"_s);
        QCOMPARE(f.snapshot(), afterCancel);

        // A00 is the beginning of A001 and still not found: the card number has to match as a
        // whole.
        QCOMPARE(f.service.reportLoss(u"A00"_s, u"小赵"_s, kReported).message(),
                 u"此卡号没找到!"_s);
    }

    // A failing step leaves the card as it was: no flag without a record, no record without
    // its flag.
    void verbalStepFailures_data() {
        // The trigger column holds just the event and the table; the test wraps it into a full
        // statement. The number at the end of each message tells which step failed: 01 is the flag
        // in hy, 02 the record in ktgs.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::newRow("report flag") << false << u"BEFORE UPDATE ON hy"_s << u"挂失失败! 01"_s;
        QTest::newRow("report record") << false << u"BEFORE INSERT ON ktgs"_s << u"挂失失败! 02"_s;
        QTest::newRow("cancel flag") << true << u"BEFORE UPDATE ON hy"_s << u"取消挂失失败! 01"_s;
        QTest::newRow("cancel record")
            << true << u"BEFORE UPDATE ON ktgs"_s << u"取消挂失失败! 02"_s;
    }
    void verbalStepFailures() {
        QFETCH(bool, cancel);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        Fixture f;
        // A cancellation needs a card that is already lost. The report has to come before the
        // trigger is created, since a trigger on hy would stop it as well.
        if (cancel)
            QVERIFY(f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported).ok());
        const QString before = f.snapshot();
        // The trigger aborts the chosen statement, which stands in for a database failure in the
        // middle of the operation.
        f.exec(u"CREATE TEMP TRIGGER f "_s + trigger + u" BEGIN SELECT RAISE(ABORT,'x'); END"_s);

        const store::Result r = cancel ? f.service.cancelLoss(u"A001"_s, u"小钱"_s, kCancelled)
                                       : f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), message);
        // In the 02 cases the flag was already changed when the record failed, so an equal
        // snapshot shows that the first step was taken back.
        QCOMPARE(f.snapshot(), before);
    }

    // The member of a verbally lost card moves to the new number with points, history and
    // goods lines and is in use again; gift lines and loss records keep the old number, which
    // is dead from now on.
    void replacementOfLostCard() {
        Fixture f;
        QVERIFY(f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported).ok());
        // The id is noted before the number changes. Finding the same id under C003 shows that the
        // row was moved and not replaced by a new one.
        const qint64 id = (*f.lookup.byCard(u"A001"_s))->id;

        const store::Result r = f.service.replaceCard(u"A001"_s, u"C003"_s, u"小孙"_s, kReplaced);
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE(r.message(), u"正式挂失、补卡成功!\r\n该会员以前消费记录已全部更新为新卡号!"_s);

        const auto moved = f.lookup.byCard(u"C003"_s);
        // Two things are checked: that the read succeeded, and that it found a member. The lines
        // below dereference both.
        QVERIFY(moved && moved->has_value());
        QCOMPARE((*moved)->id, id);
        QCOMPARE((*moved)->points.text(), u"120.5"_s);
        QVERIFY(!(*moved)->verbalLoss);
        // The read works but finds nobody, since no member carries the old number any more.
        QVERIFY(!f.lookup.byCard(u"A001"_s)->has_value());
        // The old number is dead because the replacement is recorded in zsgs, the same way OLD9 is
        // in the fixture.
        QVERIFY(*members::isDeadCard(f.db(), u"A001"_s));
        QVERIFY(!*members::isDeadCard(f.db(), u"C003"_s));

        QCOMPARE(f.count(u"select count(*) from lsjl where hykh='C003'"_s), 2);
        QCOMPARE(f.count(u"select count(*) from lsjl where hykh='A001'"_s), 0);
        // The other member's history has to stay where it is: the update is limited to the old
        // card.
        QCOMPARE(f.count(u"select count(*) from lsjl where hykh='B002'"_s), 1);
        QCOMPARE(f.count(u"select count(*) from xfjl where hykh='C003'"_s), 1);
        QCOMPARE(f.count(u"select count(*) from lpsy where hykh='A001'"_s), 1);
        // The replacement closes the open loss record with its own time and operator, just as a
        // cancellation would.
        QCOMPARE(f.verbalRecords(),
                 QStringList({u"A001|2024-03-01 09:05:07|小赵|2024-03-09 10:30:00|小孙"_s}));

        const auto rows =
            f.db().query(u"select jkh,xkh,hyxm,yyjf,sj,jsr from zsgs where jkh='A001'"_s);
        QVERIFY(rows && rows->size() == 1);
        const store::Row& z = rows->first();
        QCOMPARE(z.at(1).toString(), u"C003"_s);
        QCOMPARE(z.at(2).toString(), u"张三"_s);
        // The replacement record also keeps the points the member had at that moment.
        QCOMPARE(z.at(3).toDouble(), 120.5);
        QCOMPARE(z.at(4).toString(), u"2024-03-09 10:30:00"_s);
        QCOMPARE(z.at(5).toString(), u"小孙"_s);

        // The dead number cannot come back, not even to its own member.
        QCOMPARE(f.service.replaceCard(u"C003"_s, u"A001"_s, u"小孙"_s, kReplaced).message(),
                 u"此新卡号已经被挂失, 不能使用!"_s);
    }

    void replacementRefused_data() {
        // Each of these is refused before anything is written. The cases cover the form of the
        // number, numbers in use and numbers that are dead.
        QTest::addColumn<QString>("newCard");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << u""_s << u"新卡号不能为空!"_s;
        QTest::newRow("line break") << u"C\n3"_s << u"新卡号不能包含换行符、制表符等控制字符!"_s;
        QTest::newRow("another member's card") << u"B002"_s << u"此卡号已经存在!"_s;
        // Card numbers are compared without regard to ASCII case, so b002 is taken by B002.
        QTest::newRow("another member's card, other case") << u"b002"_s << u"此卡号已经存在!"_s;
        // The number being replaced is itself still in use, so it gets the message for an existing
        // card and not the one for a dead card.
        QTest::newRow("the old card itself") << u"a001"_s << u"此卡号已经存在!"_s;
        QTest::newRow("an earlier old card") << u"OLD9"_s << u"此新卡号已经被挂失, 不能使用!"_s;
        QTest::newRow("an earlier old card, other case")
            << u"old9"_s << u"此新卡号已经被挂失, 不能使用!"_s;
    }
    void replacementRefused() {
        QFETCH(QString, newCard);
        QFETCH(QString, message);
        Fixture f;
        const QString before = f.snapshot();
        // The old card is valid and stays the same in all cases, so the refusal can only be about
        // the new number.
        const store::Result r = f.service.replaceCard(u"A001"_s, newCard, u"小孙"_s, kReplaced);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    // The members the old card referred name the new one: their edits find the referrer and
    // their purchases earn him his share.
    void replacementCarriesReferrals() {
        Fixture f;
        // The card was not reported lost beforehand: a replacement does not need a verbal loss.
        QVERIFY(f.service.replaceCard(u"A001"_s, u"C003"_s, u"小孙"_s, kReplaced).ok());
        QCOMPARE(f.db().scalar(u"select tjrkh from hy where hykh='B002'"_s)->toString(), u"C003"_s);
        members::MemberService members(f.db());
        const qint64 b002 = f.db().scalar(u"select id from hy where hykh='B002'"_s)->toLongLong();
        // The form is read and saved again without a change. Saving it checks the referrer, which
        // succeeds only if the stored number belongs to a member.
        const store::Fetched<members::MemberForm> edited = members.get(b002);
        QVERIFY(edited);
        const store::Result saved = members.update(b002, *edited);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
    }

    // Each of the six steps failing leaves everything as it was before the first.
    void replacementStepFailures_data() {
        // Three steps update hy, so their triggers name the column (hykh, ktgsbz or tjrkh) to hit
        // just one of them. Step 03 has two rows because it clears the flag and closes the loss
        // record under one message.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::newRow("01 card") << u"BEFORE UPDATE OF hykh ON hy"_s << u"正式挂失失败! 01"_s;
        QTest::newRow("02 record") << u"BEFORE INSERT ON zsgs"_s << u"正式挂失失败! 02"_s;
        QTest::newRow("03 flag") << u"BEFORE UPDATE OF ktgsbz ON hy"_s << u"正式挂失失败! 03"_s;
        QTest::newRow("03 verbal record") << u"BEFORE UPDATE ON ktgs"_s << u"正式挂失失败! 03"_s;
        QTest::newRow("04 history") << u"BEFORE UPDATE ON lsjl"_s << u"正式挂失失败! 04"_s;
        QTest::newRow("05 goods") << u"BEFORE UPDATE ON xfjl"_s << u"正式挂失失败! 05"_s;
        QTest::newRow("06 referrals") << u"BEFORE UPDATE OF tjrkh ON hy"_s << u"正式挂失失败! 06"_s;
    }
    void replacementStepFailures() {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        Fixture f;
        // Without an open loss record the update of ktgs would match no row, its trigger would not
        // fire and the second 03 case would succeed.
        QVERIFY(f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported).ok());
        const QString before = f.snapshot();
        f.exec(u"CREATE TEMP TRIGGER f "_s + trigger + u" BEGIN SELECT RAISE(ABORT,'x'); END"_s);

        const store::Result r = f.service.replaceCard(u"A001"_s, u"C003"_s, u"小孙"_s, kReplaced);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), message);
        // The later a step fails, the more has to be undone: at 06 the card, the record, the flag,
        // the history and the goods lines have already been changed.
        QCOMPARE(f.snapshot(), before);
        // The record written in step 02 is what makes a number dead, so after a failure the old
        // card must still be usable.
        QVERIFY(!*members::isDeadCard(f.db(), u"A001"_s));
    }

    // The quick searches match whole values only; card numbers ignore ASCII case as
    // everywhere else.
    void listQueries() {
        Fixture f;
        // Both cards are reported, so a search has a second record that it could wrongly return.
        // A001 is then replaced, which leaves its loss record under the old number.
        QVERIFY(f.service.reportLoss(u"A001"_s, u"小赵"_s, kReported).ok());
        QVERIFY(f.service.reportLoss(u"B002"_s, u"小赵"_s, kReported).ok());
        QVERIFY(f.service.replaceCard(u"A001"_s, u"C003"_s, u"小孙"_s, kReplaced).ok());
        // Fetches the expected ids by plain SQL, independently of the queries under test.
        const auto ids = [&f](const QString& sql) { return idsOf(f.db(), sql); };
        using members::LossService;
        using VF = members::VerbalLossField;
        using RF = members::ReplacementField;

        const QList<qint64> a001 = ids(u"select id from ktgs where hykh='A001'"_s);
        // Makes sure that there is a record to find; otherwise the comparisons below could pass
        // with two empty lists.
        QCOMPARE(a001.size(), 1);
        QCOMPARE(listed(f.db(), LossService::verbalLossesOf(u"A001"_s)), a001);
        QCOMPARE(listed(f.db(), LossService::verbalLossSearch(VF::Card, u"a001"_s)), a001);
        // The beginning of a card number finds nothing, unlike the full number in lower case just
        // above.
        QVERIFY(listed(f.db(), LossService::verbalLossSearch(VF::Card, u"A00"_s)).isEmpty());
        QCOMPARE(listed(f.db(), LossService::verbalLossSearch(VF::Name, u"李四"_s)),
                 ids(u"select id from ktgs where hykh='B002'"_s));
        // The family name alone is part of a stored name and must not match.
        QVERIFY(listed(f.db(), LossService::verbalLossSearch(VF::Name, u"李"_s)).isEmpty());
        // Quotes are values, never part of the statement.
        QVERIFY(
            listed(f.db(), LossService::verbalLossSearch(VF::Card, u"' or 1=1 --"_s)).isEmpty());

        const QList<qint64> replaced = ids(u"select id from zsgs where jkh='A001'"_s);
        // One replacement is looked up by its old and by its new number, and has to be found
        // either way.
        QCOMPARE(listed(f.db(), LossService::replacementsOf(u"A001"_s)), replaced);
        QCOMPARE(listed(f.db(), LossService::replacementSearch(RF::OldCard, u"a001"_s)), replaced);
        QCOMPARE(listed(f.db(), LossService::replacementSearch(RF::NewCard, u"C003"_s)), replaced);
        QVERIFY(listed(f.db(), LossService::replacementSearch(RF::NewCard, u"C00"_s)).isEmpty());
        // This name occurs only in the earlier replacement from the fixture, so the result must
        // leave out the one made in this test.
        QCOMPARE(listed(f.db(), LossService::replacementSearch(RF::Name, u"王五"_s)),
                 ids(u"select id from zsgs where jkh='OLD9'"_s));
    }
};

// The generated moc code follows the class definition it needs, as the class is declared here and
// not in a header.
HYJF_TEST(LossServiceTest)
#include "LossServiceTest.moc"
