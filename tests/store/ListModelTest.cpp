// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ListModel.h"
#include "store/ListSettings.h"
#include "store/Summary.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace testing;

namespace {

// 1,050 members over several pages: names and addresses repeat (ties broken by id), every
// seventh birthday is unset (NULL sorts first), points vary, remarks share long beginnings
// and some end in characters beyond U+FFFF.
void addMembers(store::Database& db, int count) {
    // One transaction around the inserts keeps a thousand rows quick to write. The QVERIFYs in
    // this helper return only from the helper, so a failed insert marks the test as failed but the
    // caller still runs on.
    store::Transaction tx(db);
    const QString beginning = QStringLiteral("这是一段很长的共同开头这是一段很长的共同开头");
    // The full-width mark is U+FF01 and the emoji lies above U+FFFF. By code point the emoji sorts
    // last, but by UTF-16 units its surrogate (0xD83D) sorts before 0xFF01, so a plain QString
    // comparison would disagree with a database that orders by code point.
    const QStringList endings{QStringLiteral("！"), QStringLiteral("😀"), QStringLiteral("a"),
                              QString()};
    for (int i = 1; i <= count; ++i) {
        // The parts stay in ranges that always give a real date: years 1950 to 1989, months 01 to
        // 09, days 10 to 19. Member 1 gets 1951-02-11; member 7 is the first without a birthday.
        const QVariant birthday =
            i % 7 == 0
                ? QVariant()
                : QVariant(
                      QStringLiteral("19%1-0%2-1%3").arg(50 + i % 40).arg(1 + i % 9).arg(i % 10));
        // Three digits and four endings give twelve different remarks, all with the same first 22
        // characters, so an order decided on a short prefix alone would be wrong. Member 1 gets
        // the digit 1 and the emoji; member 5 gets none.
        const QString remark =
            i % 5 == 0 ? QString()
                       : beginning + QString::number(i % 3) + endings.at(i % endings.size());
        // Member 1 becomes K00001, 会员1, 金卡, 1.5 points, 路7号. There are 13 names, 31 addresses and
        // points from 0.5 to 49.5, while the card number is unique. The tests count on a fresh
        // table, where member i also has id i.
        QVERIFY(db.execute(
            QStringLiteral(
                "insert into hy(hykh, hyxm, klb, jf, sr, dz, bz) values(?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')),
             QStringLiteral("会员%1").arg(i % 13),
             i % 2 ? QStringLiteral("金卡") : QStringLiteral("银卡"), double(i % 50) + 0.5,
             birthday, QStringLiteral("路%1号").arg((i * 7) % 31), remark}));
    }
    QVERIFY(tx.commit());
}

// Flattens the column settings into one string per row, in id order, so that two calls can be
// compared to prove that a failed save changed nothing. A NULL and an empty text look alike here.
QStringList lbszState(store::Database& db) {
    QStringList rows;
    db.forEach(QStringLiteral("select bm, btm, lk, xs, wz from lbsz order by id"), {},
               [&rows](const store::Row& r) {
                   QStringList cells;
                   for (const QVariant& v : r)
                       cells << v.toString();
                   rows << cells.join(QLatin1Char('|'));
               });
    return rows;
}

// The statements the connection runs while it lives.
class Trace {
public:
    // The callback holds this object's address, which is why copying is deleted. Only statements
    // run after this point are recorded, so a test sets up its rows first.
    explicit Trace(store::Database& db) : db_(db) {
        db_.setTrace([this](const QString& sql) { seen << sql; });
    }
    // Clears the callback before the list it writes to is gone. It leaves no callback at all
    // rather than putting back an earlier one, so two traces on one connection must not overlap.
    ~Trace() { db_.setTrace({}); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    // Matches a piece of the text anywhere in a statement, with case and spacing exactly as given.
    bool contains(const QString& text) const {
        return std::any_of(seen.begin(), seen.end(),
                           [&text](const QString& sql) { return sql.contains(text); });
    }
    QStringList seen;

private:
    store::Database& db_;
};

const QString hy = QStringLiteral("hy");

} // namespace

// Checks the list model against the database itself: most expected orders come from a plain select
// run beside the model, not from fixed lists. Each test function makes its own TempHome, so none
// depends on rows or settings another has left. Qt Test runs a function once for each row of its
// _data partner.
class ListModelTest : public QObject {
    Q_OBJECT
private slots:
    // Every row, reached in an order that jumps to the end, back and across pages, has the
    // id the database gives at that position; a row is found again by its id. An order no
    // index gives is worked out once and its pages read by id; an indexed one never is.
    void rowsFollowTheDatabaseOrder_data() {
        QTest::addColumn<QString>("callerOrder");
        QTest::addColumn<QString>("sortColumn"); // header sort, empty for none
        QTest::addColumn<int>("direction");
        // Ties go by id in the direction of the sort: a descending header sort expects "id desc"
        // too, so descending is the exact reverse of ascending.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("byId");
        const int up = Qt::AscendingOrder;
        const int down = Qt::DescendingOrder;
        QTest::newRow("default id") << QString() << QString() << 0
                                    << QStringLiteral("select id from hy order by id") << false;
        // No id is needed in the expected order, because hykh is unique in the fixture and already
        // settles ties in jf.
        QTest::newRow("caller order")
            << QStringLiteral("jf desc, hykh") << QString() << 0
            << QStringLiteral("select id from hy order by jf desc, hykh") << true;
        QTest::newRow("name ascending")
            << QString() << QStringLiteral("hyxm") << up
            << QStringLiteral("select id from hy order by hyxm, id") << false;
        QTest::newRow("name descending")
            << QString() << QStringLiteral("hyxm") << down
            << QStringLiteral("select id from hy order by hyxm desc, id desc") << false;
        QTest::newRow("address ascending")
            << QString() << QStringLiteral("dz") << up
            << QStringLiteral("select id from hy order by dz, id") << false;
        QTest::newRow("address descending")
            << QString() << QStringLiteral("dz") << down
            << QStringLiteral("select id from hy order by dz desc, id desc") << false;
        // The header sort replaces the caller's order instead of refining it: members with equal
        // points come by id, not by hyxm.
        QTest::newRow("points over a caller order")
            << QStringLiteral("hyxm desc, id desc") << QStringLiteral("jf") << up
            << QStringLiteral("select id from hy order by jf, id") << false;
        QTest::newRow("remark, long shared beginnings")
            << QString() << QStringLiteral("bz") << up
            << QStringLiteral("select id from hy order by bz, id") << false;
        QTest::newRow("remark, descending")
            << QString() << QStringLiteral("bz") << down
            << QStringLiteral("select id from hy order by bz desc, id desc") << false;
        QTest::newRow("birthday with unset, ascending")
            << QString() << QStringLiteral("sr") << up
            << QStringLiteral("select id from hy order by sr, id") << false;
        QTest::newRow("birthday with unset, descending")
            << QString() << QStringLiteral("sr") << down
            << QStringLiteral("select id from hy order by sr desc, id desc") << false;
        // Every member column has an index for the header sorts; orders of two columns are
        // still worked out once by id.
        QTest::newRow("remark and name, long shared beginnings, by ids")
            << QStringLiteral("bz, hyxm") << QString() << 0
            << QStringLiteral("select id from hy order by bz, hyxm, id") << true;
        QTest::newRow("birthday with unset and name, descending, by ids")
            << QStringLiteral("sr desc, hyxm desc") << QString() << 0
            << QStringLiteral("select id from hy order by sr desc, hyxm desc, id desc") << true;
    }
    void rowsFollowTheDatabaseOrder() {
        QFETCH(QString, callerOrder);
        QFETCH(QString, sortColumn);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        QFETCH(bool, byId);
        TempHome home;
        addMembers(home.db(), 1050);
        store::ListModel model(home.db());
        // Set up after the inserts and before the load, so that the trace holds what the model
        // runs.
        Trace trace(home.db());
        const store::Fetched<qint64> n =
            model.load(store::ListQuery::filtered(hy, {}, {}, callerOrder));
        QVERIFY(n.ok());
        QCOMPARE(*n, 1050);
        if (!sortColumn.isEmpty()) {
            // The column is looked up after the load, since the model has no columns before it.
            // sortBy takes the position in the view, not the database name.
            QVERIFY(model.sortBy(columnOf(model, sortColumn), Qt::SortOrder(direction)).ok());
            QCOMPARE(model.sortColumn(), columnOf(model, sortColumn));
        }
        // Reading a row makes the model fetch a page before the trace is examined; a list paged by
        // ids shows its "where id in (" statement only when a page is read.
        QVERIFY(model.idAt(0) > 0);
        // The server picks a sort or an index by its own costs; the order is the same.
        if (!TempHome::onServer())
            QCOMPARE(trace.contains(QStringLiteral(" where id in (")), byId);
        const QList<qint64> want = idsOf(home.db(), expected);
        QCOMPARE(want.size(), 1050);
        // Starts at the last row, then jumps about, with 201, 199 and 200 out of turn, and finally
        // walks backwards over the whole list. A row's id must not depend on which rows were read
        // before it.
        QList<int> visit{1049, 0, 1048, 500, 201, 199, 200, 850, 600, 400};
        for (int r = 1049; r >= 0; --r)
            visit << r;
        for (int r : std::as_const(visit))
            QCOMPARE(model.idAt(r), want.at(r));
        for (int r : {0, 199, 200, 777, 1049})
            QCOMPARE(model.rowOfId(want.at(r)), qint64(r));
        // One past the last row and an id that is not in the table both answer -1; neither is an
        // error.
        QCOMPARE(model.idAt(1050), qint64(-1));
        QCOMPARE(model.rowOfId(99999), qint64(-1));

        // Back to the caller's order, and a reload keeps the header sort.
        // Without a header sort the list is in the caller's order, ties by id as above.
        QVERIFY(model.sortBy(-1, Qt::AscendingOrder).ok());
        // With a header sort in the data row, the expected order falls back to the caller's, or to
        // id if there was none. The only row having both gives "hyxm desc, id desc", which already
        // settles ties.
        QCOMPARE(listedIds(model),
                 idsOf(home.db(),
                       sortColumn.isEmpty()
                           ? expected
                           : QStringLiteral("select id from hy order by ") +
                                 (callerOrder.isEmpty() ? QStringLiteral("id") : callerOrder)));
        if (!sortColumn.isEmpty()) {
            QVERIFY(model.sortBy(columnOf(model, sortColumn), Qt::SortOrder(direction)).ok());
            QCOMPARE(*model.reload(), 1050);
            QCOMPARE(listedIds(model), want);
        }
    }

