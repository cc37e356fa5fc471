// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/StoredValue.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/WalletSchema.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Money;
using wallet::Kind;
using wallet::Posting;
using wallet::StoredValueService;

namespace {

// The time lies one day after the end of one bonus rule and one day before the start of another,
// so both edges of the rule dates are tested by each recharge.
const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
const QString kClerk = u"小王"_s;

Money fen(qint64 n) {
    return Money::fromHundredths(n);
}

// Members A001 (普通, with a mobile number), B002 (金卡) and L003 (普通, card reported
// lost). Bonus rules of 普通 on 2024-03-05: 100 ‰; pay 500 get 80; an ended rule and one
// not yet begun that would give more; 金卡 has a rule of its own.
struct Fixture {
    TempHome home;
    // Members are built in the order they are declared. The service takes the database from home,
    // so home has to stay above it.
    StoredValueService service{home.db()};
    // Counts the purchases made by step(), so that a return can name the document of the latest
    // one.
    int documents = 0;

    Fixture() {
        // The categories come first, then the members who belong to them, then the rules for each
        // category.
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0),"
             "('金卡',3,1,1,0,0)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,ktgsbz) values"
             "('A001','普通','张三',0,'13800000000',0),('B002','金卡','李四',0,'',0),"
             "('L003','普通','王五',0,'',1)"_s);
        // Rows with lx 1 give a rate in per mille, rows with lx 0 a fixed bonus from a minimum
        // amount, both in fen. The 普通 rule of 900 yuan for 1 yuan ended on 4 March, and the 900 ‰
        // rule starts on 6 March; if either were counted, the expected bonuses would be far off. A
        // NULL date leaves that end open.
        exec(u"insert into czgz(klb,lx,mje,zsje,zsbl,ksrq,jsrq) values"
             "('普通',1,0,0,100,NULL,NULL),('普通',0,50000,8000,0,'2024-01-01','2024-12-31'),"
             "('普通',0,100,90000,0,NULL,'2024-03-04'),('普通',1,0,0,900,'2024-03-06',NULL),"
             "('金卡',0,100,100,0,NULL,NULL)"_s);
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        // A statement the tests rely on must not fail quietly, so the whole program stops with the
        // database's message.
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    qint64 id(const QString& card) {
        return db().scalar(u"select id from hy where hykh=?"_s, {card})->toLongLong();
    }
    // The default key is made anew at each call, so two plain calls are two recharges. A test of
    // repeated saves passes its own key.
    store::Fetched<Posting> recharge(const QString& amount, const QString& card = u"A001"_s,
                                     const QString& key = wallet::newSaveKey()) {
        return service.recharge({card, amount, u"现金"_s, {}, key}, kClerk, kNow);
    }
    // A payment as the purchase makes it: inside the save's own transaction.
    store::Fetched<Posting> pay(qint64 memberId, Money amount, const QString& key,
                                const QString& document) {
        // The payment does not commit by itself; it joins the transaction opened here. When it is
        // refused, the function leaves without a commit.
        store::Transaction tx(db());
        // Mind the order: this helper takes the key before the document, while the service takes
        // the document before the key.
        store::Fetched<Posting> paid = service.pay(memberId, amount, document, key, kClerk, kNow);
        if (paid && !tx.commit())
            return store::Fetched<Posting>::failure(u"commit"_s);
        return paid;
    }
    // "bj/zs" of the member in fen.
    QString balance(const QString& card = u"A001"_s) {
        const store::Fetched<wallet::Balance> b = service.balance(card);
        // The refusal text is returned in place of the figures, so a failed comparison shows why
        // there was no balance.
        if (!b)
            return b.message();
        return u"%1/%2"_s.arg(b->principal.hundredths()).arg(b->bonus.hundredths());
    }
    // Every ledger row as "kind principal bonus amount", in order.
    QStringList ledger() {
        QStringList rows;
        db().forEach(u"select lx,bjbd,zsbd,je from czmx order by id"_s, {},
                     [&rows](const store::Row& r) {
                         rows << u"%1 %2 %3 %4"_s.arg(r.value(0).toString())
                                     .arg(r.value(1).toLongLong())
                                     .arg(r.value(2).toLongLong())
                                     .arg(r.value(3).toLongLong());
                     });
        return rows;
    }
    // Every balance equals the sum of its ledger, and every row's balances after equal the
    // running sum of the member's rows up to it. Empty when all holds.
    QString brokenSums() {
        QStringList broken;
        // The join starts from the balances and keeps those without ledger rows, reading their sum
        // as 0. A balance that appeared without any posting is therefore reported too.
        db().forEach(u"select c.hyid,c.bj,c.zs,ifnull(s.bj,0),ifnull(s.zs,0) from czye c "
                     "left join (select hyid,sum(bjbd) as bj,sum(zsbd) as zs from czmx "
                     "group by hyid) s on s.hyid=c.hyid "
                     "where c.bj<>ifnull(s.bj,0) or c.zs<>ifnull(s.zs,0)"_s,
                     {}, [&broken](const store::Row& r) {
                         broken << u"balance of %1"_s.arg(r.value(0).toLongLong());
                     });
        // Running principal and bonus by member id; a member met for the first time starts at 0
        // and 0.
        QHash<qint64, std::pair<qint64, qint64>> running;
        // Rows must be read in id order, because each stored balance is compared with the sum up
        // to that very row.
        db().forEach(u"select id,hyid,bjbd,zsbd,bjye,zsye from czmx order by id"_s, {},
                     [&](const store::Row& r) {
                         auto& sum = running[r.value(1).toLongLong()];
                         sum.first += r.value(2).toLongLong();
                         sum.second += r.value(3).toLongLong();
                         if (sum.first != r.value(4).toLongLong() ||
                             sum.second != r.value(5).toLongLong())
                             broken << u"row %1"_s.arg(r.value(0).toLongLong());
                     });
        // The first query starts from the balance table and cannot see ledger rows of a member who
        // has no balance row, so these are counted apart.
        const qint64 orphans =
            db().scalar(u"select count(*) from czmx where hyid not in (select hyid from czye)"_s)
                ->toLongLong();
        if (orphans > 0)
            broken << u"rows without balance"_s;
        return broken.join(u", "_s);
    }
    // Every row of the tables a stored-value save writes.
    QString snapshot() {
        QStringList parts;
        // The counter table is included, so a refused save that has used up a document number is
        // noticed as well.
        for (const QString& table : {u"czye"_s, u"czmx"_s, u"zdbh"_s}) {
            db().forEach(u"select * from "_s + table, {}, [&](const store::Row& r) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                parts << table + u": "_s + cells.join(u'|');
            });
        }
        return parts.join(u'\n');
    }

    // Runs one step of a scenario on A001:
    //   r<yuan>        recharge, paid in cash
    //   p<fen>         a purchase paid by balance, document P<n>
    //   g<fen>         a return given back on the last purchase's document
    //   f<n>           refund of the n-th recharge
    //   a<yuan>,<yuan> adjustment of principal and bonus
    store::Fetched<Posting> step(const QString& op) {
        const QChar what = op.at(0);
        const QString arg = op.mid(1);
        const qint64 member = id(u"A001"_s);
        // Each step is a new save. With a shared key the second "f1" of a scenario would be
        // answered as a repeat and not be refused.
        const QString key = wallet::newSaveKey();
        if (what == u'r')
            return recharge(arg);
        // The counter is raised before use, so the first purchase is P1 and a following return
        // finds the same number.
        if (what == u'p')
            return pay(member, fen(arg.toLongLong()), key, u"P%1"_s.arg(++documents));
        if (what == u'g') {
            // Like a payment, giving back runs inside the transaction of its caller and is kept
            // only when that commits.
            store::Transaction tx(db());
            auto back = service.giveBack(member, u"P%1"_s.arg(documents), fen(arg.toLongLong()),
                                         key, kClerk, kNow);
            if (back && !tx.commit())
                return store::Fetched<Posting>::failure(u"commit"_s);
            return back;
        }
        if (what == u'f') {
            // Recharges are counted from 1 in a scenario, so "f2" skips one row and takes the
            // second.
            const qint64 recharge =
                db().scalar(u"select id from czmx where lx='充值' order by id limit 1 offset ?"_s,
                            {arg.toInt() - 1})
                    ->toLongLong();
            return service.refund(recharge, u"现金"_s, key, kClerk, kNow);
        }
        // Reached by any other letter, which the scenarios use as "a". From "a-20.5,5" it takes
        // −20.5 yuan for the principal and 5 for the bonus.
        const QStringList parts = arg.split(u',');
        return service.adjust(u"A001"_s, Kind::Adjustment, parts.value(0), parts.value(1),
                              u"盘点更正"_s, key, kClerk, kNow);
    }
};

} // namespace

