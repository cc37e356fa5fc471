// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberLookup.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// The order of the fields matters: tests fill them by position, as in {card, name, category,
// points, issued}, and designated initializers must follow the declaration order too.
struct M {
    QString card;
    QString name;
    QString category = u"普通卡"_s;
    double points = 0;
    QString issued = u"2024-01-01"_s;
    QString idNumber = {};
    QString landline = {};
    QString mobile = {};
};

// A failed insert ends the program, since a missing member would otherwise show up as a puzzling
// search result. The id has to be read before another insert on the same connection replaces it.
qint64 addMember(store::Database& db, const M& m) {
    if (!db.execute(
            u"insert into hy(hykh,hyxm,klb,jf,qyrq,sfzh,gddh,sjhm) "
            "values(?,?,?,?,?,?,?,?)"_s,
            {m.card, m.name, m.category, m.points, m.issued, m.idNumber, m.landline, m.mobile}))
        qFatal("insert failed: %s", qPrintable(db.lastError()));
    return db.lastInsertId();
}

QStringList cards(const QList<members::SearchHit>& hits) {
    QStringList out;
    for (const members::SearchHit& h : hits)
        out << h.card;
    return out;
}

// The cards the all-members list shows for a filter, in list order.
QStringList listed(store::Database& db, const members::MemberFilter& filter) {
    // The helper is meant for filters that are accepted. A refused filter or a failed load ends
    // the program, so neither can pass for an empty list.
    const store::Fetched<store::ListQuery> query = members::MemberLookup::allMembersQuery(filter);
    if (!query)
        qFatal("refused: %s", qPrintable(query.message()));
    store::ListModel model(db);
    const store::Fetched<qint64> rows = model.load(*query);
    if (!rows)
        qFatal("list failed: %s", qPrintable(rows.message()));
    QStringList out;
    // The model gives row ids, and each is turned into its card by a query of its own. This keeps
    // the list order, which the tests compare.
    for (const qint64 id : listedIds(model))
        out << db.scalar(u"select hykh from hy where id=?"_s, {id})->toString();
    return out;
}

} // namespace

// These tests cover the three ways to find members: byCard() for one exact card, search() for text
// within one column, and allMembersQuery(), which only builds a query that listed() then runs
// through the list model. Each distinguishes an empty result from a failure or a refusal, which
// carries a message.
class MemberLookupTest : public QObject {
    Q_OBJECT
private slots:
    void byCardReadsTheMemberAndTheLossFlag() {
        TempHome home;
        auto& db = home.db();
        // A second member makes sure the lookup picks by card. It is inserted without a loss flag,
        // so its false value further down comes from the column's default.
        addMember(db, {u"A1"_s, u"李四"_s});
        // The doubled quote is SQL for a single one, so the stored card is X'1. The lookup must
        // find it without the quote breaking the statement.
        db.execute(u"insert into hy(hykh,klb,hyxm,xb,sfzh,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz) "
                   "values('X''1','金卡','张三','男','110','1990-02-03',12.5,'北京','0101',"
                   "'139','2020-05-06',1)"_s);
        members::MemberLookup lookup(db);

        const auto found = lookup.byCard(u"X'1"_s);
        QVERIFY(found);
        QVERIFY(found->has_value());
        // The first star unwraps the fetched result and the second the optional member inside it,
        // so both have to be checked beforehand.
        const members::Member& m = **found;
        QCOMPARE(m.card, u"X'1"_s);
        QCOMPARE(m.category, u"金卡"_s);
        QCOMPARE(m.name, u"张三"_s);
        QCOMPARE(m.sex, u"男"_s);
        QCOMPARE(m.idNumber, u"110"_s);
        QCOMPARE(m.birthday, u"1990-02-03"_s);
        QCOMPARE(m.points.text(), u"12.5"_s);
        QCOMPARE(m.address, u"北京"_s);
        QCOMPARE(m.landline, u"0101"_s);
        QCOMPARE(m.mobile, u"139"_s);
        QCOMPARE(m.issued, u"2020-05-06"_s);
        QVERIFY(m.verbalLoss);
        QVERIFY(!(*lookup.byCard(u"A1"_s))->verbalLoss);

        // Not found is a value, not a failure: a quote, a wildcard and the empty card alike.
        for (const QString& card : {u"X"_s, u"X'"_s, u"%"_s, u""_s}) {
            const auto none = lookup.byCard(card);
            QVERIFY(none);
            QVERIFY(!none->has_value());
        }

        // Reads of hy fail from here on, so this has to come after the successful lookups. A1 does
        // exist, which shows that a failed read is not reported as a member not found.
        DeniedReads denied(db, u"hy"_s);
        const auto failed = lookup.byCard(u"A1"_s);
        QVERIFY(!failed);
        QCOMPARE(failed.message(), u"读取会员资料失败!"_s);
    }