    // A long list is sorted in two halves and merged; the merged order is the database's.
    void longListSortedLikeTheDatabase() {
        TempHome home;
        // The summaries are counted once after the rows rather than row by row.
        store::Transaction tx(home.db());
        // The order matters: pause before the bulk insert, rebuild after it, and commit last, so
        // that the rows and their summaries become visible together.
        QVERIFY(store::pauseSummaries(home.db()));
        // As 7919 and 1000 share no factor, the 120000 rows spread evenly over 1000 addresses, 120
        // rows each, and row 1 gets 城市919. Every address is therefore a long run of ties that only
        // the descending id can settle, also where the two halves meet.
        QVERIFY(home.db().execute(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120000) "
            "insert into hy(hykh, dz) select 'K' || i, '城市' || (i * 7919 % 1000) from n")));
        QVERIFY(store::rebuildSummaries(home.db()));
        QVERIFY(tx.commit());
        store::ListModel model(home.db());
        QCOMPARE(*model.load(store::ListQuery::all(hy)), 120000);
        QVERIFY(model.sortBy(columnOf(model, QStringLiteral("dz")), Qt::DescendingOrder).ok());
        QCOMPARE(listedIds(model),
                 idsOf(home.db(), QStringLiteral("select id from hy order by dz desc, id desc")));
    }

    // A view's model shows the first page at once and counts the rest from the event loop;
    // a count that arrives after a newer load must not touch it. A sort worked out in a
    // temporary table knows the count at once.
    void countAfterFirstScreen() {
        TempHome home;
        addMembers(home.db(), 1050);
        store::ListModel model(home.db());
        // Must be set before the load: with this mode load answers with one page's worth of rows
        // and the real count follows later.
        model.setCounting(store::ListModel::Counting::AfterFirstScreen);
        QSignalSpy known(&model, &store::ListModel::rowCountKnown);
        QCOMPARE(*model.load(store::ListQuery::all(hy)), qint64(store::ListModel::pageSize));
        QVERIFY(model.countPending());
        // Rows of the first page can be read while the count is still pending.
        QCOMPARE(model.idAt(0), qint64(1));
        // QTRY_COMPARE keeps the event loop turning until the count arrives; a plain QCOMPARE
        // would still see the provisional one.
        QTRY_COMPARE(model.rowCount(), 1050);
        QCOMPARE(known.size(), 1);
        QCOMPARE(known.first().first().toLongLong(), qint64(1050));
        QCOMPARE(model.idAt(1049), qint64(1050));

        known.clear();
        // This load leaves its count pending on purpose, and the filtered load follows before the
        // event loop has run.
        QVERIFY(model.load(store::ListQuery::all(hy)).ok());
        // Only members with i % 50 == 49 have 49.5 points: 49, 99 and so on up to 1049, which
        // makes 21. So few rows fit in the first page, and the count is known without a second
        // step.
        QCOMPARE(*model.load(store::ListQuery::filtered(hy, QStringLiteral("jf >= ?"), {49.0})),
                 qint64(21));
        QVERIFY(!model.countPending());
        // Gives the first load's count its chance to arrive. The list must stay at 21 rows, and
        // the one signal shows that the outdated count was not announced.
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 21);
        QCOMPARE(known.size(), 1);

        known.clear();
        QVERIFY(model.load(store::ListQuery::all(hy)).ok());
        QVERIFY(model.countPending());
        // A header sort from an index leaves the count to the event loop, as the load did.
        QVERIFY(model.sortBy(columnOf(model, QStringLiteral("dz")), Qt::AscendingOrder).ok());
        // The load and the sort each came before the count could run, yet one pass of the event
        // loop must settle it with a single signal.
        QCoreApplication::processEvents();
        QVERIFY(!model.countPending());
        QCOMPARE(model.rowCount(), 1050);
        QCOMPARE(known.size(), 1);
        QCOMPARE(known.first().first().toLongLong(), qint64(1050));
    }

    // The query's values reach the database bound, in either way of paging.
    void conditionValuesAreBound_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("rows");
        // Gold cards are the odd members, and 40 points or more means i % 50 from 40 to 49. That
        // leaves 41, 43, 45, 47, 49 and 91, 93, 95, 97, 99.
        QTest::newRow("gold") << QStringLiteral("金卡") << 10;
        // Put into the statement as text, this value would close the quote and change the
        // condition. Bound, it is just a card name that no member has, so the list is empty.
        QTest::newRow("quote in the value") << QStringLiteral("x' or '1'='1") << 0;
    }
    void conditionValuesAreBound() {
        QFETCH(QString, card);
        QFETCH(int, rows);
        TempHome home;
        addMembers(home.db(), 100);
        store::ListModel model(home.db());
        const QString condition = QStringLiteral("klb = ? and jf >= ?");
        // The values go in the order of the question marks: card first, then points.
        QCOMPARE(*model.load(store::ListQuery::filtered(hy, condition, {card, 40.0})),
                 qint64(rows));
        QCOMPARE(model.rowCount(), rows);
        const QList<qint64> want = idsOf(
            home.db(), QStringLiteral("select id from hy where klb = ? and jf >= ? order by id"),
            {card, 40.0});
        for (int r = 0; r < rows; ++r) {
            QCOMPARE(model.idAt(r), want.at(r));
            QCOMPARE(model.data(model.index(r, 0), store::ListModel::IdRole).toLongLong(),
                     want.at(r));
        }
        // A row outside the condition has no place in the list.
        QCOMPARE(model.rowOfId(2), qint64(-1));

        // The sort builds a new statement, which must carry the condition and its values along;
        // the same rows are expected, only reordered.
        QVERIFY(model.sortBy(columnOf(model, QStringLiteral("dz")), Qt::DescendingOrder).ok());
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(listedIds(model),
                 idsOf(home.db(),
                       QStringLiteral("select id from hy where klb = ? and jf >= ? "
                                      "order by dz desc, id desc"),
                       {card, 40.0}));
        QCOMPARE(model.rowOfId(2), qint64(-1));
        QCOMPARE(home.db().scalar(QStringLiteral("select count(*) from hy"))->toInt(), 100);
    }

    // A read that fails says so with its message; it never passes for an empty list.
    void failedReadsGiveTheirMessage_data() {
        QTest::addColumn<QString>("denied"); // table whose reads fail
        QTest::addColumn<QString>("message");
        QTest::newRow("rows") << QStringLiteral("hy") << QStringLiteral("读取列表失败!请退出重试");
        QTest::newRow("column settings")
            << QStringLiteral("lbsz") << QStringLiteral("读取显示列失败!请退出重试");
    }
    void failedReadsGiveTheirMessage() {
        QFETCH(QString, denied);
        QFETCH(QString, message);
        TempHome home;
        addMembers(home.db(), 300);
        store::ListModel model(home.db());
        QSignalSpy known(&model, &store::ListModel::rowCountKnown);
        {
            // Reads of the named table fail while this object lives. The block ends it, so that
            // the load further down succeeds on the same model.
            DeniedReads deny(home.db(), denied);
            const store::Fetched<qint64> n = model.load(store::ListQuery::all(hy));
            QVERIFY(!n.ok());
            QCOMPARE(n.message(), message);
            // A failed load leaves no columns, no rows and no count signal, so a view cannot take
            // it for a finished empty list.
            QCOMPARE(model.columnCount(), 0);
            QCOMPARE(model.rowCount(), 0);
            QCOMPARE(known.size(), 0);
        }
        // The column chooser reads the same settings and must fail with the same message. The page
        // reads below concern the other data row, hence the early return.
        if (denied == QStringLiteral("lbsz")) {
            const auto chooserEntries = store::columnChoices(home.db(), hy);
            QVERIFY(chooserEntries.ok());
            DeniedReads deny(home.db(), denied);
            QCOMPARE(store::columnChoices(home.db(), hy).message(), message);
            return;
        }
        // Loaded, then a page cannot be read: the model sends the message once.
        QCOMPARE(*model.load(store::ListQuery::all(hy)), 300);
        // Reads the first page while reads still work. Row 250 is not held yet, so asking for it
        // under the denial has to go to the database and fail.
        QCOMPARE(model.idAt(0), qint64(1));
        QSignalSpy failed(&model, &store::ListModel::readFailed);
        DeniedReads deny(home.db(), denied);
        QCOMPARE(model.idAt(250), qint64(-1));
        // A second failed read, this time through data(), which answers with an invalid QVariant.
        // Together with the one above it must still give only one signal.
        QCOMPARE(model.data(model.index(299, 0)), QVariant());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), message);
        // Another turn of the event loop, in case a second signal was queued.
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 1);
    }

    // A sort whose order cannot be worked out leaves the rows in their previous order.
    void failedSortKeepsTheOrder() {
        TempHome home;
        addMembers(home.db(), 450);
        store::ListModel model(home.db());
        QVERIFY(model.load(store::ListQuery::all(hy)).ok());
        QVERIFY(model.sortBy(columnOf(model, QStringLiteral("jf")), Qt::DescendingOrder).ok());
        // The starting order is itself a header sort, so falling back to plain id order would not
        // pass for keeping it.
        const QList<qint64> before = listedIds(model);
        {
            DeniedReads deny(home.db(), QStringLiteral("hy"));
            const store::Result sorted =
                model.sortBy(columnOf(model, QStringLiteral("dz")), Qt::AscendingOrder);
            QVERIFY(!sorted.ok());
            QCOMPARE(sorted.message(), QStringLiteral("读取列表失败!请退出重试"));
        }
        // The column and direction must go with the rows still listed, or the header would show a
        // sort that never took place.
        QCOMPARE(model.sortColumn(), columnOf(model, QStringLiteral("jf")));
        QCOMPARE(model.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(listedIds(model), before);
        // The way back from id to row must also follow the kept order, not the one that failed.
        QCOMPARE(model.rowOfId(before.at(321)), qint64(321));
    }

    // Numbers drop needless zeros, so 100.0 shows as 100 and 9.5 stays 9.5. The flag column shows
    // 是 or 否 for 1 and 0, and an unset date shows as empty text.
    void cellText_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << QStringLiteral("jf") << QVariant(9.5) << QStringLiteral("9.5");
        QTest::newRow("two places")
            << QStringLiteral("tcbl") << QVariant(3.33) << QStringLiteral("3.33");
        QTest::newRow("whole") << QStringLiteral("jf") << QVariant(100.0) << QStringLiteral("100");
        QTest::newRow("yes") << QStringLiteral("ktgsbz") << QVariant(1) << QStringLiteral("是");
        QTest::newRow("no") << QStringLiteral("ktgsbz") << QVariant(0) << QStringLiteral("否");
        QTest::newRow("date") << QStringLiteral("sr") << QVariant(QStringLiteral("1990-05-06"))
                              << QStringLiteral("1990-05-06");
        QTest::newRow("unset date") << QStringLiteral("qyrq") << QVariant() << QString();
    }
    void cellText() {
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        TempHome home;
        QVERIFY(home.db().execute(QStringLiteral("insert into hy(hykh) values('1')")));
        // A column name cannot be bound, so it is joined into the statement; it comes only from
        // the table of cases above. The stored value is bound.
        QVERIFY(home.db().execute(
            QStringLiteral("update hy set ") + column + QStringLiteral(" = ?"), {stored}));
        store::ListModel model(home.db());
        QCOMPARE(*model.load(store::ListQuery::all(hy)), 1);
        QCOMPARE(model.data(model.index(0, columnOf(model, column))).toString(), shown);
    }

    // The two ledgers are lists of their own: a file that met them in an upgrade gets their
    // default columns once, and their amounts in fen show as yuan.
    void ledgerLists() {
        TempHome home;
        auto& db = home.db();
        // Takes away the settings of both ledgers to imitate a file from before they existed.
        QVERIFY(db.execute(QStringLiteral("delete from lbsz where bm in ('czmx','jcmx')")));
        QVERIFY(store::addMissingListColumns(db, {QStringLiteral("czmx"), QStringLiteral("jcmx")}));
        // The second call must find the columns present and add nothing; otherwise the counts
        // below would be 26 instead of 13.
        QVERIFY(store::addMissingListColumns(db, {QStringLiteral("czmx"), QStringLiteral("jcmx")}));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from lbsz where bm='czmx'"))->toInt(),
                 13);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from lbsz where bm='jcmx'"))->toInt(),
                 13);
        // Amounts are stored as whole fen: 123456 shows as 1234.56, and -550 as -5.5, with its
        // sign and without a trailing zero.
        QVERIFY(db.execute(QStringLiteral(
            "insert into czmx(hyid,lx,je,bjbd,zsbd,mjh) values(1,'充值',123456,123456,-550,'k')")));
        QVERIFY(db.execute(QStringLiteral(
            "insert into jcmx(jckid,hyid,lx,csbd,sycs,mjh) values(1,1,'消费',-1,4,'k')")));
        store::ListModel ledger(db);
        QCOMPARE(*ledger.load(store::ListQuery::all(QStringLiteral("czmx"))), 1);
        QCOMPARE(ledger.data(ledger.index(0, columnOf(ledger, QStringLiteral("je")))).toString(),
                 QStringLiteral("1234.56"));
        QCOMPARE(ledger.data(ledger.index(0, columnOf(ledger, QStringLiteral("zsbd")))).toString(),
                 QStringLiteral("-5.5"));
        store::ListModel uses(db);
        QCOMPARE(*uses.load(store::ListQuery::all(QStringLiteral("jcmx"))), 1);
        // A change in uses is a plain number, so -1 stays -1 and is not divided by 100 as the
        // amounts in the other ledger are.
        QCOMPARE(uses.data(uses.index(0, columnOf(uses, QStringLiteral("csbd")))).toString(),
                 QStringLiteral("-1"));
        QCOMPARE(
            uses.data(uses.index(0, columnOf(uses, QStringLiteral("sycs"))), Qt::TextAlignmentRole)
                .toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
    }

    // A column name in lbsz that is not a column of the table is left out before any
    // statement is made; the other columns still load and the table is untouched.
    void unknownColumnRefused_data() {
        QTest::addColumn<QString>("column");
        QTest::newRow("statement") << QStringLiteral("hyxm from hy; drop table hy --");
        QTest::newRow("unknown name") << QStringLiteral("nosuch");
    }
    void unknownColumnRefused() {
        QFETCH(QString, column);
        TempHome home;
        auto& db = home.db();
        addMembers(db, 3);
        // The row is marked as shown (xs = 1) and placed at 0, so it competes for the front of the
        // list. The value is bound here, which lets any text be stored as a column name.
        QVERIFY(db.execute(QStringLiteral("insert into lbsz(bm, zdm, btm, lk, xs, wz, bh) "
                                          "values('hy', ?, '坏列', 80, 1, 0, 18)"),
                           {column}));
        store::ListModel model(db);
        QStringList seen;
        qint64 rows = -1;
        QString first;
        {
            Trace trace(db);
            rows = *model.load(store::ListQuery::all(hy));
            // Reading a cell fetches a page while the trace is alive, so the page's statement is
            // checked as well as those of the load.
            first = model.data(model.index(0, 0)).toString();
            // Copied out because the trace ends with the block, and the checks below need the
            // list.
            seen = trace.seen;
        }
        QCOMPARE(rows, 3);
        // The 17 default columns remain, and the first cell is still the card number, so the
        // refused entry left no gap or shift.
        QCOMPARE(model.columnCount(), 17);
        QCOMPARE(first, QStringLiteral("K00001"));
        for (const QString& sql : std::as_const(seen))
            QVERIFY2(!sql.contains(column), qPrintable(sql));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from hy"))->toInt(), 3);
    }

    // A table outside the lists, a key that is no table name, and an unknown column in the
    // caller's order are all refused alike: the general read message, no columns and no rows.
    void notAListKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("order");
        QTest::newRow("operators") << QStringLiteral("czygl") << QString();
        QTest::newRow("unknown") << QStringLiteral("hy; drop table hy") << QString();
        QTest::newRow("unknown order column") << QStringLiteral("hy") << QStringLiteral("nosuch");
    }
    void notAListKey() {
        QFETCH(QString, key);
        QFETCH(QString, order);
        TempHome home;
        store::ListModel model(home.db());
        const store::Fetched<qint64> n = model.load(store::ListQuery::filtered(key, {}, {}, order));
        QVERIFY(!n.ok());
        QCOMPARE(n.message(), QStringLiteral("读取列表失败!请退出重试"));
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    // Hiding all columns is a valid setting, not a failure: the load succeeds but answers 0 rows
    // and 0 columns, although the table holds three members.
    void keyWithoutShownColumns() {
        TempHome home;
        addMembers(home.db(), 3);
        QVERIFY(home.db().execute(QStringLiteral("update lbsz set xs = 0 where bm = 'hy'")));
        store::ListModel model(home.db());
        const store::Fetched<qint64> n = model.load(store::ListQuery::all(hy));
        QVERIFY(n.ok());
        QCOMPARE(*n, 0);
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    // Titles and widths come from the stored settings, so they are there after a load even when
    // the table has no rows.
    void headerTitlesAndWidths() {
        TempHome home;
        store::ListModel model(home.db());
        QVERIFY(model.load(store::ListQuery::all(hy)).ok());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("会员卡号"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, store::ListModel::WidthRole).toInt(), 100);
        QCOMPARE(model.headerData(4, Qt::Horizontal, store::ListModel::WidthRole).toInt(), 150);
    }

    // All widths or none: a failing update leaves every width as it was.
    void saveWidths_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("stored") << false;
        QTest::newRow("update fails") << true;
    }
    void saveWidths() {
        QFETCH(bool, failing);
        TempHome home;
        auto& db = home.db();
        const QStringList before = lbszState(db);
        // The trigger refuses the second of the two titles saved below. A width already written
        // for the first must then be undone, which is what comparing the whole table shows.
        if (failing)
            QVERIFY(db.execute(QStringLiteral(
                "CREATE TEMP TRIGGER f BEFORE UPDATE ON lbsz WHEN new.btm = '会员姓名' "
                "BEGIN SELECT RAISE(ABORT,'x'); END")));
        const store::Result result = store::saveColumnWidths(
            db, QStringLiteral("hy"),
            {{QStringLiteral("会员卡号"), 123}, {QStringLiteral("会员姓名"), 45}});
        QCOMPARE(result.ok(), !failing);
        // The result carries a message in both cases, so the caller can show it without making up
        // its own text.
        QCOMPARE(result.message(), failing ? QStringLiteral("保存列宽失败!请退出重试")
                                           : QStringLiteral("保存列宽成功!"));
        if (failing) {
            QCOMPARE(lbszState(db), before);
        } else {
            QCOMPARE(db.scalar(QStringLiteral(
                                   "select lk from lbsz where bm = 'hy' and btm = '会员卡号'"))
                         ->toInt(),
                     123);
            // The same title under another key keeps its width.
            QCOMPARE(db.scalar(QStringLiteral(
                                   "select lk from lbsz where bm = 'ktgs' and btm = '会员卡号'"))
                         ->toInt(),
                     100);
        }
    }

    // Reversing the choices gives the store a new order to write, and the trigger aborts on the
    // row titled 会员卡号. Whatever was written for other titles must be gone again, so titles,
    // widths, visibility and positions are compared as a whole.
    void storeChoicesAllOrNothing() {
        TempHome home;
        auto& db = home.db();
        const QStringList before = lbszState(db);
        QList<store::ColumnChoice> choices = *store::columnChoices(db, QStringLiteral("hy"));
        std::reverse(choices.begin(), choices.end());
        QVERIFY(db.execute(
            QStringLiteral("CREATE TEMP TRIGGER f BEFORE UPDATE ON lbsz WHEN new.btm = '会员卡号' "
                           "BEGIN SELECT RAISE(ABORT,'x'); END")));
        const store::Result result = store::storeColumnChoices(db, QStringLiteral("hy"), choices);
        QVERIFY(!result.ok());
        QCOMPARE(result.message(), QStringLiteral("保存显示列失败!请退出重试"));
        QCOMPARE(lbszState(db), before);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here at
// the end, after the class is complete.
HYJF_TEST(ListModelTest)
#include "ListModelTest.moc"
