// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/History.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Member A001 (100 points) with a purchase (D1: +30, two goods lines), the referrer's
// commission of the same document for B002 (+3), a redemption (D2: −50, one gift line) and
// a return (D3: −10, one goods line); the gift's stock is 5.
struct Fixture {
    TempHome home;
    reports::PointsHistory history{home.db()};

    Fixture() {
        exec(u"insert into hy(hykh,hyxm,jf) values('A001','张三',100),('B002','李四',7)"_s);
        exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj,jsr) values"
             "('D1','A001','张三',30,'购物消费','2026-03-01 09:00:00','Admin'),"
             "('D1','B002','李四',3,'消费提成,来源卡号:A001','2026-03-01 09:00:00','Admin'),"
             "('D2','A001','张三',-50,'兑换积分','2026-03-02 23:59:59','Admin'),"
             "('D3','A001','张三',-10,'退货减积分','2026-03-03 00:00:00','Admin')"_s);
        exec(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj,jsr) values"
             "('D1','A001','张三','茶叶',200,'购物消费','2026-03-01 09:00:00','Admin'),"
             "('D1','A001','张三','茶具',100,'购物消费','2026-03-01 09:00:00','Admin'),"
             "('D3','A001','张三','茶具',-100,'退货减积分','2026-03-03 00:00:00','Admin')"_s);
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values('毛巾','条',5,50)"_s);
        exec(u"insert into lpsy(dh,hykh,hyxm,lpmc,dw,sl,rq,jsr) values"
             "('D2','A001','张三','毛巾','条',1,'2026-03-02','Admin')"_s);
    }
    void exec(const QString& sql) { QVERIFY2(home.db().execute(sql), qPrintable(sql)); }

    // History row ids by position: purchase, commission, redemption, return.
    qint64 row(int n) { return idsOf(home.db(), u"select id from lsjl order by id"_s).value(n); }
    QString points(const QString& card) {
        return home.db().scalar(u"select jf from hy where hykh=?"_s, {card})->toString();
    }
    // Everything the deletion may touch, as text.
    QString snapshot() {
        QStringList out;
        for (const QString& sql :
             {u"select hykh,jf from hy order by id"_s, u"select id,dh,zjjf from lsjl order by id"_s,
              u"select id,dh from xfjl order by id"_s, u"select id,dh from lpsy order by id"_s,
              u"select lpmc,sl from lp order by id"_s})
            home.db().forEach(sql, {}, [&out](const store::Row& r) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                out << cells.join(u'/');
            });
        return out.join(u';');
    }
    int rows(const QString& sql) { return home.db().scalar(sql)->toInt(); }
    QList<qint64> listed(const store::ListQuery& query) {
        store::ListModel model(home.db());
        const store::Fetched<qint64> n = model.load(query);
        return n ? listedIds(model) : QList<qint64>{-1};
    }
};

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    // Each deletion takes back exactly what its rows wrote.
    void deletionUndoesTransactions_data() {
        QTest::addColumn<QList<int>>("rows"); // positions: purchase, commission, redemption, return
        QTest::addColumn<QString>("pointsA");
        QTest::addColumn<QString>("pointsB");
        QTest::addColumn<QString>("xfjlDocs");
        QTest::addColumn<int>("lpsyLines");
        QTest::addColumn<int>("historyRows");
        QTest::newRow("purchase: goods gone, points lowered, commission stays")
            << QList<int>{0} << u"70"_s << u"7"_s << u"D3"_s << 1 << 3;
        QTest::newRow("redemption: points back, gift lines gone")
            << QList<int>{2} << u"150"_s << u"7"_s << u"D1,D1,D3"_s << 0 << 3;
        QTest::newRow("return: points back")
            << QList<int>{3} << u"110"_s << u"7"_s << u"D1,D1"_s << 1 << 3;
        QTest::newRow("commission shares the document: its goods go, the purchase stays")
            << QList<int>{1} << u"100"_s << u"4"_s << u"D3"_s << 1 << 3;
        QTest::newRow("several rows of one member in turn")
            << QList<int>{0, 2, 3} << u"130"_s << u"7"_s << QString() << 0 << 1;
    }
    void deletionUndoesTransactions() {
        QFETCH(QList<int>, rows);
        Fixture f;
        QList<qint64> ids;
        for (const int n : rows)
            ids << f.row(n);
        const store::Result removed = f.history.remove(ids);
        QVERIFY(removed.ok());
        QCOMPARE(removed.message(), u"删除成功 ! 如果是错误录入 , 请重新录入 !"_s);
        QTEST(f.points(u"A001"_s), "pointsA");
        QTEST(f.points(u"B002"_s), "pointsB");
        QStringList docs;
        f.home.db().forEach(u"select dh from xfjl order by id"_s, {},
                            [&docs](const store::Row& r) { docs << r.value(0).toString(); });
        QTEST(docs.join(u','), "xfjlDocs");
        QTEST(f.rows(u"select count(*) from lpsy"_s), "lpsyLines");
        QTEST(f.rows(u"select count(*) from lsjl"_s), "historyRows");
        // The gift stock is never put back.
        QCOMPARE(f.rows(u"select sl from lp"_s), 5);
    }

    // No check stops the points below zero; a card gone from the register is no failure.
    void pointsMayGoNegativeAndCardMayBeGone() {
        Fixture f;
        f.exec(u"update hy set jf=12.5 where hykh='A001'"_s);
        QVERIFY(f.history.remove({f.row(0)}).ok());
        QCOMPARE(f.points(u"A001"_s), u"-17.5"_s);
        f.exec(u"delete from hy where hykh='B002'"_s);
        QVERIFY(f.history.remove({f.row(0)}).ok()); // the commission row, now first
        QCOMPARE(f.rows(u"select count(*) from lsjl where hykh='B002'"_s), 0);
    }

    // Points the member's row could not hold exactly are refused at the points step, not
    // written beyond the range of a number column.
    void pointsBeyondRangeRefused() {
        Fixture f;
        f.exec(u"update hy set jf=9999999999999 where hykh='A001'"_s);
        const QString before = f.snapshot();
        const store::Result removed = f.history.remove({f.row(3)}); // the return, −10
        QVERIFY(!removed.ok());
        QCOMPARE(removed.message(), u"删除记录出错 03"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // A failing step shows its number and leaves every row of the selection as it was.
    void failingStepWritesNothing_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::newRow("goods lines") << u"before delete on xfjl"_s << u"删除记录出错 01"_s;
        QTest::newRow("gift lines") << u"before delete on lpsy"_s << u"删除记录出错 02"_s;
        QTest::newRow("member points") << u"before update on hy"_s << u"删除记录出错 03"_s;
        QTest::newRow("history row") << u"before delete on lsjl"_s << u"删除记录出错 04"_s;
    }
    void failingStepWritesNothing() {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        Fixture f;
        const QString before = f.snapshot();
        f.exec(u"create temp trigger fail "_s + trigger + u" begin select raise(abort,'x'); end"_s);
        // The redemption first: its own rows would pass steps 1 and 2 before the purchase fails.
        const store::Result removed = f.history.remove({f.row(2), f.row(0), f.row(3)});
        QVERIFY(!removed.ok());
        QCOMPARE(removed.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    void historyConditions_data() {
        QTest::addColumn<bool>("byDate");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected"); // row positions, newest (then last written) first
        const QDate d1(2026, 3, 1), d2(2026, 3, 2), d3(2026, 3, 3);
        QTest::newRow("no condition")
            << false << d3 << d1 << 0 << QString() << QList<int>{3, 2, 1, 0};
        QTest::newRow("one whole day, up to 23:59:59")
            << true << d2 << d2 << 0 << QString() << QList<int>{2};
        QTest::newRow("last day starts at midnight")
            << true << d3 << d3 << 0 << QString() << QList<int>{3};
        QTest::newRow("reversed range") << true << d3 << d1 << 0 << QString() << QList<int>{};
        QTest::newRow("card exact") << false << d1 << d1 << 0 << u"B002"_s << QList<int>{1};
        QTest::newRow("part of a card") << false << d1 << d1 << 0 << u"A00"_s << QList<int>{};
        QTest::newRow("part of a name") << false << d1 << d1 << 1 << u"张"_s << QList<int>{};
        QTest::newRow("reason and days") << true << d1 << d3 << 2 << u"购物消费"_s << QList<int>{0};
        QTest::newRow("no wildcard") << false << d1 << d1 << 1 << u"%"_s << QList<int>{};
    }
    void historyConditions() {
        QFETCH(bool, byDate);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        Fixture f;
        const store::ListQuery query =
            reports::PointsHistory::query({byDate, from, to, field, text});
        QList<qint64> ids;
        qint64 hundredths = 0;
        for (const int n : expected) {
            ids << f.row(n);
            hundredths += qint64(f.home.db()
                                     .scalar(u"select zjjf*100 from lsjl where id=?"_s, {f.row(n)})
                                     ->toDouble());
        }
        QCOMPARE(f.listed(query), ids);
        // The totals are those of the listed rows.
        const store::Fetched<reports::Totals> totals = f.history.totals(query);
        QVERIFY(totals.ok());
        QCOMPARE(totals->count, qint64(expected.size()));
        QCOMPARE(totals->sum.hundredths(), hundredths);
    }

    void totalsTextAndOneMember() {
        Fixture f;
        const store::ListQuery query = reports::PointsHistory::forCard(u"A001"_s);
        QCOMPARE(f.listed(query), (QList<qint64>{f.row(3), f.row(2), f.row(0)}));
        QCOMPARE(reports::totalsText(*f.history.totals(query), u" 合计积分："_s),
                 u" 合计次数：3 合计积分：-30"_s);
        QCOMPARE(f.history.memberName(u"A001"_s).value(), u"张三"_s);
        QCOMPARE(f.history.entry(f.row(1))->name, u"李四"_s);
        QVERIFY(!f.history.entry(9999).ok());
        // An unreadable table is a failure, not a zero.
        DeniedReads denied(f.home.db(), u"lsjl"_s);
        QVERIFY(!f.history.totals(query).ok());
    }

    // Goods lines: by goods name exactly, by document, returns summed with purchases.
    void consumptionRecords() {
        Fixture f;
        reports::ConsumptionRecords records(f.home.db());
        const QList<qint64> lines = idsOf(f.home.db(), u"select id from xfjl order by id"_s);
        const auto check = [&](const store::ListQuery& query, const QList<qint64>& ids,
                               const QString& totals) {
            QCOMPARE(f.listed(query), ids);
            QCOMPARE(reports::totalsText(*records.totals(query), u" 合计金额："_s), totals);
        };
        // After the total, purchases and returns apart and the net sales; a return counts
        // with the amount taken back, whether it was stored negative or positive.
        check(reports::ConsumptionRecords::query({}), {lines[2], lines[1], lines[0]},
              u" 合计次数：3 合计金额：200 购物金额：300 退货金额：100 净销售额：200"_s);
        check(reports::ConsumptionRecords::query({false, {}, {}, 2, u"茶具"_s}),
              {lines[2], lines[1]},
              u" 合计次数：2 合计金额：0 购物金额：100 退货金额：100 净销售额：0"_s);
        check(reports::ConsumptionRecords::query({false, {}, {}, 2, u"茶"_s}), {},
              u" 合计次数：0 合计金额：0 购物金额：0 退货金额：0 净销售额：0"_s);
        check(reports::ConsumptionRecords::forDocument(u"A001"_s, u"D1"_s), {lines[1], lines[0]},
              u" 合计次数：2 合计金额：300 购物金额：300 退货金额：0 净销售额：300"_s);
        f.exec(u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj,jsr) values"
               "('D4','B002','李四','茶叶',50.5,'退货减积分','2026-03-04 10:00:00','Admin')"_s);
        check(reports::ConsumptionRecords::forCard(u"B002"_s),
              idsOf(f.home.db(), u"select id from xfjl where hykh='B002'"_s),
              u" 合计次数：1 合计金额：50.5 购物金额：0 退货金额：50.5 净销售额：-50.5"_s);
    }

    void giftHistories() {
        Fixture f;
        // Stock-in dates, one with a time of day on the last day of the range; the 围巾 gift
        // is no longer in stock.
        f.exec(u"insert into lprk(lpmc,dw,sl,rq) values('毛巾','条',5,'2026-03-01'),"
               "('围巾','条',2,'2026-03-02 15:00:00'),('毛巾','盒',1,'2026-03-03'),"
               "('100%棉袜','双',1,'2026-03-02')"_s);
        const QList<qint64> in = idsOf(f.home.db(), u"select id from lprk order by id"_s);
        using reports::GiftHistoryKind;
        const auto stockIn = [&](const reports::GiftHistoryFilter& filter) {
            return f.listed(reports::giftHistory(GiftHistoryKind::StockIn, filter));
        };
        const QDate d2(2026, 3, 2);
        QCOMPARE(f.listed(reports::giftHistory(GiftHistoryKind::StockIn)),
                 (QList<qint64>{in[2], in[1], in[3], in[0]}));
        QCOMPARE(stockIn({true, d2, d2, {}, {}}), (QList<qint64>{in[1], in[3]}));
        // The deleted gift is no longer offered but is still found by its name.
        QCOMPARE(reports::stockGiftNames(f.home.db()).value(), QStringList{u"毛巾"_s});
        QCOMPARE(stockIn({false, {}, {}, u"巾"_s, {}}), (QList<qint64>{in[2], in[1], in[0]}));
        QCOMPARE(stockIn({false, {}, {}, u"巾"_s, u"条"_s}), (QList<qint64>{in[1], in[0]}));
        QCOMPARE(stockIn({false, {}, {}, u"%"_s, {}}), (QList<qint64>{in[3]}));
        QCOMPARE(stockIn({true, d2, QDate(2026, 3, 1), {}, {}}), QList<qint64>{});
        QCOMPARE(
            f.listed(reports::giftHistory(GiftHistoryKind::Usage, {true, d2, d2, u"毛巾"_s, {}})),
            idsOf(f.home.db(), u"select id from lpsy"_s));
    }
};

HYJF_TEST(HistoryTest)
#include "HistoryTest.moc"