    // Each box searches its own column; the text is found anywhere, taken literally.
    void searchFindsTheTextAnywhere_data() {
        QTest::addColumn<members::SearchField>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        // The text is found at the start in c1 and c5 and at the end in c3. The hits come in the
        // order the members were added.
        QTest::newRow("name, ascending id")
            << members::SearchField::Name << u"张"_s << QStringList{u"c1"_s, u"c3"_s, u"c5"_s};
        QTest::newRow("identity number")
            << members::SearchField::IdNumber << u"0x"_s << QStringList{u"c2"_s};
        QTest::newRow("landline") << members::SearchField::Landline << u"88"_s
                                  << QStringList{u"c3"_s};
        QTest::newRow("mobile") << members::SearchField::Mobile << u"139"_s
                                << QStringList{u"c1"_s, u"c4"_s};
        QTest::newRow("quote literally")
            << members::SearchField::Name << u"O'"_s << QStringList{u"c4"_s};
        // As a LIKE pattern, %5%% would also match the 5 in "axb 5x" of c6. Only c5 really
        // contains 5%.
        QTest::newRow("percent is no wildcard")
            << members::SearchField::Name << u"5%"_s << QStringList{u"c5"_s};
        // Here the underscore would stand for any single character and let axb of c6 match as well
        // as a_b of c2.
        QTest::newRow("underscore is no wildcard")
            << members::SearchField::Name << u"a_b"_s << QStringList{u"c2"_s};
        // Members without a mobile number are listed too, although the search is on that column:
        // only c1 and c4 have one.
        QTest::newRow("empty text lists everyone")
            << members::SearchField::Mobile << u""_s
            << QStringList{u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"c5"_s, u"c6"_s};
        QTest::newRow("nothing") << members::SearchField::Name << u"王"_s << QStringList{};
    }
    void searchFindsTheTextAnywhere() {
        QFETCH(members::SearchField, field);
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        TempHome home;
        auto& db = home.db();
        addMember(db, {.card = u"c1"_s, .name = u"张三"_s, .mobile = u"13900"_s});
        addMember(db, {.card = u"c2"_s, .name = u"a_b"_s, .idNumber = u"110x"_s});
        addMember(db, {.card = u"c3"_s, .name = u"小张"_s, .landline = u"0881"_s});
        addMember(db, {.card = u"c4"_s, .name = u"O'Neil"_s, .mobile = u"1391"_s});
        addMember(db, {.card = u"c5"_s, .name = u"张5%"_s});
        addMember(db, {.card = u"c6"_s, .name = u"axb 5x"_s}); // what wildcards would find

        const auto hits = members::MemberLookup(db).search(field, text);
        QVERIFY(hits);
        // The fetched list named cards hides the helper of the same name, so the helper is called
        // with a leading ::.
        QCOMPARE(::cards(*hits), cards);
    }

    // Paging goes by id and not by offset: the third argument is the last id already seen and the
    // fourth the page size. Starting after 0 gives p0 and p1, and passing the id of p1 gives p2
    // and p3, so no member is repeated or skipped.
    void searchReadsPageByPage() {
        TempHome home;
        auto& db = home.db();
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i)
            ids << addMember(db, {u"p"_s + QString::number(i), u"赵"_s});
        members::MemberLookup lookup(db);
        const auto first = lookup.search(members::SearchField::Name, u"赵"_s, 0, 2);
        QCOMPARE(::cards(*first), (QStringList{u"p0"_s, u"p1"_s}));
        const auto next = lookup.search(members::SearchField::Name, u"赵"_s, ids.at(1), 2);
        QCOMPARE(::cards(*next), (QStringList{u"p2"_s, u"p3"_s}));

