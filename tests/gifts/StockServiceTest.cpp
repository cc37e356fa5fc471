// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/StockService.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Runs the stock service against a fresh temporary database in each test and compares its results
// and messages with the rows left behind. Gifts in lp are one row per name and unit, while lprk
// gets one record per delivery. Rows come in either through stockIn, which writes both tables, or
// through addGift, which fills lp alone. Tests of refusals and failures check both sides: the
// exact message, and that the tables are as they were before the call.
gifts::StockInForm form(const QString& name, const QString& unit, const QString& quantity,
                        const QString& points) {
    return {QDate(2024, 3, 5), name, unit, quantity, points, u"首批"_s};
}

// The table name is joined into the text because SQL cannot bind an identifier as a parameter.
// Pass only fixed names from the tests.
int count(store::Database& db, const QString& table) {
    return db.scalar(u"select count(*) from "_s + table)->toInt();
}

// The stock rows as "name/unit/quantity/points", id ascending.
QStringList stock(store::Database& db) {
    QStringList out;
    // Ordering by id gives the list a fixed order, so whole lists can be compared. Numbers become
    // text through QVariant, which drops a zero fraction: 12.5 reads "12.5" but 10.0 reads "10".
    db.forEach(u"select lpmc,dw,sl,xyjf from lp order by id"_s, {}, [&out](const store::Row& r) {
        out << u"%1/%2/%3/%4"_s.arg(r.value(0).toString(), r.value(1).toString(),
                                    r.value(2).toString(), r.value(3).toString());
    });
    return out;
}

// Goes round the service, so no lprk record appears and any such record found later comes from the
// call under test. Points are fixed at 100, which is why expected stock lines for these gifts end
// in "/100".
void addGift(store::Database& db, const QString& name, const QString& unit, double quantity) {
    db.execute(u"insert into lp(lpmc,dw,sl,xyjf) values(?,?,?,100)"_s, {name, unit, quantity});
}

} // namespace