// Checks the stored-value service on real databases, each test with a Fixture of its own. The
// balance row and the append-only ledger are two records of the same money, so the tests compare
// them again and again through brokenSums(), next to exact figures in fen. The scenario table
// covers the arithmetic of recharge, payment, return, refund and adjustment. The other tests cover
// refusals, repeated keys, two connections at once, failing writes, the payment password, the
// reports and the bonus rules.
class StoredValueTest : public QObject {
    Q_OBJECT
private slots:
    // Recharges, payments, returns and refunds in exact fen: each ledger row as
    // "kind principal bonus amount". A refused last step writes nothing. The balance equals
    // its ledger after every step.
    void scenarios_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("refusal"); // of the last step; empty: every step succeeds
        QTest::addColumn<QString>("balance");
        // 10000 fen at 100 ‰ gives a bonus of 1000; the 80 yuan rule needs 500 yuan and does not
        // apply.
        QTest::newRow("rate bonus")
            << QStringList{u"r100"_s} << QStringList{u"充值 10000 1000 10000"_s} << QString()
            << u"10000/1000"_s;
        // 12345 × 100 ÷ 1000 = 1234.5, cut to 1234 fen.
        QTest::newRow("rate rounds down to the fen")
            << QStringList{u"r123.45"_s} << QStringList{u"充值 12345 1234 12345"_s} << QString()
            << u"12345/1234"_s;
        // For 500 yuan the rate would give 50 yuan and the fixed rule gives 80. The larger is
        // taken, not the sum of 130.
        QTest::newRow("largest rule alone counts")
            << QStringList{u"r500"_s} << QStringList{u"充值 50000 8000 50000"_s} << QString()
            << u"50000/8000"_s;
        // The text 0.090 is 9 fen, since the third decimal is a zero. At 100 ‰ that gives 0.9 fen
        // of bonus, cut to 0.
        QTest::newRow("tiny recharge gets no bonus, zeros after the fen are no fraction")
            << QStringList{u"r0.090"_s} << QStringList{u"充值 9 0 9"_s} << QString() << u"9/0"_s;
        // 10500 fen take the whole principal of 10000, and the missing 500 come from the bonus.
        QTest::newRow("payment takes principal first")
            << QStringList{u"r100"_s, u"p10500"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -10000 -500 10500"_s} << QString()
            << u"0/500"_s;
        QTest::newRow("payment within principal")
            << QStringList{u"r100"_s, u"p9999"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -9999 0 9999"_s} << QString()
            << u"1/1000"_s;
        QTest::newRow("payment of everything")
            << QStringList{u"r100"_s, u"p11000"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -10000 -1000 11000"_s} << QString()
            << u"0/0"_s;
        // Principal and bonus make 11000 fen together, so 11001 is the smallest payment that must
        // be refused.
        QTest::newRow("payment one fen short")
            << QStringList{u"r100"_s, u"p11001"_s} << QStringList{u"充值 10000 1000 10000"_s}
            << u"储值余额不足!"_s << u"10000/1000"_s;
        // The return restores the 10000 and 500 the payment took, so the bonus part does not turn
        // into principal.
        QTest::newRow("return gives back the exact split")
            << QStringList{u"r100"_s, u"p10500"_s, u"g10500"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -10000 -500 10500"_s,
                           u"退货 10000 500 10500"_s}
            << QString() << u"10000/1000"_s;
        // The first 3000 go back to the principal. Of the 8000 asked for next, 10500 − 3000 = 7500
        // are still open: 7000 of principal and 500 of bonus.
        QTest::newRow("returns in parts, the last one capped")
            << QStringList{u"r100"_s, u"p10500"_s, u"g3000"_s, u"g8000"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -10000 -500 10500"_s,
                           u"退货 3000 0 3000"_s, u"退货 7000 500 7500"_s}
            << QString() << u"10000/1000"_s;
        // The payment of 500 has been returned in full, so even one more fen is refused, although
        // the balance could take it.
        QTest::newRow("nothing left to give back")
            << QStringList{u"r100"_s, u"p500"_s, u"g500"_s, u"g1"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -500 0 500"_s, u"退货 500 0 500"_s}
            << u"此单储值支付已全部退回!"_s << u"10000/1000"_s;
        QTest::newRow("refund of an untouched recharge")
            << QStringList{u"r100"_s, u"f1"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"退款 -10000 -1000 10000"_s} << QString()
            << u"0/0"_s;
        // The payment leaves 0 and 500, and the adjustment raises the principal to 10000 again.
        // The recharge came with 1000 of bonus and 500 of it are spent, so the refund removes the
        // remaining 500 and pays out 10000 − 500 = 9500.
        QTest::newRow("refund keeps back bonus already spent")
            << QStringList{u"r100"_s, u"p10500"_s, u"a100,0"_s, u"f1"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -10000 -500 10500"_s,
                           u"调整 10000 0 0"_s, u"退款 -10000 -500 9500"_s}
            << QString() << u"0/0"_s;
        // The refund takes back the bonus of the recharge it names, 8000, and not that of the
        // first one.
        QTest::newRow("refund of the second recharge leaves the first")
            << QStringList{u"r100"_s, u"r500"_s, u"f2"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"充值 50000 8000 50000"_s,
                           u"退款 -50000 -8000 50000"_s}
            << QString() << u"10000/1000"_s;
        // After the payment 7000 fen of principal are left, less than the 10000 recharged. The
        // refund is refused whole and not paid in part.
        QTest::newRow("refund refused when principal was spent")
            << QStringList{u"r100"_s, u"p3000"_s, u"f1"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"消费 -3000 0 3000"_s}
            << u"剩余本金70.00元少于此笔充值本金100.00元，不能退款!"_s << u"7000/1000"_s;
        QTest::newRow("refund only once")
            << QStringList{u"r100"_s, u"f1"_s, u"f1"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"退款 -10000 -1000 10000"_s}
            << u"此笔充值已经退款!"_s << u"0/0"_s;
        // Principal 10000 − 2050 = 7950 and bonus 1000 + 500 = 1500. The amount column stays 0 for
        // an adjustment.
        QTest::newRow("adjustment both ways")
            << QStringList{u"r100"_s, u"a-20.5,5"_s}
            << QStringList{u"充值 10000 1000 10000"_s, u"调整 -2050 500 0"_s} << QString()
            << u"7950/1500"_s;
        // The bonus of 1000 less 1001 would be −1 fen. Each part is checked by itself, so the
        // large principal does not make up for it.
        QTest::newRow("adjustment below zero")
            << QStringList{u"r100"_s, u"a0,-10.01"_s} << QStringList{u"充值 10000 1000 10000"_s}
            << u"调整后储值余额不能小于零!"_s << u"10000/1000"_s;
    }
    void scenarios() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, rows);
        QFETCH(QString, refusal);
        QFETCH(QString, balance);
        Fixture f;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const bool last = i == steps.size() - 1;
            // Taken anew for each step, since the steps before it have changed the tables on
            // purpose.
            const QString before = f.snapshot();
            const store::Fetched<Posting> done = f.step(steps[i]);
            // A refusal is expected of the last step alone; an earlier step that fails is an error
            // in either kind of scenario.
            if (last && !refusal.isEmpty()) {
                QVERIFY(!done);
                QCOMPARE(done.message(), refusal);
                QCOMPARE(f.snapshot(), before);
            } else {
                QVERIFY2(done.ok(), qPrintable(steps[i] + u": "_s + done.message()));
                // The principal and bonus in a posting are the balance after it, so they must
                // match what a fresh lookup answers.
                QCOMPARE(u"%1/%2"_s.arg(done->principal.hundredths()).arg(done->bonus.hundredths()),
                         f.balance());
            }
            // Checked after a refused step as well as after a good one.
            QCOMPARE(f.brokenSums(), QString());
        }
        QCOMPARE(f.ledger(), rows);
        QCOMPARE(f.balance(), balance);
    }

