// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/StoredValue.h"

#include <QtTest>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::CardState;
using counter::GiftLine;
using counter::GoodsForm;
using counter::GoodsLine;
using counter::RedemptionForm;
using counter::Saved;
using store::Money;

namespace {

// Runs purchases, returns, and gift and cash redemptions through the counter service and checks
// the replies against the rows they leave behind. A test that needs a database builds its own
// Fixture, adjusts it with plain SQL, and saves mainly through the buy, giveBack, gifts and cash
// helpers, which supply operator and time. Successful saves are judged by points, history rows,
// stock and document counters; refused or failing ones by their exact message and an unchanged
// snapshot. Functions ending in _data supply the rows for the test of the same name.
const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
// One day before kNow, so the two sources of a row's time stamp can be told apart: the date comes
// from the form and the time of day from now, giving 2024-03-04 08:07:06.
const QDate kDay(2024, 3, 4);

// Categories 普通 (10 yuan a point, gifts and cash), 金卡 (3 yuan, cash only), 礼卡 (gifts
// only) and 零 (ratio 0). Member A001 in 普通 with 500 points, referred by R001 at 10 %;
// gifts 毛巾 in two packings and 茶杯.
struct Fixture {
    // Has to come before service, which is built from home.db() and is destroyed before it.
    TempHome home;
    counter::CounterService service{home.db()};

    Fixture() {
        // lp and xj are the rights to gifts and cash: 金卡 has 0 and 1, 礼卡 has 1 and 0, so the lack
        // of one right can be tested while the other is present.
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values"
             "('普通',10,1,1,0,999),('金卡',3,0,1,1000,4999),('礼卡',10,1,0,0,0),"
             "('零',0,1,1,0,0)"_s);
        // R001 has no referrer of its own and a share of 0, so a save for A001 changes at most
        // these two members.
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,tjrkh,tjrxm,tcbl) values"
             "('A001','普通','张三',500,'13800000000','R001','李四',10),"
             "('R001','普通','李四',100,'','','',0)"_s);
        // 毛巾 has one row per packing, each with its own stock and points, so a stock update that
        // matched the name alone would also hit the 盒 row.
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values"
             "('毛巾','条',10,100),('毛巾','盒',5,300),('茶杯','个',3,250)"_s);
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    QString points(const QString& card) {
        return Money::fromStored(db().scalar(u"select jf from hy where hykh=?"_s, {card}).value())
            ->text();
    }
    QString counter(const QString& name) {
        return db().scalar(u"select nr from zdbh where xm=?"_s, {name})->toString();
    }
    // There is no where clause, so the rule is set on every row of zdbk; the tests pass
    // store::roundHalfUp or store::roundDropFraction.
    void rounding(int code) { exec(u"update zdbk set jfgz=?"_s, {code}); }
    // Every row of every table a counter transaction writes.
    QString snapshot() {
        QStringList parts;
        // lp and lpsy are covered besides points, history, goods and counters, so a half-done
        // redemption would show up in stock or gift rows too. The queries name no order, so the
        // text is only good for comparison with another snapshot of the same database.
        for (const QString& table :
             {u"hy"_s, u"lsjl"_s, u"xfjl"_s, u"zdbh"_s, u"lp"_s, u"lpsy"_s}) {
            db().forEach(u"select * from "_s + table, {}, [&](const store::Row& r) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                parts << table + u": "_s + cells.join(u'|');
            });
        }
        return parts.join(u'\n');
    }
    // History rows as "card reason points".
    QStringList history(const QString& document) {
        QStringList rows;
        // Ordering by id gives the order of writing, which puts the member's row before the
        // referrer's in the expected lists.
        db().forEach(u"select hykh,zjyy,zjjf from lsjl where dh=? order by id"_s, {document},
                     [&rows](const store::Row& r) {
                         // Stored points go through Money so that a real number such as 50.0 reads
                         // as "50" in the expected texts.
                         rows << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' +
                                     Money::fromStored(r.value(2))->text();
                     });
        return rows;
    }

    GoodsForm goods(const QString& amount, QList<GoodsLine> lines = {},
                    const QString& card = u"A001"_s) {
        // Each form gets a new save key, so calls with equal content, like the ten purchases in
        // centExact, are separate saves and not retries of one.
        return GoodsForm{card,      std::move(lines),    amount, kDay, counter::PaymentWay::Cash,
                         QString(), wallet::newSaveKey()};
    }
    store::Fetched<Saved> buy(const GoodsForm& form) {
        return service.purchase(form, u"小王"_s, kNow);
    }
    store::Fetched<Saved> giveBack(const GoodsForm& form) {
        return service.giveBack(form, u"小王"_s, kNow);
    }
    store::Fetched<Saved> gifts(QList<GiftLine> lines, const QString& card = u"A001"_s) {
        // The false marks a redemption for gifts: the lines carry what is taken, and the texts for
        // points and money stay empty. cash() passes true and does the reverse.
        return service.redeem(
            RedemptionForm{card, false, std::move(lines), {}, {}, kDay, wallet::newSaveKey()},
            u"小王"_s, kNow);
    }
    store::Fetched<Saved> cash(const QString& points, const QString& amount = u"20"_s,
                               const QString& card = u"A001"_s) {
        return service.redeem(
            RedemptionForm{card, true, {}, points, amount, kDay, wallet::newSaveKey()}, u"小王"_s,
            kNow);
    }
};

// each is the price of one piece in whole points; what the line costs is quantity times this.
GiftLine gift(const QString& name, const QString& unit, const QString& quantity, int each) {
    return GiftLine{name, unit, quantity, *Money::fromWhole(each)};
}

} // namespace

class CounterServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The swipe: a verbally lost card asks only the verbal question even when it was also
    // replaced; a replaced number is refused, its new number accepted; the summary leaves
    // redemptions out; quotes in a card number are just characters.
    void cardCheck() {
        Fixture f;
        // The doubled quote is SQL escaping: the last card number holds one single and one double
        // quote, and it is looked up in exactly that form below.
        f.exec(u"insert into hy(hykh,klb,hyxm,jf,ktgsbz) values('V01','普通','丁',0,1),"
               "('N02','普通','新',7,0),('Q''1\"','普通','引号',0,0)"_s);
        // V01 is both verbally lost and listed as replaced, which settles the state that wins; O02
        // exists only as an old number, while its successor N02 is a member.
        f.exec(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values"
               "('V01','X','丁',0,'',''),('O02','N02','新',7,'','')"_s);
        // For A001 only the -300 is a redemption; N02 has nothing but a redemption, which covers
        // the empty summary.
        f.exec(u"insert into lsjl(dh,hykh,zjjf,zjyy) values('1','A001',10.5,'购物消费'),"
               "('2','A001',-2.25,'退货减积分'),('3','A001',1,'消费提成,来源卡号:B'),"
               "('4','A001',-300,'兑换积分'),('5','N02',-7,'兑换积分')"_s);

        // a001 must not find A001, so the lookup is case-sensitive. The text with quotes would
        // match every card if it were pasted into the SQL, so it has to end as NotFound like any
        // unknown number.
        const struct {
            QString card;
            CardState state;
        } cases[] = {
            {u"V01"_s, CardState::VerbalLoss}, {u"O02"_s, CardState::FormalLoss},
            {u"N02"_s, CardState::Accepted},   {u""_s, CardState::NotFound},
            {u"a001"_s, CardState::NotFound},  {u"' or '1'='1"_s, CardState::NotFound},
            {u"Q'1\""_s, CardState::Accepted},
        };
        for (const auto& c : cases) {
            const store::Fetched<counter::CardCheck> check = f.service.checkCard(c.card);
            // NotFound and the two loss states also come back as successful results, so ok() alone
            // does not tell whether a card can be used; the state has to be checked as well.
            QVERIFY2(check.ok(), qPrintable(c.card));
            QVERIFY2(check->state == c.state, qPrintable(c.card));
        }

        const counter::CardCheck a = *f.service.checkCard(u"A001"_s);
        // 10.5 - 2.25 + 1 = 9.25 over three rows: the return and the commission count as visits,
        // the redemption of 300 does not.
        QCOMPARE(a.visits, 3);
        QCOMPARE(a.historyTotal.text(), u"9.25"_s);
        QCOMPARE(a.member.member.points.text(), u"500"_s);
        QCOMPARE(a.member.ratio->text(), u"10"_s);
        QCOMPARE(a.member.referrerCard, u"R001"_s);
        QVERIFY(a.member.giftsAllowed && a.member.cashAllowed);
        QVERIFY(a.rules.automatic);
        const counter::CardCheck n = *f.service.checkCard(u"N02"_s);
        // N02 still holds its 7 points, but with only a redemption in its history the summary is 0
        // visits and a total of 0.
        QCOMPARE(n.visits, 0);
        QCOMPARE(n.historyTotal.text(), u"0"_s);
        QCOMPARE(n.member.member.points.text(), u"7"_s);
    }

    // The points of an amount under both rounding rules, saved by a purchase and a return.
    void pointsAndRounding_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("points");
        // 95 / 10 = 9.5 stays 9.5 under half up, since that rule rounds to hundredths, while the
        // other rule cuts to whole points and gives 9. In the same way 10 / 3 = 3.333… becomes
        // 3.33 or 3.
        QTest::newRow("95/10 half up") << u"普通"_s << store::roundHalfUp << u"95"_s << u"9.5"_s;
        QTest::newRow("95/10 drop") << u"普通"_s << store::roundDropFraction << u"95"_s << u"9"_s;
        QTest::newRow("10/3 half up") << u"金卡"_s << store::roundHalfUp << u"10"_s << u"3.33"_s;
        QTest::newRow("10/3 drop") << u"金卡"_s << store::roundDropFraction << u"10"_s << u"3"_s;
        // 0.05 / 10 = 0.005 lies exactly between two hundredths and has to go up to 0.01, a case
        // that binary floating point can get wrong when the half lands just below.
        QTest::newRow("0.05/10 half up")
            << u"普通"_s << store::roundHalfUp << u"0.05"_s << u"0.01"_s;
    }
    void pointsAndRounding() {
        QFETCH(QString, category);
        QFETCH(int, rule);
        QFETCH(QString, amount);
        QFETCH(QString, points);
        Fixture f;
        f.rounding(rule);
        // Clearing tjrkh removes the referrer, so the history of a document holds the member's row
        // and nothing else.
        f.exec(u"update hy set klb=?,tjrkh='' where hykh='A001'"_s, {category});
        const Money start = *Money::parse(u"500"_s);
        const Money earned = *Money::parse(points);

        const store::Fetched<Saved> bought = f.buy(f.goods(amount));
        QVERIFY2(bought.ok(), qPrintable(bought.message()));
        QCOMPARE(bought->message, u"增加积分成功!"_s);
        QCOMPARE(bought->points.text(), points);
        QCOMPARE(f.points(u"A001"_s), start.plus(earned)->text());
        QCOMPARE(f.history(bought->document), QStringList{u"A001 购物消费 "_s + points});

        // The return uses the same amount, category and rule, so it has to take exactly the points
        // the purchase gave and end at the starting 500.
        const store::Fetched<Saved> back = f.giveBack(f.goods(amount));
        QVERIFY2(back.ok(), qPrintable(back.message()));
        QCOMPARE(back->message, u"减少积分成功!"_s);
        QCOMPARE(f.history(back->document), QStringList{u"A001 退货减积分 -"_s + points});
        QCOMPARE(f.points(u"A001"_s), u"500"_s);
    }

    // Ten purchases of 0.1 point leave exactly one point more, which can all be redeemed.
    void centExact() {
        Fixture f;
        f.exec(u"update hy set jf=0,tjrkh='' where hykh='A001'"_s);
        // 1 yuan at 10 yuan a point is 0.1 point. Added ten times as doubles this gives
        // 0.9999999999999999, and redeeming 1 point would then exceed what is held.
        for (int i = 0; i < 10; ++i)
            QVERIFY(f.buy(f.goods(u"1"_s)).ok());
        QCOMPARE(f.points(u"A001"_s), u"1"_s);
        // A payout of 0 yuan is accepted here; it is the points that have to be greater than zero.
        const store::Fetched<Saved> redeemed = f.cash(u"1"_s, u"0"_s);
        QVERIFY2(redeemed.ok(), qPrintable(redeemed.message()));
        // The raw column is read without going through Money, so no tiny remainder can be rounded
        // away. Qt compares doubles relative to their size, so against 0.0 only an exact zero
        // passes.
        QCOMPARE(f.db().scalar(u"select jf from hy where hykh='A001'"_s)->toDouble(), 0.0);
    }

    // Refusals before the first statement: no usable ratio, bad goods lines, bad amounts.
    void goodsRefusals_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QList<GoodsLine>>("lines");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // Three causes share this message: a ratio of 0, an empty category, and a category without
        // a row in klb.
        const QString ratio = counter::missingRatioMessage();
        const QList<GoodsLine> good{{u"茶叶"_s, u"10"_s}};
        QTest::newRow("ratio 0") << u"零"_s << good << u"10"_s << ratio;
        QTest::newRow("no category") << u""_s << good << u"10"_s << ratio;
        QTest::newRow("unknown category") << u"银卡"_s << good << u"10"_s << ratio;
        // The amounts add up to the total of 6 and the first line is complete, so the blank name
        // beside the 5 is the only thing wrong.
        QTest::newRow("name missing")
            << u"普通"_s << QList<GoodsLine>{{u"茶叶"_s, u"1"_s}, {u" "_s, u"5"_s}} << u"6"_s
            << u"商品名称不完整!"_s;
        QTest::newRow("amount text") << u"普通"_s << QList<GoodsLine>{{u"茶叶"_s, u"十"_s}}
                                     << u"10"_s << u"商品清单存在非标准数值!"_s;
        // A named line without an amount is refused, unlike a line with both fields empty, which
        // documentAndLines shows being skipped.
        QTest::newRow("amount missing") << u"普通"_s << QList<GoodsLine>{{u"茶叶"_s, u""_s}}
                                        << u"0"_s << u"商品清单存在非标准数值!"_s;
        QTest::newRow("amount negative") << u"普通"_s << QList<GoodsLine>{{u"茶叶"_s, u"-1"_s}}
                                         << u"0"_s << u"商品清单存在非标准数值!"_s;
        // A general number parser would read 1e3 as 1000; as an amount typed at the counter it
        // does not count as a number.
        QTest::newRow("total text")
            << u"普通"_s << QList<GoodsLine>{} << u"1e3"_s << u"本次消费金额必须是数字!"_s;
        QTest::newRow("total negative")
            << u"普通"_s << QList<GoodsLine>{} << u"-5"_s << u"本次消费金额不能小于零!"_s;
    }
    void goodsRefusals() {
        QFETCH(QString, category);
        QFETCH(QList<GoodsLine>, lines);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        Fixture f;
        f.exec(u"update hy set klb=? where hykh='A001'"_s, {category});
        const QString before = f.snapshot();
        const store::Fetched<Saved> bought = f.buy(f.goods(amount, lines));
        QVERIFY(!bought.ok());
        QCOMPARE(bought.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    // One number on every row of a purchase, kept by the counter; blank grid lines are
    // skipped and a purchase without lines writes no goods rows.
    void documentAndLines() {
        Fixture f;
        // The counter stores the last number used, so 41 makes the next save 42, with the zero
        // padding to ten digits kept.
        f.exec(u"update zdbh set nr='0000000041' where xm='消费单号'"_s);
        // 10 + 20.5 + 29.5 = 60 yuan gives 6 points, and 10 % of that, 0.6, goes to the referrer.
        // The empty line sits between filled ones, so skipping it must not end the list early.
        const store::Fetched<Saved> bought = f.buy(f.goods(
            u"60"_s,
            {{u"茶叶"_s, u"10"_s}, {u""_s, u""_s}, {u"杯子"_s, u"20.5"_s}, {u"糖"_s, u"29.5"_s}}));
        QVERIFY2(bought.ok(), qPrintable(bought.message()));
        QCOMPARE(bought->document, u"0000000042"_s);
        QCOMPARE(f.counter(u"消费单号"_s), u"0000000042"_s);
        // One string checks amount, number, reason and time stamp of all three rows at once; the
        // stamp joins the form's day with the time of day of now.
        QCOMPARE(f.db()
                     .scalar(u"select group_concat(sp||'='||xfjer||'/'||dh||'/'||zjyy||'/'||sj) "
                             "from xfjl"_s)
                     ->toString(),
                 u"茶叶=10.0/0000000042/购物消费/2024-03-04 08:07:06,"
                 "杯子=20.5/0000000042/购物消费/2024-03-04 08:07:06,"
                 "糖=29.5/0000000042/购物消费/2024-03-04 08:07:06"_s);
        QCOMPARE(f.history(u"0000000042"_s),
                 QStringList({u"A001 购物消费 6"_s, u"R001 消费提成,来源卡号:A001 0.6"_s}));

        // Without lines the total alone drives the purchase: it still takes the next number, 43,
        // though xfjl gets no row for it.
        const store::Fetched<Saved> plain = f.buy(f.goods(u"10"_s));
        QVERIFY(plain.ok());
        QCOMPARE(plain->document, u"0000000043"_s);
        QCOMPARE(
            f.db().scalar(u"select count(*) from xfjl where dh=?"_s, {plain->document})->toInt(),
            0);
    }

    // The referrer's share: 10 % of 50 points, taken back by the return; no row for a share
    // of nothing or a referrer no member holds.
    void referrerCommission() {
        Fixture f;
        // 500 / 10 = 50 points for A001, and 10 % of them, 5, lift R001 from 100 to 105.
        const store::Fetched<Saved> bought = f.buy(f.goods(u"500"_s));
        QVERIFY(bought.ok());
        QCOMPARE(bought->commission.text(), u"5"_s);
        QCOMPARE(f.points(u"R001"_s), u"105"_s);
        QCOMPARE(f.history(bought->document),
                 QStringList({u"A001 购物消费 50"_s, u"R001 消费提成,来源卡号:A001 5"_s}));
        // The commission row carries the referrer's own name, although the purchase is A001's.
        QCOMPARE(f.db().scalar(u"select hyxm from lsjl where hykh='R001'"_s)->toString(),
                 u"李四"_s);

        const store::Fetched<Saved> back = f.giveBack(f.goods(u"500"_s));
        QVERIFY(back.ok());
        QCOMPARE(f.points(u"R001"_s), u"100"_s);
        QCOMPARE(f.history(back->document),
                 QStringList({u"A001 退货减积分 -50"_s, u"R001 消费提成,来源卡号:A001 -5"_s}));

        // The second statement sets the share back to 10 %, so there the unknown referrer card is
        // the only reason for no commission. In both cases the purchase itself goes through and
        // A001 still gets 50 points.
        for (const QString& change : {u"update hy set tcbl=0 where hykh='A001'"_s,
                                      u"update hy set tcbl=10,tjrkh='GONE' where hykh='A001'"_s}) {
            f.exec(change);
            const store::Fetched<Saved> none = f.buy(f.goods(u"500"_s));
            QVERIFY(none.ok());
            QCOMPARE(none->commission.text(), u"0"_s);
            QCOMPARE(f.history(none->document), QStringList{u"A001 购物消费 50"_s});
        }
        QCOMPARE(f.points(u"R001"_s), u"100"_s);
    }

    // A referrer whose card was replaced gets the share on the card he holds now, and the
    // commission row names that card.
    void commissionFollowsReplacedCard() {
        Fixture f;
        // Both statements are needed: the member row now bears R002 while A001 still names R001 as
        // referrer, and only the zsgs row links the old number to the new one.
        f.exec(u"update hy set hykh='R002' where hykh='R001'"_s);
        f.exec(
            u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values('R001','R002','李四',100,'','')"_s);
        const store::Fetched<Saved> bought = f.buy(f.goods(u"500"_s));
        QVERIFY2(bought.ok(), qPrintable(bought.message()));
        QCOMPARE(bought->commission.text(), u"5"_s);
        QCOMPARE(f.points(u"R002"_s), u"105"_s);
        QCOMPARE(f.history(bought->document),
                 QStringList({u"A001 购物消费 50"_s, u"R002 消费提成,来源卡号:A001 5"_s}));

        // The return has to follow the same link from R001 to R002, so the 5 points leave the card
        // on which they were booked.
        const store::Fetched<Saved> back = f.giveBack(f.goods(u"500"_s));
        QVERIFY(back.ok());
        QCOMPARE(f.points(u"R002"_s), u"100"_s);
    }

    // The points are changed by what this save adds or takes, not set to a total read
    // before: a change booked by someone else meanwhile stays.
    void pointsChangeRelatively() {
        Fixture f;
        // The trigger plays the other writer: it adds 1000 as soon as A001's history row is
        // inserted, which is step 01, before the member's points are updated in step 02. The WHEN
        // clause matters, since R001's commission row goes into the same table and would otherwise
        // add another 1000.
        f.exec(u"CREATE TEMP TRIGGER meanwhile AFTER INSERT ON lsjl WHEN new.hykh='A001' "
               "BEGIN UPDATE hy SET jf=jf+1000 WHERE hykh='A001'; END"_s);
        const store::Fetched<Saved> bought = f.buy(f.goods(u"100"_s));
        QVERIFY(bought.ok());
        // 500 + 1000 + 10 = 1510. Writing back a total worked out from the 500 held at the start
        // would give 510 and lose the other change. The total in the reply has to agree with the
        // stored one as well.
        QCOMPARE(f.points(u"A001"_s), u"1510"_s);
        QCOMPARE(bought->total.text(), u"1510"_s);
        // The trigger fires again for the redemption's history row: 1510 + 1000 - 10 = 2500.
        const store::Fetched<Saved> redeemed = f.cash(u"10"_s);
        QVERIFY(redeemed.ok());
        QCOMPARE(f.points(u"A001"_s), u"2500"_s);
    }

    // Each numbered step failing leaves every table as it was and names that step.
    void failingSteps_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        // These strings are the heads of triggers; failingSteps adds the body that aborts. The
        // WHEN clauses separate member from referrer, because both have rows written to lsjl and
        // hy in one save.
        const QString history = u"BEFORE INSERT ON lsjl WHEN new.hykh='A001'"_s;
        // 糖 is the second goods line, so 茶叶 has already been inserted when this step fails and has
        // to disappear again. 茶杯 plays the same part for gifts, which explains the -2 in messages
        // 04 and 05.
        const QString line = u"BEFORE INSERT ON xfjl WHEN new.sp='糖'"_s;
        const QString member = u"BEFORE UPDATE ON hy WHEN old.hykh='A001'"_s;
        const QString counter = u"BEFORE UPDATE ON zdbh"_s;
        const QString referrer = u"BEFORE UPDATE ON hy WHEN old.hykh='R001'"_s;
        const QString commission = u"BEFORE INSERT ON lsjl WHEN new.hykh='R001'"_s;
        const QString usage = u"BEFORE INSERT ON lpsy WHEN new.lpmc='茶杯'"_s;
        const QString stock = u"BEFORE UPDATE ON lp WHEN old.lpmc='茶杯'"_s;
        // Messages are compared to the character, including the blank after the exclamation mark
        // that ends the referrer ones.
        const struct {
            const char* name;
            QString kind;
            QString trigger;
            QString message;
        } rows[] = {
            {"purchase 01", u"buy"_s, history, u"增加积分失败! 01"_s},
            {"purchase line", u"buy"_s, line, u"增加积分失败! 商品第2行(糖)"_s},
            {"purchase 02", u"buy"_s, member, u"增加积分失败! 02"_s},
            {"purchase 03", u"buy"_s, counter, u"更换编号失败! 03"_s},
            {"purchase referrer 01", u"buy"_s, referrer, u"增加推荐人积分失败01! "_s},
            {"purchase referrer 02", u"buy"_s, commission, u"增加推荐人积分失败02! "_s},
            {"return 01", u"return"_s, history, u"减少积分失败! 01"_s},
            {"return line", u"return"_s, line, u"减少积分失败! 商品第2行(糖)"_s},
            {"return 02", u"return"_s, member, u"减少积分失败! 02"_s},
            {"return 03", u"return"_s, counter, u"更换编号失败! 03"_s},
            {"return referrer 01", u"return"_s, referrer, u"减少推荐人积分失败01! "_s},
            {"return referrer 02", u"return"_s, commission, u"减少推荐人积分失败02! "_s},
            {"gifts 01", u"gifts"_s, history, u"兑换积分(礼品)失败! 01"_s},
            {"gifts 02", u"gifts"_s, member, u"兑换积分(礼品)失败! 02"_s},
            {"gifts 03", u"gifts"_s, counter, u"更换编号失败! 03"_s},
            {"gifts 04", u"gifts"_s, usage, u"兑换积分(礼品)失败! 04-2(茶杯)"_s},
            {"gifts 05", u"gifts"_s, stock, u"兑换积分(礼品)失败! 05-2(茶杯)"_s},
            {"cash 01", u"cash"_s, history, u"兑换积分(返现)失败! 01"_s},
            {"cash 02", u"cash"_s, member, u"兑换积分(返现)失败! 02"_s},
            {"cash 03", u"cash"_s, counter, u"更换编号失败! 03"_s},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.kind << r.trigger << r.message;
    }
    void failingSteps() {
        QFETCH(QString, kind);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        Fixture f;
        // In SQLite, RAISE(ABORT) undoes only the statement that fired the trigger. Rows written
        // earlier in the save stay until its transaction is rolled back, and the snapshot below
        // shows whether that happened.
        f.exec(u"CREATE TEMP TRIGGER fail "_s + trigger + u" BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        const QString before = f.snapshot();
        // 40 + 60 = 100 yuan earns 10 points and a commission of 1, so the referrer steps are
        // reached; with a share of nothing no commission row would be written and those triggers
        // would not fire.
        const QList<GoodsLine> lines{{u"茶叶"_s, u"40"_s}, {u"糖"_s, u"60"_s}};
        // The gifts cost 100 + 250 = 350 and the cash redemption 100 of the 500 points held, so
        // neither is refused for lack of points before it gets to the failing step.
        store::Fetched<Saved> saved = kind == u"buy"_s      ? f.buy(f.goods(u"100"_s, lines))
                                      : kind == u"return"_s ? f.giveBack(f.goods(u"100"_s, lines))
                                      : kind == u"gifts"_s
                                          ? f.gifts({gift(u"毛巾"_s, u"条"_s, u"1"_s, 100),
                                                     gift(u"茶杯"_s, u"个"_s, u"1"_s, 250)})
                                          : f.cash(u"100"_s);
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), message);
        QCOMPARE(f.snapshot(), before);
        // A transaction left open after the failure would take in whatever this connection writes
        // next.
        QVERIFY(!f.db().inTransaction());
    }

    // 2 × 100 + 1 × 250 out of 500 points; the same gift name in another packing keeps its
    // stock; the history names the gifts.
    void giftRedemption() {
        Fixture f;
        // The default GiftLine in the middle is skipped like a blank grid line, and the gift after
        // it still counts.
        const store::Fetched<Saved> saved =
            f.gifts({gift(u"毛巾"_s, u"条"_s, u"2"_s, 100), GiftLine{},
                     gift(u"茶杯"_s, u"个"_s, u"1"_s, 250)});
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(saved->message, u"兑换积分成功!"_s);
        QCOMPARE(saved->points.text(), u"450"_s);
        QCOMPARE(saved->total.text(), u"50"_s);
        QCOMPARE(f.points(u"A001"_s), u"50"_s);
        QCOMPARE(f.history(saved->document), QStringList{u"A001 兑换积分 -450"_s});
        // The query needs no where clause because the fixture writes no history, so the
        // redemption's row is the only one. Its fxj is 0, as no money is paid out for gifts.
        QCOMPARE(f.db().scalar(u"select dhlp||'/'||fxj from lsjl"_s)->toString(),
                 u"毛巾×2条,茶杯×1个/0.0"_s);
        QCOMPARE(f.db()
                     .scalar(u"select group_concat(lpmc||dw||sl||'/'||dh||'/'||rq) from lpsy"_s)
                     ->toString(),
                 u"毛巾条2.0/"_s + saved->document + u"/2024-03-04,茶杯个1.0/"_s + saved->document +
                     u"/2024-03-04"_s);
        // The inner select fixes the order in which group_concat joins the rows. 10 - 2 = 8 and 3
        // - 1 = 2, while 毛巾 in 盒 stays at 5, so stock is matched by name and packing together.
        QCOMPARE(
            f.db()
                .scalar(
                    u"select group_concat(s) from (select lpmc||dw||sl s from lp order by id)"_s)
                ->toString(),
            u"毛巾条8.0,毛巾盒5.0,茶杯个2.0"_s);
        // Gift redemptions advance the same counter as purchases; 兑换单号 is the one that cash
        // redemptions keep, so it stays at its start value.
        QCOMPARE(f.counter(u"消费单号"_s), saved->document);
        QCOMPARE(f.counter(u"兑换单号"_s), u"0000000000"_s);
    }

    // Cash: fxj written, no gift rows, stock untouched, the cash counter keeps the number.
    void cashRedemption() {
        Fixture f;
        const QString stock =
            f.db()
                .scalar(u"select group_concat(sl) from (select sl from lp order by id)"_s)
                ->toString();
        // 500 - 120.5 = 379.5: fractions of a point can be redeemed for cash, whereas the quantity
        // of a gift has to be whole.
        const store::Fetched<Saved> saved = f.cash(u"120.5"_s, u"12.05"_s);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(f.points(u"A001"_s), u"379.5"_s);
        // Nothing stands between the two slashes because dhlp is an empty string; if it were null,
        // SQLite would make the whole concatenation null and the comparison would fail.
        QCOMPARE(f.db().scalar(u"select fxj||'/'||dhlp||'/'||zjjf from lsjl"_s)->toString(),
                 u"12.05//-120.5"_s);
        QCOMPARE(f.db().scalar(u"select count(*) from lpsy"_s)->toInt(), 0);
        QCOMPARE(f.db()
                     .scalar(u"select group_concat(sl) from (select sl from lp order by id)"_s)
                     ->toString(),
                 stock);
        QCOMPARE(f.counter(u"兑换单号"_s), saved->document);
        QCOMPARE(f.counter(u"消费单号"_s), u"0000000000"_s);
    }

    // Limits of a redemption and the category's rights.
    void redemptionRefusals_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<QString>("amount"); // cash points, or gift quantity of 毛巾/条 at 100
        QTest::addColumn<QString>("message");
        const QString tooMany = u"兑换积分大于现有积分 , 不能保存 !"_s;
        const QString none = u"本次兑换积分小于或等于零 , 不能保存 !"_s;
        // An empty message marks a case that has to succeed. 500 and 500.01 points, or 5 and 6
        // towels at 100 each, lie on either side of what A001 holds, so using up everything is
        // allowed.
        QTest::newRow("cash all") << u"普通"_s << true << u"500"_s << QString();
        QTest::newRow("cash one more") << u"普通"_s << true << u"500.01"_s << tooMany;
        QTest::newRow("gifts all") << u"普通"_s << false << u"5"_s << QString();
        QTest::newRow("gifts one more") << u"普通"_s << false << u"6"_s << tooMany;
        QTest::newRow("cash zero") << u"普通"_s << true << u"0"_s << none;
        // Empty points and a grid without lines end in the same message as zero or a negative
        // number, while a gift line with quantity 0 is refused for its quantity.
        QTest::newRow("cash empty") << u"普通"_s << true << u""_s << none;
        QTest::newRow("cash negative") << u"普通"_s << true << u"-1"_s << none;
        QTest::newRow("empty grid") << u"普通"_s << false << u""_s << none;
        QTest::newRow("quantity 0")
            << u"普通"_s << false << u"0"_s << u"兑换数量必须是大于零的整数!"_s;
        QTest::newRow("quantity 1.5")
            << u"普通"_s << false << u"1.5"_s << u"兑换数量必须是大于零的整数!"_s;
        // 金卡 has the right to cash only, so with the same card and 500 points the gift is refused
        // and the cash goes through.
        QTest::newRow("cash only: gifts")
            << u"金卡"_s << false << u"1"_s << u"对不起 ! 此卡不允许兑换礼品 !"_s;
        QTest::newRow("cash only: cash") << u"金卡"_s << true << u"1"_s << QString();
        QTest::newRow("gifts only: cash")
            << u"礼卡"_s << true << u"1"_s << u"对不起 ! 此卡不允许兑换现金 !"_s;
        // A card without a category gets no right to gifts: a missing category denies and does not
        // permit.
        QTest::newRow("no category")
            << u""_s << false << u"1"_s << u"对不起 ! 此卡不允许兑换礼品 !"_s;
    }
    void redemptionRefusals() {
        QFETCH(QString, category);
        QFETCH(bool, cash);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        Fixture f;
        f.exec(u"update hy set klb=? where hykh='A001'"_s, {category});
        const QString before = f.snapshot();
        QList<GiftLine> lines;
        // For gifts an empty amount means a grid without any line; for cash the empty text itself
        // is passed on as the points.
        if (!amount.isEmpty())
            lines << gift(u"毛巾"_s, u"条"_s, amount, 100);
        const store::Fetched<Saved> saved = cash ? f.cash(amount) : f.gifts(lines);
        // Accepted cases end here, since a successful save does change the tables and the snapshot
        // could not match.
        if (message.isEmpty()) {
            QVERIFY2(saved.ok(), qPrintable(saved.message()));
            return;
        }
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    void giftNameMissing() {
        Fixture f;
        const QString before = f.snapshot();
        // The second line has a quantity but no name, so it does not count as blank and stops the
        // whole redemption, including the valid first line.
        const store::Fetched<Saved> saved =
            f.gifts({gift(u"毛巾"_s, u"条"_s, u"1"_s, 100), GiftLine{{}, {}, u"2"_s, {}}});
        QCOMPARE(saved.message(), u"礼品名称不完整!"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // Purchases, returns, gift and cash redemptions in any order never share a number, and
    // the next number lies above both counters.
    void documentsUniqueAcrossKinds() {
        Fixture f;
        f.exec(u"update hy set jf=100000 where hykh='A001'"_s);
        std::set<QString> seen;
        // b is a purchase, r a return, g a gift and c a cash redemption. Purchases and gifts keep
        // their number in 消费单号, cash redemptions in 兑换单号. The first b gets 1; the c after it has
        // to get 2 although its own counter still stands at 0, and the next b gets 3.
        const QString sequence = u"bcbgcrcgbbccr"_s;
        for (const QChar k : sequence) {
            store::Fetched<Saved> saved = k == u'b'   ? f.buy(f.goods(u"10"_s))
                                          : k == u'r' ? f.giveBack(f.goods(u"10"_s))
                                          : k == u'g'
                                              ? f.gifts({gift(u"毛巾"_s, u"条"_s, u"1"_s, 100)})
                                              : f.cash(u"1"_s);
            QVERIFY2(saved.ok(), qPrintable(saved.message()));
            QVERIFY2(seen.insert(saved->document).second, qPrintable(saved->document));
        }
        QCOMPARE(int(seen.size()), int(sequence.size()));
        // The set sorts as text, which for zero-padded numbers of equal length is numeric order.
        // Thirteen different numbers with 13 as the largest also mean that none was left out.
        QCOMPARE(*seen.rbegin(), u"0000000013"_s);
        QCOMPARE(f.db().scalar(u"select count(distinct dh) from lsjl where hykh='A001'"_s)->toInt(),
                 int(sequence.size()));
    }

    void noticeTexts() {
        // The notices are built from a Saved alone and need no database. This one has no
        // stored-value part, so the texts end after the points, without the clause about the
        // balance that a purchase by balance adds.
        Saved s;
        s.card = u"A001"_s;
        s.points = *Money::parse(u"9.5"_s);
        s.total = *Money::parse(u"509.5"_s);
        QCOMPARE(counter::CounterService::purchaseNotice(u"小店"_s, s),
                 u"【小店】您的VIP卡号A001本次消费增加积分9.5，总积分509.5。"_s);
        QCOMPARE(counter::CounterService::returnNotice(u"小店"_s, s),
                 u"【小店】您的VIP卡号A001本次退换减少积分9.5，剩余积分509.5。"_s);
        QCOMPARE(counter::CounterService::redemptionNotice(u"小店"_s, s),
                 u"【小店】您的VIP卡号A001本次兑换减少积分9.5，剩余积分509.5。"_s);
    }

    // A save hands back the time stamp of its rows and the receipt with it: the receipt's
    // time is the saved one, whenever it is printed.
    void savedTimeAndReceipt() {
        Fixture f;
        // Earlier history for the receipt to sum up: a purchase that counts and a redemption that
        // does not.
        f.exec(u"insert into lsjl(dh,hykh,zjjf,zjyy) values('1','A001',10.5,'购物消费'),"
               "('2','A001',-300,'兑换积分')"_s);
        // The 900 ms have to be cut off, not rounded up: the saved time is 08:07:06, equal to the
        // text in the row, which holds whole seconds.
        const QDateTime now(QDate(2024, 3, 5), QTime(8, 7, 6, 900));
        const store::Fetched<Saved> bought = f.service.purchase(
            f.goods(u"30"_s, {{u"茶叶"_s, u"10"_s}, {u"糖"_s, u"20"_s}}), u"小王"_s, now);
        QVERIFY2(bought.ok(), qPrintable(bought.message()));
        QCOMPARE(bought->at, QDateTime(kDay, QTime(8, 7, 6)));
        QCOMPARE(
            f.db()
                .scalar(u"select sj from lsjl where hykh='A001' and dh=?"_s, {bought->document})
                ->toString(),
            u"2024-03-04 08:07:06"_s);
        const counter::Receipt& receipt = bought->receipt;
        QVERIFY(receipt.kind == counter::ReceiptKind::Purchase);
        QCOMPARE(receipt.goods.head.at, bought->at);
        QCOMPARE(receipt.goods.head.document, bought->document);
        QCOMPARE(receipt.goods.head.operatorName, u"小王"_s);
        QCOMPARE(receipt.goods.head.memberName, u"张三"_s);
        QCOMPARE(receipt.goods.visits, 1); // the history before this purchase
        QCOMPARE(receipt.goods.historyTotal.text(), u"10.5"_s);
        QCOMPARE(receipt.goods.goods.size(), 2);
        QCOMPARE(receipt.goods.amount.text(), u"30"_s);
        // 30 / 10 = 3 points. The history rows inserted above do not touch jf, so the total after
        // the save is 500 + 3 = 503 and not a sum over the history.
        QCOMPARE(receipt.goods.points.text(), u"3"_s);
        QCOMPARE(receipt.goods.total.text(), u"503"_s);

        const store::Fetched<Saved> back = f.giveBack(f.goods(u"10"_s));
        QVERIFY(back.ok());
        QVERIFY(back->receipt.kind == counter::ReceiptKind::Return);

        const store::Fetched<Saved> redeemed = f.gifts({gift(u"毛巾"_s, u"条"_s, u"2"_s, 100)});
        QVERIFY(redeemed.ok());
        const counter::Receipt& r = redeemed->receipt;
        QVERIFY(r.kind == counter::ReceiptKind::Redemption);
        QCOMPARE(r.redemption.head.at, QDateTime(kDay, QTime(8, 7, 6)));
        QCOMPARE(r.redemption.head.document, redeemed->document);
        QVERIFY(!r.redemption.cash);
        QCOMPARE(r.redemption.gifts.size(), 1);
        QCOMPARE(r.redemption.points.text(), u"200"_s);
        QCOMPARE(counter::receiptTitle(r), u"兑换积分 "_s + redeemed->document);
    }

    // What a gift line comes to, as both the window's preview and the save count it.
    void giftLinePoints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("points"); // empty: no line; "!" + message: refused
        const QString whole = u"!兑换数量必须是大于零的整数!"_s;
        QTest::newRow("two") << u"毛巾"_s << u"2"_s << u"200"_s;
        // A line is blank only when name and quantity are both missing; with just one of them it
        // counts as a line and is refused, as the rows for no quantity and no name show.
        QTest::newRow("blank line") << u" "_s << u""_s << QString();
        QTest::newRow("zero") << u"毛巾"_s << u"0"_s << whole;
        QTest::newRow("no quantity") << u"毛巾"_s << u""_s << whole;
        QTest::newRow("fraction") << u"毛巾"_s << u"1.5"_s << whole;
        QTest::newRow("negative") << u"毛巾"_s << u"-1"_s << whole;
        QTest::newRow("text") << u"毛巾"_s << u"两"_s << whole;
        QTest::newRow("no name") << u""_s << u"1"_s << u"!礼品名称不完整!"_s;
        // The quantity is a valid whole number; what is too large is the points it comes to at 100
        // each.
        QTest::newRow("too large") << u"毛巾"_s << u"999999999999"_s << u"!本次兑换积分数值过大!"_s;
    }
    void giftLinePoints() {
        QFETCH(QString, name);
        QFETCH(QString, quantity);
        QFETCH(QString, points);
        const GiftLine line = gift(name, u"条"_s, quantity, 100);
        const auto value = counter::CounterService::giftLinePoints(line);
        // The same line is passed twice, so the sum has to be double the single value, 200 + 200 =
        // 400, and a refused line has to hand its message on through the sum.
        const auto sum = counter::CounterService::giftPoints({line, line});
        if (points.startsWith(u'!')) {
            QVERIFY(!value.ok());
            QCOMPARE(value.message(), points.mid(1));
            QCOMPARE(sum.message(), points.mid(1));
            return;
        }
        QVERIFY(value.ok());
        // Three outcomes are possible: refused, accepted with points, and accepted without a value
        // for a blank line. For the blank line the sum is not compared.
        QCOMPARE(value->has_value(), !points.isEmpty());
        if (!points.isEmpty()) {
            QCOMPARE((*value)->text(), points);
            QCOMPARE(sum->text(), (*value)->plus(**value)->text());
        }
    }

    // The drop-down's pages: each starts after the last name of the one before, and the
    // filter applies on every page.
    void goodsNamePages() {
        Fixture f;
        // 电池 is there twice but may fill only one place in the pages.
        f.exec(u"insert into xfjl(sp) values('电视'),('电池'),('电池'),('茶'),('手机'),('电扇'),"
               "('电脑'),('')"_s);
        // Names come in code point order, 电扇, 电池, 电脑, 电视, two to a page; the last name of a page
        // is then passed in as the mark after which the next one starts.
        QCOMPARE(*f.service.goodsNames(u"电"_s, {}, 2), QStringList({u"电扇"_s, u"电池"_s}));
        QCOMPARE(*f.service.goodsNames(u"电"_s, u"电池"_s, 2), QStringList({u"电脑"_s, u"电视"_s}));
        // Starting after the last match gives an empty list as a successful result, which is how
        // the end of the paging shows.
        QCOMPARE(*f.service.goodsNames(u"电"_s, u"电视"_s, 2), QStringList());
        // With no filter only the start mark limits the list: 手机 itself and whatever sorts before
        // it are left out.
        QCOMPARE(*f.service.goodsNames({}, u"手机"_s),
                 QStringList({u"电扇"_s, u"电池"_s, u"电脑"_s, u"电视"_s, u"茶"_s}));
    }

    // The drop-down and the picker take the typed text literally.
    void namesAndGiftsBySubstring() {
        Fixture f;
        f.exec(u"insert into xfjl(sp) values('电视'),('电池'),('电池'),('茶%'),('手机')"_s);
        QCOMPARE(*f.service.goodsNames(u"电"_s), QStringList({u"电池"_s, u"电视"_s}));
        // As a LIKE wildcard, % would match all four names; taken literally it finds only 茶%.
        QCOMPARE(*f.service.goodsNames(u"%"_s), QStringList{u"茶%"_s});
        QCOMPARE(f.service.goodsNames(QString())->size(), 4);
        // With the 盒 packing at stock 0, only the 条 row of 毛巾 is offered, and the list without a
        // filter is down to 毛巾 and 茶杯.
        f.exec(u"update lp set sl=0 where dw='盒'"_s);
        const QList<counter::StockGift> towels = *f.service.giftsInStock(u"毛"_s);
        QCOMPARE(towels.size(), 1);
        QCOMPARE(towels[0].unit, u"条"_s);
        QCOMPARE(f.service.giftsInStock(QString())->size(), 2);
        // A lone quote matches no gift, and the query still succeeds with an empty list.
        QCOMPARE(f.service.giftsInStock(u"'"_s)->size(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it for the test to link.
HYJF_TEST(CounterServiceTest)
#include "CounterServiceTest.moc"