        DeniedReads denied(db, u"hy"_s);
        const auto failed = lookup.search(members::SearchField::Name, u"赵"_s);
        QVERIFY(!failed);
        QCOMPARE(failed.message(), u"查找会员失败!"_s);
    }

    void allMembersConditions() {
        TempHome home;
        auto& db = home.db();
        // The members sit on and just beside the limits used below: 99.99 and 100.01 points around
        // 100, and issue dates one day before 2024-01-01 and one day after 2024-06-30.
        addMember(db, {u"d0"_s, u"a"_s, u"普通卡"_s, 99.99, u"2023-12-31"_s});
        addMember(db, {u"d1"_s, u"b"_s, u"VIP金卡"_s, 100, u"2024-01-01"_s});
        addMember(db, {u"d2"_s, u"c"_s, u"金卡"_s, 100, u"2024-06-30"_s});
        addMember(db, {u"d3"_s, u"d"_s, u"银卡"_s, 100.01, u"2024-07-01"_s});
        addMember(db, {u"d4"_s, u"e"_s, u"金_卡"_s, 5, u"2024-03-01"_s});

        members::MemberFilter none;
        QCOMPARE(listed(db, none), (QStringList{u"d0"_s, u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s}));

        // Both ends of the range count: d1 was issued on the first day and d2 on the last, while
        // d0 and d3 miss by one day.
        members::MemberFilter dates;
        dates.byIssueDate = true;
        dates.issuedFrom = QDate(2024, 1, 1);
        dates.issuedTo = QDate(2024, 6, 30);
        QCOMPARE(listed(db, dates), (QStringList{u"d1"_s, u"d2"_s, u"d4"_s}));

        // The limits are the texts as typed, and blanks around them are ignored. A range from 100
        // to 100 is valid and finds exactly the members with 100 points.
        members::MemberFilter points;
        points.byPoints = true;
        points.pointsFrom = u"100"_s;
        points.pointsTo = u" 100.00 "_s;
        QCOMPARE(listed(db, points), (QStringList{u"d1"_s, u"d2"_s}));

        // The category is found anywhere in the text, so 金卡 also finds VIP金卡. It does not find
        // 金_卡, where another character stands in between.
        members::MemberFilter category;
        category.byCategory = true;
        category.category = u"金卡"_s;
        QCOMPARE(listed(db, category), (QStringList{u"d1"_s, u"d2"_s}));

        // All three at once are joined with AND.
        members::MemberFilter all = points;
        // The points leave d1 and d2, and the later start date drops d1, issued on 2024-01-01. The
        // category alone would also let d4 in, but its 5 points rule it out.
        all.byIssueDate = true;
        all.issuedFrom = QDate(2024, 2, 1);
        all.issuedTo = QDate(2024, 12, 31);
        all.byCategory = true;
        all.category = u"金"_s;
        QCOMPARE(listed(db, all), (QStringList{u"d2"_s}));
    }

    void pointsRangeRefused_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // One missing limit is refused with the same message as two, and a limit made only of
        // blanks counts as missing.
        const QString empty = u"请输入积分区间的最低积分和最高积分!"_s;
        QTest::newRow("both empty") << u""_s << u""_s << empty;
        QTest::newRow("lowest blank") << u"  "_s << u"100"_s << empty;
        QTest::newRow("highest empty") << u"0"_s << u""_s << empty;
        QTest::newRow("text") << u"0"_s << u"abc"_s << u"积分区间必须是数字!"_s;
        // The lowest limit is a proper number here, so the refusal is about its size and has a
        // message of its own.
        QTest::newRow("beyond storage") << u"100000000000000"_s << u"1"_s << u"积分区间数值过大!"_s;
    }
    void pointsRangeRefused() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        // No database is needed, because the range is checked while the query is built. byPoints
        // must be set, as it is the switch that makes the limits count.
        members::MemberFilter f;
        f.byPoints = true;
        f.pointsFrom = from;
        f.pointsTo = to;
        const auto query = members::MemberLookup::allMembersQuery(f);
        QVERIFY(!query);
        QCOMPARE(query.message(), message);
    }
};

HYJF_TEST(MemberLookupTest)
#include "MemberLookupTest.moc"