    // Recharges get their own document numbers, in order; a payment carries the purchase's.
    void documentsAndPostings() {
        Fixture f;
        const auto first = f.recharge(u"100"_s);
        const auto second = f.recharge(u"50"_s);
        QVERIFY(first && second);
        QCOMPARE(first->document, u"0000000001"_s);
        QCOMPARE(second->document, u"0000000002"_s);
        // The stored counter must equal the number last given out.
        QCOMPARE(f.db()
                     .scalar(u"select nr from zdbh where xm=?"_s, {store::kStoredValueCounter})
                     ->toString(),
                 u"0000000002"_s);
        QCOMPARE(first->message, u"充值成功!"_s);
        QCOMPARE(first->mobile, u"13800000000"_s);
        QCOMPARE(first->at, kNow);
        // The key is "k" and the document is the purchase's own number.
        const auto paid = f.pay(f.id(u"A001"_s), fen(1234), u"k"_s, u"0000000077"_s);
        QVERIFY(paid);
        QCOMPARE(paid->document, u"0000000077"_s);
        // The payment came with a number from outside, so the counter still stands at the second
        // recharge.
        QCOMPARE(f.db()
                     .scalar(u"select nr from zdbh where xm=?"_s, {store::kStoredValueCounter})
                     ->toString(),
                 u"0000000002"_s);
        // The text speaks of the balance right after that recharge, 100 + 10 = 110 yuan, although
        // a second recharge has been posted since.
        QCOMPARE(StoredValueService::rechargeNotice(u"小店"_s, *first),
                 u"【小店】您的VIP卡号A001本次充值100.00元，赠送10.00元，储值余额110.00元。"_s);
        // Both recharges with their bonuses make 110 + 55 = 165 yuan; less 12.34 that leaves
        // 152.66, principal and bonus together.
        QCOMPARE(StoredValueService::paymentNotice(u"小店"_s, *paid),
                 u"【小店】您的VIP卡号A001本次储值消费12.34元，储值余额152.66元。"_s);
    }