// Each private slot runs as a test of its own, and a slot ending in _data supplies the rows for
// the slot of the same name. Because Q_OBJECT stands in a .cpp file, the moc output has to be
// included after the class.
class StockServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The first delivery makes the gift; the next adds to it and its new points replace the
    // old; the same name in another packing is another gift.
    void stockInSequence() {
        TempHome home;
        gifts::StockService service(home.db());
        const store::Result first =
            service.stockIn(form(u"保温杯"_s, u"个"_s, u"10"_s, u"100"_s), u"Admin"_s);
        QVERIFY(first.ok());
        QCOMPARE(first.message(), u"礼品入库成功!"_s);
        // Same name and unit as before, so the row is updated: 10 + 2.5 = 12.5, and the points
        // become 120 instead of a sum.
        QVERIFY(service.stockIn(form(u"保温杯"_s, u"个"_s, u"2.5"_s, u"120"_s), u"小王"_s).ok());
        QVERIFY(service.stockIn(form(u"保温杯"_s, u"箱"_s, u"1"_s, u"2000"_s), u"小王"_s).ok());
        QCOMPARE(stock(home.db()), (QStringList{u"保温杯/个/12.5/120"_s, u"保温杯/箱/1/2000"_s}));
        // Three deliveries leave three records although lp has only two rows.
        QCOMPARE(count(home.db(), u"lprk"_s), 3);
        // The highest id is the latest delivery. The date and remark checked here are the
        // constants set in form(), and jsr is the user name passed to stockIn.
        const store::Row record = home.db()
                                      .query(u"select lpmc,dw,sl,rq,xyjf,bz,jsr from lprk "
                                             "order by id desc limit 1"_s)
                                      ->first();
        QCOMPARE(record, (store::Row{u"保温杯"_s, u"箱"_s, 1.0, u"2024-03-05"_s, 2000.0, u"首批"_s,
                                     u"小王"_s}));
        // Two lp rows carry this name, yet it must be offered once.
        QCOMPARE(*service.giftNames(), QStringList{u"保温杯"_s});
        QCOMPARE(*service.units(), (QStringList{u"个"_s, u"箱"_s}));
    }

    void refusedInputWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("message");
        const QString incomplete = u"礼品信息填写不完整!"_s;
        // The name is a single space, not an empty string: blank text counts as missing too.
        QTest::newRow("no name") << u" "_s << u"个"_s << u"1"_s << u"1"_s << incomplete;
        QTest::newRow("no unit") << u"杯"_s << u""_s << u"1"_s << u"1"_s << incomplete;
        QTest::newRow("no quantity") << u"杯"_s << u"个"_s << u""_s << u"1"_s << incomplete;
        QTest::newRow("no points") << u"杯"_s << u"个"_s << u"1"_s << u""_s << incomplete;
        QTest::newRow("not a number")
            << u"杯"_s << u"个"_s << u"1e3"_s << u"1"_s << u"入库数量必须是数字!"_s;
        QTest::newRow("zero quantity")
            << u"杯"_s << u"个"_s << u"0"_s << u"1"_s << u"入库数量必须大于0!"_s;
        QTest::newRow("negative points")
            << u"杯"_s << u"个"_s << u"1"_s << u"-5"_s << u"需要积分不能小于0!"_s;
        QTest::newRow("name on two lines") << u"保温\n杯"_s << u"个"_s << u"1"_s << u"1"_s
                                           << u"礼品名称不能包含换行符、制表符等控制字符!"_s;
    }
    void refusedInputWritesNothing() {
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, quantity);
        QFETCH(QString, points);
        QFETCH(QString, message);
        TempHome home;
        gifts::StockService service(home.db());
        const store::Result result =
            service.stockIn(form(name, unit, quantity, points), u"Admin"_s);
        QVERIFY(!result.ok());
        QCOMPARE(result.message(), message);
        // Both tables are counted, since a refusal that came after the first insert would leave a
        // record without stock.
        QCOMPARE(count(home.db(), u"lprk"_s), 0);
        QCOMPARE(count(home.db(), u"lp"_s), 0);
    }

    // A failing step shows its number and leaves neither the stock-in record nor the stock.
    void failingStepWritesNothing_data() {
        // The trigger column names the statement that is made to fail. The existing column picks
        // the path: with the gift already in lp stockIn updates its row, without it stockIn
        // inserts one. Each failing statement has its own number in the message.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("message");
        QTest::newRow("record") << u"BEFORE INSERT ON lprk"_s << true << u"礼品入库失败! 01"_s;
        QTest::newRow("add to gift") << u"BEFORE UPDATE ON lp"_s << true << u"礼品入库失败! 02"_s;
        QTest::newRow("new gift") << u"BEFORE INSERT ON lp"_s << false << u"礼品入库失败! 03"_s;
    }
    void failingStepWritesNothing() {
        QFETCH(QString, trigger);
        QFETCH(bool, existing);
        QFETCH(QString, message);
        TempHome home;
        if (existing)
            addGift(home.db(), u"保温杯"_s, u"个"_s, 5);
        const QStringList before = stock(home.db());
        // RAISE(ABORT) undoes just the statement that fired the trigger; earlier statements of the
        // transaction stand until it is rolled back. A record already written would therefore show
        // up in the counts below unless stockIn undoes it. A TEMP trigger belongs to the
        // connection that made it, so the service has to use the same home.db().
        home.db().execute(u"CREATE TEMP TRIGGER f "_s + trigger +
                          u" BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        gifts::StockService service(home.db());
        const store::Result result =
            service.stockIn(form(u"保温杯"_s, u"个"_s, u"3"_s, u"150"_s), u"Admin"_s);
        QVERIFY(!result.ok());
        QCOMPARE(result.message(), message);
        QCOMPARE(count(home.db(), u"lprk"_s), 0);
        // The earlier snapshot is one line, "保温杯/个/5/100", when the gift existed and empty
        // otherwise, so a single comparison serves both paths.
        QCOMPARE(stock(home.db()), before);
    }

    // Substring matches on name and unit, joined with AND; wildcard characters are text.
    void search_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("found");
        // 保温杯 is expected twice because its 个 and 箱 rows both match; results are rows, not
        // distinct names.
        QTest::newRow("one character")
            << u"杯"_s << u""_s << QStringList{u"保温杯"_s, u"保温杯"_s, u"水杯"_s};
        QTest::newRow("name and unit") << u"杯"_s << u"箱"_s << QStringList{u"保温杯"_s};
        QTest::newRow("unit only") << u""_s << u"个"_s << QStringList{u"保温杯"_s, u"水杯"_s};
        // Taken as a LIKE wildcard, "%" would match all four gifts instead of the one with the
        // character in its name.
        QTest::newRow("percent is text") << u"%"_s << u""_s << QStringList{u"100%纯棉毛巾"_s};
        QTest::newRow("nothing typed")
            << u""_s << u""_s
            << QStringList{u"保温杯"_s, u"保温杯"_s, u"水杯"_s, u"100%纯棉毛巾"_s};
    }
    void search() {
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QStringList, found);
        TempHome home;
        addGift(home.db(), u"保温杯"_s, u"个"_s, 1);
        addGift(home.db(), u"保温杯"_s, u"箱"_s, 1);
        addGift(home.db(), u"水杯"_s, u"个"_s, 1);
        addGift(home.db(), u"100%纯棉毛巾"_s, u"条"_s, 1);
        store::ListModel model(home.db());
        // search() only describes the query from the two texts; the model runs it, so a faulty
        // query surfaces here as a failed load.
        QVERIFY(model.load(gifts::StockService::search(name, unit)).ok());
        const int column = columnOf(model, u"lpmc"_s);
        // Checked before the loop because a negative column gives no valid index to read names
        // from.
        QVERIFY(column >= 0);
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.data(model.index(r, column)).toString();
        QCOMPARE(names, found);
    }

    // Deleting gifts keeps their stock-in and usage history.
    // A redemption line takes from the gift of its name and unit, also below zero as the
    // counter does; a gift no longer in the list is refused and nothing else changes.
    void take() {
        TempHome home;
        gifts::StockService service(home.db());
        addGift(home.db(), u"毛巾"_s, u"条"_s, 3);
        addGift(home.db(), u"毛巾"_s, u"箱"_s, 1);
        const store::Money two = *store::Money::parse(u"2"_s);
        QVERIFY(service.take(u"毛巾"_s, u"条"_s, two).ok());
        // The first call leaves 3 - 2 = 1 and this one 1 - 2 = -1. It must succeed although only
        // one towel is left.
        QVERIFY(service.take(u"毛巾"_s, u"条"_s, two).ok());
        const store::Result gone = service.take(u"茶叶"_s, u"条"_s, two);
        QVERIFY(!gone.ok());
        QCOMPARE(gone.message(), u"礼品库存中没有此礼品!"_s);
        // The 箱 row still holds 1, so the unit takes part in the match, and the refused 茶叶 call
        // added no row.
        QCOMPARE(stock(home.db()), (QStringList{u"毛巾/条/-1/100"_s, u"毛巾/箱/1/100"_s}));
    }

    void removeKeepsHistory() {
        TempHome home;
        gifts::StockService service(home.db());
        QVERIFY(service.stockIn(form(u"保温杯"_s, u"个"_s, u"10"_s, u"100"_s), u"Admin"_s).ok());
        QVERIFY(service.stockIn(form(u"水杯"_s, u"个"_s, u"10"_s, u"50"_s), u"Admin"_s).ok());
        // The usage row is inserted directly and names the gift about to be deleted, so a delete
        // that reached into lpsy would lower the count below.
        home.db().execute(
            u"insert into lpsy(dh,hykh,lpmc,dw,sl) values('1','001','保温杯','个',1)"_s);
        const QList<qint64> ids = idsOf(home.db(), u"select id from lp where lpmc='保温杯'"_s);
        const store::Result removed = service.remove(ids);
        QVERIFY(removed.ok());
        QCOMPARE(removed.message(), u"删除礼品成功!"_s);
        QCOMPARE(stock(home.db()), QStringList{u"水杯/个/10/50"_s});
        // One record for each stockIn call, including the one for the deleted gift.
        QCOMPARE(count(home.db(), u"lprk"_s), 2);
        QCOMPARE(count(home.db(), u"lpsy"_s), 1);
    }

    void removeFailureDeletesNothing() {
        TempHome home;
        addGift(home.db(), u"保温杯"_s, u"个"_s, 1);
        addGift(home.db(), u"水杯"_s, u"个"_s, 1);
        // The trigger stops the deletion of 水杯 alone. 保温杯 could be deleted, so finding both rows
        // afterwards proves that the removal is all or nothing, whatever the order of the ids.
        home.db().execute(u"CREATE TEMP TRIGGER f BEFORE DELETE ON lp WHEN old.lpmc='水杯' "
                          "BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        gifts::StockService service(home.db());
        const store::Result removed = service.remove(idsOf(home.db(), u"select id from lp"_s));
        QVERIFY(!removed.ok());
        QCOMPARE(removed.message(), u"删除礼品失败!"_s);
        QCOMPARE(count(home.db(), u"lp"_s), 2);
    }

    // Strictly below the threshold; negative stock shows under any threshold above it.
    void threshold_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("listed");
        // Of the quantities 9, 10, 9.5, -2 and 500, those below 10 are 9, 9.5 and -2. The gift
        // with exactly 10 is left out and first appears at threshold 11. Expected names follow the
        // order of insertion, not the quantity.
        QTest::newRow("10") << 10 << QStringList{u"九个"_s, u"九点五"_s, u"欠两个"_s};
        QTest::newRow("0") << 0 << QStringList{u"欠两个"_s};
        QTest::newRow("1") << 1 << QStringList{u"欠两个"_s};
        QTest::newRow("11") << 11 << QStringList{u"九个"_s, u"十个"_s, u"九点五"_s, u"欠两个"_s};
    }
    void threshold() {
        QFETCH(int, threshold);
        QFETCH(QStringList, listed);
        TempHome home;
        addGift(home.db(), u"九个"_s, u"个"_s, 9);
        addGift(home.db(), u"十个"_s, u"个"_s, 10);
        addGift(home.db(), u"九点五"_s, u"个"_s, 9.5);
        addGift(home.db(), u"欠两个"_s, u"个"_s, -2);
        addGift(home.db(), u"很多"_s, u"个"_s, 500);
        gifts::StockService service(home.db());
        const store::Fetched<QList<gifts::Gift>> low = service.belowThreshold(threshold);
        QVERIFY(low);
        QStringList names;
        for (const gifts::Gift& g : *low)
            names << g.name;
        QCOMPARE(names, listed);
    }

    void thresholdReadFailureIsNoEmptyList() {
        TempHome home;
        DeniedReads denied(home.db(), u"lp"_s);
        gifts::StockService service(home.db());
        const store::Fetched<QList<gifts::Gift>> low = service.belowThreshold(10);
        // A failed read has to differ from a successful read with no rows, otherwise a database
        // error would look like sufficient stock.
        QVERIFY(!low);
        QCOMPARE(low.message(), u"读取礼品库存失败!"_s);
    }
};

HYJF_TEST(StockServiceTest)
#include "StockServiceTest.moc"