    // Typed amounts and cards refused with their message; nothing is written.
    void refusals_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("message");
        const QString cash = u"现金"_s;
        // A blank counts as nothing typed, not as a wrong number.
        QTest::newRow("empty") << u"A001"_s << u" "_s << cash << u"请输入充值金额!"_s;
        QTest::newRow("no number") << u"A001"_s << u"12元"_s << cash << u"充值金额必须是数字!"_s;
        // The exponent form would be a valid number to many parsers, but here it is refused as not
        // being one.
        QTest::newRow("exponent") << u"A001"_s << u"1e3"_s << cash << u"充值金额必须是数字!"_s;
        QTest::newRow("negative") << u"A001"_s << u"-5"_s << cash << u"充值金额不能小于零!"_s;
        QTest::newRow("zero") << u"A001"_s << u"0.00"_s << cash << u"充值金额必须大于零!"_s;
        // A third decimal other than zero is refused and not rounded; 0.090 in the scenarios
        // passes.
        QTest::newRow("three decimals")
            << u"A001"_s << u"1.005"_s << cash << u"充值金额最多两位小数!"_s;
        // Ten million million yuan is one fen above 9999999999999.99, which balanceStaysInRange()
        // recharges with success.
        QTest::newRow("beyond the tables")
            << u"A001"_s << u"10000000000000"_s << cash << u"充值金额数值过大!"_s;
        // Twenty digits do not fit into 64 bits. The answer must still be "too large", not a
        // wrapped value or "no number".
        QTest::newRow("beyond 64 bits")
            << u"A001"_s << u"99999999999999999999"_s << cash << u"充值金额数值过大!"_s;
        QTest::newRow("no payment way")
            << u"A001"_s << u"10"_s << QString() << u"请选择付款方式!"_s;
        // The amount is good here and in the next row, so the refusal can come from the card
        // alone.
        QTest::newRow("unknown card") << u"X999"_s << u"10"_s << cash << u"此卡号没找到!"_s;
        QTest::newRow("lost card") << u"L003"_s << u"10"_s << cash << u"此卡已挂失，不能充值!"_s;
    }
    void refusals() {
        QFETCH(QString, card);
        QFETCH(QString, amount);
        QFETCH(QString, payment);
        QFETCH(QString, message);
        Fixture f;
        const QString before = f.snapshot();
        const auto done =
            f.service.recharge({card, amount, payment, {}, wallet::newSaveKey()}, kClerk, kNow);
        QVERIFY(!done);
        QCOMPARE(done.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    // A balance that would leave the tables' range is refused before anything is written.
    void balanceStaysInRange() {
        Fixture f;
        // The largest amount is accepted once and fills the principal to its limit.
        QVERIFY(f.recharge(u"9999999999999.99"_s, u"B002"_s));
        const QString before = f.snapshot();
        // One fen is a valid amount and too small for the bonus rule of 金卡, so the sum of the
        // principals alone is what goes over the limit.
        const auto more = f.recharge(u"0.01"_s, u"B002"_s);
        QVERIFY(!more);
        QCOMPARE(more.message(), u"储值余额数值过大!"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // A lost card cannot pay; neither can a member without balance.
    void paymentRefusals() {
        Fixture f;
        // A lost card cannot be recharged either, so the mark is lifted for the recharge and set
        // again. The payment is then refused for the mark and not for lack of money.
        f.exec(u"update hy set ktgsbz=0 where hykh='L003'"_s);
        QVERIFY(f.recharge(u"10"_s, u"L003"_s));
        f.exec(u"update hy set ktgsbz=1 where hykh='L003'"_s);
        const QString before = f.snapshot();
        const auto lost = f.pay(f.id(u"L003"_s), fen(100), u"k1"_s, u"D1"_s);
        QCOMPARE(lost.message(), u"此卡已挂失，不能使用储值!"_s);
        // B002 has never had a posting. That is answered like any balance that is too small, not
        // as an error.
        const auto none = f.pay(f.id(u"B002"_s), fen(1), u"k2"_s, u"D2"_s);
        QCOMPARE(none.message(), u"储值余额不足!"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // The same key twice posts once, for every kind of save; the second answer is the first
    // posting, marked repeated.
    void sameKeyPostsOnce() {
        Fixture f;
        const qint64 member = f.id(u"A001"_s);
        const auto first = f.recharge(u"100"_s, u"A001"_s, u"R"_s);
        const auto again = f.recharge(u"100"_s, u"A001"_s, u"R"_s);
        QVERIFY(first && again);
        QVERIFY(!first->repeated);
        QVERIFY(again->repeated);
        QCOMPARE(again->id, first->id);
        QCOMPARE(again->document, first->document);
        QVERIFY(f.pay(member, fen(500), u"P"_s, u"D1"_s));
        QVERIFY(f.pay(member, fen(500), u"P"_s, u"D1"_s)->repeated);
        // Both calls run before the commit, so a repeat is recognised even when the first posting
        // is still inside the open transaction.
        store::Transaction tx(f.db());
        QVERIFY(f.service.giveBack(member, u"D1"_s, fen(200), u"G"_s, kClerk, kNow));
        QVERIFY(f.service.giveBack(member, u"D1"_s, fen(200), u"G"_s, kClerk, kNow)->repeated);
        QVERIFY(tx.commit());
        QVERIFY(f.service.adjust(u"A001"_s, Kind::CarryOver, u"5"_s, {}, u"旧系统余额"_s, u"A"_s,
                                 kClerk, kNow));
        QVERIFY(f.service
                    .adjust(u"A001"_s, Kind::CarryOver, u"5"_s, {}, u"旧系统余额"_s, u"A"_s, kClerk,
                            kNow)
                    ->repeated);
        // By now the principal is 10000 − 500 + 200 + 500 = 10200 fen, enough to refund the first
        // recharge of 10000.
        QVERIFY(f.service.refund(first->id, u"现金"_s, u"F"_s, kClerk, kNow));
        QVERIFY(f.service.refund(first->id, u"现金"_s, u"F"_s, kClerk, kNow)->repeated);
        // One row each for recharge, payment, return, carry-over and refund; the five repeats
        // added none.
        QCOMPARE(f.db().scalar(u"select count(*) from czmx"_s)->toInt(), 5);
        // 10200 − 10000 leaves 200 of principal, and the bonus of 1000 went back with the refund.
        QCOMPARE(f.balance(), u"200/0"_s);
        QCOMPARE(f.brokenSums(), QString());
        const auto found = f.service.posted(u"P"_s);
        QVERIFY(found && found->has_value());
        QCOMPARE((*found)->kind, Kind::Payment);
        // An unknown key gives a successful answer that holds no posting, which callers must tell
        // from a failed lookup.
        QVERIFY(f.service.posted(u"nothing"_s)->has_value() == false);
    }

    // The ledger is append-only, and the balance row refuses to go below zero.
    void ledgerIsAppendOnly() {
        Fixture f;
        QVERIFY(f.recharge(u"100"_s));
        QVERIFY(!f.db().execute(u"update czmx set bjbd=99999"_s));
        // The message shows that the ledger's own guard refused the change, and not some other
        // error in the statement.
        QVERIFY(f.db().lastError().contains(u"储值明细只能追加"_s));
        QVERIFY(!f.db().execute(u"delete from czmx"_s));
        QVERIFY(f.db().lastError().contains(u"储值明细只能追加"_s));
        QVERIFY(!f.db().execute(u"update czye set bj=-1"_s));
        // The copied row would bring a key that the ledger already has, so the database refuses it
        // without help from the service.
        QVERIFY(!f.db().execute(u"insert into czmx(hyid,lx,mjh) select hyid,lx,mjh from czmx"_s));
        QCOMPARE(f.ledger(), QStringList{u"充值 10000 1000 10000"_s});
        QCOMPARE(f.brokenSums(), QString());
    }

    // Two counters paying from one balance at once: the second waits for the first and then
    // finds the balance short, or, not waiting, fails cleanly. Never overdrawn.
    void concurrentPaymentsNeverOverdraw_data() {
        QTest::addColumn<bool>("waits");
        QTest::newRow("second waits") << true;
        QTest::newRow("second does not wait") << false;
    }
    void concurrentPaymentsNeverOverdraw() {
        QFETCH(bool, waits);
        Fixture f;
        // The fixed rule of 金卡 gives 1 yuan, so the balance is 10000 and 100 fen. It covers one
        // payment of 6000 but not two.
        QVERIFY(f.recharge(u"100"_s, u"B002"_s)); // 金卡: 1.00 bonus
        const qint64 member = f.id(u"B002"_s);

        // The first payment is posted but stays uncommitted, so its connection holds the write
        // lock while the second one tries.
        store::Transaction first(f.db());
        QVERIFY(f.service.pay(member, fen(6000), u"D1"_s, u"k1"_s, kClerk, kNow));

        // Written by the second thread and read after the join, so it needs no lock of its own.
        QString secondAnswer;
        std::atomic<bool> opened = false;
        std::thread other([&] {
            // The second counter needs a connection of its own, or it would be inside the first
            // one's transaction and have no lock to wait for.
            store::Database db;
            const bool open = f.home.openAgain(db).ok();
            // The second connection gives up almost at once: on a server after a lock timeout of 1
            // ms, on SQLite with a busy timeout of 0.
            if (open && !waits && db.isServer())
                (void)db.execute(u"SET lock_timeout = '1ms'"_s);
            else if (open && !waits)
                sqlite3_busy_timeout(db.handle(), 0);
            // Set even when the opening failed, so that the main thread does not wait for it in
            // vain.
            opened = true;
            if (!open) {
                secondAnswer = u"open failed"_s;
                return;
            }
            StoredValueService service(db);
            store::Transaction tx(db);
            const auto paid = service.pay(member, fen(6000), u"D2"_s, u"k2"_s, kClerk, kNow);
            secondAnswer = paid ? u"paid"_s : paid.message();
            if (paid && !tx.commit())
                secondAnswer = u"commit failed"_s;
        });
        if (waits) {
            // The second connection is then waiting for the first one's write lock.
            QTRY_VERIFY(opened.load());
            // The flag says that the connection is open, not that the payment has begun, so a
            // little time is left for it to reach the lock.
            QTest::qWait(300);
        } else {
            // This thread must end before the commit below. Otherwise it could find the lock free
            // and answer with a short balance in place of the failed step.
            other.join();
        }
        QVERIFY(first.commit());
        // In the case that does not wait the thread has been joined above, and joining it twice
        // would be an error.
        if (other.joinable())
            other.join();

        // The waiting payment sees 4000 + 100 fen left and is refused as too large. The other one
        // never gets to read a balance and fails at its first step.
        QCOMPARE(secondAnswer, waits ? u"储值余额不足!"_s : u"储值支付失败! 01"_s);
        // 10000 − 6000 leaves 4000, and the bonus was not touched because the principal was
        // enough.
        QCOMPARE(f.balance(u"B002"_s), u"4000/100"_s);
        QCOMPARE(f.ledger(), (QStringList{u"充值 10000 100 10000"_s, u"消费 -6000 0 6000"_s}));
        QCOMPARE(f.brokenSums(), QString());
    }

    // A failing step leaves nothing: a stand-alone save rolls back whole; a payment inside
    // the purchase's transaction undoes its own part even when the caller commits the rest.
    void failingStepWritesNothing() {
        Fixture f;
        QVERIFY(f.recharge(u"100"_s));
        const QString before = f.snapshot();
        // The ledger refuses new rows from here on, for this connection and until the trigger is
        // dropped.
        f.exec(u"create temp trigger f before insert on czmx begin select raise(abort,'x'); end"_s);
        const auto recharge = f.recharge(u"10"_s);
        QCOMPARE(recharge.message(), u"充值失败! 01"_s);
        QCOMPARE(f.snapshot(), before);

        store::Transaction tx(f.db());
        const auto paid = f.service.pay(f.id(u"A001"_s), fen(100), u"D"_s, u"k"_s, kClerk, kNow);
        QCOMPARE(paid.message(), u"储值支付失败! 02"_s);
        // The caller commits although the payment failed, as a purchase could. The tables must
        // still match the snapshot, so the payment has to take back its own writes before it
        // answers.
        QVERIFY(tx.commit());
        QCOMPARE(f.snapshot(), before);
        // Dropped before the next part, since a recharge would otherwise stop at the ledger again
        // and not get as far as the document number.
        f.exec(u"drop trigger f"_s);

        // Now the counter is what fails, and the recharge must leave neither a balance nor a
        // ledger row behind.
        f.exec(u"create temp trigger g before update on zdbh begin select raise(abort,'x'); end"_s);
        const auto numbered = f.recharge(u"10"_s);
        QCOMPARE(numbered.message(), u"更换编号失败! 03"_s);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.brokenSums(), QString());
    }

    // Five wrong payment passwords in a row lock payments; an unlock clears the count and
    // writes a ledger row naming the operator; a right password resets the count.
    void paymentPassword() {
        Fixture f;
        const qint64 member = f.id(u"A001"_s);
        QVERIFY(f.recharge(u"100"_s));
        QVERIFY(!f.service.needsPassword(member, fen(1)).value()); // none set
        QCOMPARE(f.service.setPassword(u"A001"_s, u"123456"_s, u"123457"_s).message(),
                 u"两次输入的支付密码不一致!"_s);
        QVERIFY(f.service.setPassword(u"A001"_s, u"123456"_s, u"123456"_s));
        // The column holds an argon2id hash with its parameters, not the password that was typed.
        QVERIFY(f.db().scalar(u"select zfmm from czye"_s)->toString().startsWith(u"$argon2id$"_s));
        QVERIFY(f.service.needsPassword(member, fen(1)).value()); // threshold 0: always
        QCOMPARE(f.service.saveSettings(u"-1"_s).message(), u"免密金额不能小于零!"_s);
        QVERIFY(f.service.saveSettings(u"50"_s));
        // With the limit at 50 yuan, 49.99 needs no password and 50.00 does: the limit itself is
        // not exempt.
        QVERIFY(!f.service.needsPassword(member, fen(4999)).value());
        QVERIFY(f.service.needsPassword(member, fen(5000)).value());

        QVERIFY(f.service.checkPassword(member, u"123456"_s));
        // Runs one time fewer than the number of tries allowed, so the last try before the lock is
        // still open.
        for (int i = 1; i < wallet::kPasswordTries; ++i)
            QCOMPARE(f.service.checkPassword(member, u"000000"_s).message(), u"支付密码错误!"_s);
        QVERIFY(f.service.checkPassword(member, u"123456"_s)); // the count starts again
        // Had the right password not reset the count, these wrong ones would have locked the card
        // before the loop ended.
        for (int i = 1; i < wallet::kPasswordTries; ++i)
            QVERIFY(!f.service.checkPassword(member, u"000000"_s));
        const QString locked = u"支付密码已锁定，请联系管理员解锁!"_s;
        // The try that reaches the limit is answered with the lock message at once, not with
        // "wrong password".
        QCOMPARE(f.service.checkPassword(member, u"000000"_s).message(), locked);
        QVERIFY(f.service.balance(u"A001"_s)->locked());
        // Once locked, the right password is refused in the same words and does not open the card.
        QCOMPARE(f.service.checkPassword(member, u"123456"_s).message(), locked);
        // The payment checks the lock by itself, so a caller who skips the password check cannot
        // get past it.
        QCOMPARE(f.pay(member, fen(100), u"k"_s, u"D"_s).message(), locked);
        // Setting the password anew is refused as well, or it would be a way around the unlock.
        QCOMPARE(f.service.setPassword(u"A001"_s, {}, {}).message(), locked);
        {
            store::Transaction tx(f.db()); // never counted inside another transaction
            QVERIFY(!f.service.checkPassword(member, u"123456"_s));
        }

        const auto unlocked = f.service.unlock(u"A001"_s, u"店长"_s, kNow);
        QVERIFY2(unlocked, qPrintable(unlocked.message()));
        QCOMPARE(unlocked->kind, Kind::Unlock);
        // The unlock moves no money, so both changes are 0, while the balances after it are
        // written as they stand, 10000 and 1000. That keeps the running sums of the ledger whole.
        QCOMPARE(f.db()
                     .scalar(u"select jsr||' '||bjbd||' '||zsbd||' '||bjye||' '||zsye from czmx "
                             "where lx='解锁'"_s)
                     ->toString(),
                 u"店长 0 0 10000 1000"_s);
        QVERIFY(!f.service.balance(u"A001"_s)->locked());
        QCOMPARE(f.service.unlock(u"A001"_s, u"店长"_s, kNow).message(),
                 u"此卡的支付密码没有锁定!"_s);
        // The unlock clears the lock but keeps the password.
        QVERIFY(f.service.checkPassword(member, u"123456"_s));
        // The key is the one of the payment refused under the lock. That refusal posted nothing,
        // so the key is still free.
        QVERIFY(f.pay(member, fen(100), u"k"_s, u"D"_s));
        QCOMPARE(f.brokenSums(), QString());
    }

    // The liability by category in one pass: balances of members no longer in the register
    // count under ''; balances of zero do not count.
    void liability() {
        Fixture f;
        QVERIFY(!f.service.anyOutstanding().value());
        QVERIFY(f.recharge(u"100"_s));
        QVERIFY(f.recharge(u"500"_s, u"B002"_s));
        f.exec(u"insert into hy(hykh,klb,hyxm) values('C004','金卡','赵六'),('D005','','钱七')"_s);
        // 1 yuan just reaches the minimum of the 金卡 rule and gets 1 yuan of bonus, so C004 holds
        // 200 fen.
        QVERIFY(f.recharge(u"1"_s, u"C004"_s));
        QVERIFY(f.service.adjust(u"D005"_s, Kind::CarryOver, u"7"_s, u"0.5"_s, u"旧卡"_s,
                                 wallet::newSaveKey(), kClerk, kNow));
        // The member row goes, but his balance row stays and is still owed.
        f.exec(u"delete from hy where hykh='D005'"_s);
        QVERIFY(f.pay(f.id(u"C004"_s), fen(200), u"k"_s, u"D"_s)); // C004 holds nothing now
        QVERIFY(f.service.anyOutstanding().value());

        const auto rows = f.service.liability();
        QVERIFY(rows);
        QStringList got;
        for (const wallet::Liability& l : *rows)
            got << u"%1 %2 %3 %4"_s.arg(l.category)
                       .arg(l.members)
                       .arg(l.principal.hundredths())
                       .arg(l.bonus.hundredths());
        // The first line begins with a space because its category is empty. 金卡 counts one member,
        // since C004 belongs to it too but has a balance of zero.
        QCOMPARE(got, (QStringList{u" 1 700 50"_s, u"普通 1 10000 1000"_s, u"金卡 1 50000 100"_s}));
    }

    // The list of everybody's ledger takes whole days, both ends included, and one kind.
    void ledgerList() {
        Fixture f;
        QVERIFY(f.recharge(u"100"_s));
        // The last second of 6 March must be found by a range that ends on that day, so the end
        // date cannot be compared as its midnight.
        QVERIFY(f.service.recharge({u"A001"_s, u"5"_s, u"微信"_s, {}, wallet::newSaveKey()}, kClerk,
                                   QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59))));
        QVERIFY(f.pay(f.id(u"A001"_s), fen(1), u"k"_s, u"D"_s));
        // A query may come without a condition, so the word "where" is added only when there is
        // one.
        const auto count = [&f](const store::ListQuery& q) {
            return f.db()
                .scalar(u"select count(*) from czmx"_s +
                            (q.condition().isEmpty() ? QString() : u" where "_s + q.condition()),
                        q.values())
                ->toInt();
        };
        QCOMPARE(count(StoredValueService::ledger(QDate(2024, 3, 6), QDate(2024, 3, 6), {})), 1);
        // Three rows lie in these two days; the payment is left out by its kind.
        QCOMPARE(
            count(StoredValueService::ledger(QDate(2024, 3, 5), QDate(2024, 3, 6), Kind::Recharge)),
            2);
        // Dates left empty set no bounds.
        QCOMPARE(count(StoredValueService::ledger({}, {}, Kind::Payment)), 1);
        QCOMPARE(count(StoredValueService::ledgerOf(f.id(u"A001"_s))), 3);
        QCOMPARE(count(StoredValueService::ledgerOf(f.id(u"B002"_s))), 0);
    }

    // Bonus rules: validation of what was typed, then add, change and remove.
    void bonusRules_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("bonus");
        QTest::addColumn<QString>("perMille");
        QTest::addColumn<QString>("message");
        QTest::newRow("no category")
            << u""_s << 0 << u"100"_s << u"10"_s << u""_s << u"请选择卡类别!"_s;
        QTest::newRow("unknown category")
            << u"银卡"_s << 0 << u"100"_s << u"10"_s << u""_s << u"卡类别【银卡】不存在!"_s;
        QTest::newRow("no minimum")
            << u"普通"_s << 0 << u""_s << u"10"_s << u""_s << u"请输入充值满额!"_s;
        QTest::newRow("zero bonus")
            << u"普通"_s << 0 << u"100"_s << u"0"_s << u""_s << u"赠送金额必须大于零!"_s;
        // The rate rows leave minimum and bonus empty, so the message also shows that the fields
        // of the other rule type are not asked for.
        QTest::newRow("rate beyond") << u"普通"_s << 1 << u""_s << u""_s << u"1001"_s
                                     << u"赠送比例必须是1到1000之间的整数(千分比)!"_s;
        QTest::newRow("rate no number") << u"普通"_s << 1 << u""_s << u""_s << u"5%"_s
                                        << u"赠送比例必须是1到1000之间的整数(千分比)!"_s;
    }
    void bonusRules() {
        QFETCH(QString, category);
        QFETCH(int, type);
        QFETCH(QString, minimum);
        QFETCH(QString, bonus);
        QFETCH(QString, perMille);
        QFETCH(QString, message);
        Fixture f;
        // Builds a form from the row's values. It is used for adding and later for changing, as
        // both must refuse the same input with the same words.
        const auto rule = [&](const QString& c) {
            wallet::BonusRuleForm form;
            form.category = c;
            form.type =
                type == 0 ? wallet::BonusRule::Type::Threshold : wallet::BonusRule::Type::Rate;
            form.minimum = minimum;
            form.bonus = bonus;
            form.perMille = perMille;
            return form;
        };
        // The number of rules from the fixture, to show at the end that nothing was added or lost.
        const qsizetype rules = f.service.bonusRules()->size();
        const auto added = f.service.addBonusRule(rule(category));
        QCOMPARE(added.message(), message);
        QCOMPARE(f.service.bonusRules()->size(), rules);

        wallet::BonusRuleForm good;
        good.category = u"金卡"_s;
        good.minimum = u"1000"_s;
        good.bonus = u"150.5"_s;
        good.from = QDate(2024, 3, 5);
        good.to = QDate(2024, 3, 4);
        QCOMPARE(f.service.addBonusRule(good).message(), u"开始日期不能晚于结束日期!"_s);
        // Start and end on the same day make a valid rule that runs for one day.
        good.to = QDate(2024, 3, 5);
        const auto id = f.service.addBonusRule(good);
        QVERIFY(id);
        // Both the new rule and the fixture's own fit this amount, and the larger bonus wins:
        // 150.50 yuan against 1 yuan.
        QCOMPARE(f.service.bonusFor(u"金卡"_s, fen(100000), QDate(2024, 3, 5)).value(), fen(15050));
        // One day later the new rule has ended, and the 1 yuan of the fixture's rule is what
        // remains.
        QCOMPARE(f.service.bonusFor(u"金卡"_s, fen(100000), QDate(2024, 3, 6)).value(), fen(100));
        QCOMPARE(f.service.updateBonusRule(*id, rule(category)).message(), message);
        good.bonus = u"200"_s;
        // The good form is saved under the same id, so the rule is replaced and the bonus for that
        // day becomes 200 yuan.
        QVERIFY(f.service.updateBonusRule(*id, good));
        QCOMPARE(f.service.bonusFor(u"金卡"_s, fen(100000), QDate(2024, 3, 5)).value(), fen(20000));
        QVERIFY(f.service.removeBonusRule(*id));
        // Removing a rule that is gone is reported and not passed over in silence.
        QCOMPARE(f.service.removeBonusRule(*id).message(), u"此规则已经不存在!"_s);
        QCOMPARE(f.service.bonusRules()->size(), rules);
    }
};

HYJF_TEST(StoredValueTest)
#include "StoredValueTest.moc"
