// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"
#include "members/LossService.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::GoodsForm;
using counter::PaymentWay;
using counter::Saved;
using store::Money;

namespace {

// Runs the counter service against a temporary database to check purchases and returns paid from a
// card's stored value. Each test builds its own Fixture, whose counter and wallet services work on
// one database, so what a save writes shows at once in the balance, points and ledger helpers.
// Refusal tests take a text snapshot before the save and compare it afterwards. Forms give amounts
// in yuan while balances and ledger rows are in fen, so 110 in a form is 11000 in the ledger.
const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
const QDate kDay(2024, 3, 5);

// Category 普通 (10 yuan a point; recharges get 200 ‰ bonus); A001 (张三, 500 points) has
// recharged 100 yuan and holds 100.00 principal and 20.00 bonus; B002 (李四) holds nothing.
struct Fixture {
    // Declared first because both services take home.db(); members are built in this order and
    // destroyed in reverse, so the database outlives them.
    TempHome home;
    counter::CounterService service{home.db()};
    wallet::StoredValueService wallet{home.db()};

    Fixture() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm) values('A001','普通','张三',500,"
             "'13800000000'),('B002','普通','李四',0,'')"_s);
        // This rule has to be in place before the recharge below: 200 ‰ of 100 yuan is the 20.00
        // bonus the tests count on.
        exec(u"insert into czgz(klb,lx,zsbl) values('普通',1,200)"_s);
        const auto recharged =
            wallet.recharge({u"A001"_s, u"100"_s, u"现金"_s, {}, u"recharge"_s}, u"小王"_s, kNow);
        // QVERIFY would only return from the function it stands in, which in a constructor or
        // helper would let the test run on with a broken setup; qFatal ends the program.
        if (!recharged)
            qFatal("fixture: %s", qPrintable(recharged.message()));
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    // "principal/bonus" of the card in fen.
    QString balance(const QString& card = u"A001"_s) {
        // A refused lookup yields its message instead of the numbers, so a test can compare either
        // outcome as one string.
        const auto b = wallet.balance(card);
        return b ? u"%1/%2"_s.arg(b->principal.hundredths()).arg(b->bonus.hundredths())
                 : b.message();
    }
    QString points(const QString& card = u"A001"_s) {
        return Money::fromStored(db().scalar(u"select jf from hy where hykh=?"_s, {card}).value())
            ->text();
    }
    // Every row of every table a counter save by balance writes.
    QString snapshot() {
        QStringList parts;
        for (const QString& table :
             {u"hy"_s, u"lsjl"_s, u"xfjl"_s, u"zdbh"_s, u"czye"_s, u"czmx"_s}) {
            db().forEach(u"select * from "_s + table, {}, [&](const store::Row& r) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                parts << table + u": "_s + cells.join(u'|');
            });
        }
        return parts.join(u'\n');
    }
    // The ledger rows of a document as "kind principal bonus amount reverses".
    QStringList ledger(const QString& document) {
        QStringList rows;
        // A row that reverses nothing has a null cxid, shown as '-'; ordering by id puts the
        // newest row last, which the return test relies on.
        db().forEach(u"select lx,bjbd,zsbd,je,ifnull(cast(cxid as text),'-') from czmx where dh=? order by id"_s,
                     {document}, [&rows](const store::Row& r) {
                         QStringList cells;
                         for (const QVariant& v : r)
                             cells << v.toString();
                         rows << cells.join(u' ');
                     });
        return rows;
    }

    GoodsForm byBalance(const QString& amount, const QString& key,
                        const QString& card = u"A001"_s) {
        return GoodsForm{card, {{u"茶叶"_s, amount}}, amount, kDay, PaymentWay::Balance, {}, key};
    }
    store::Fetched<Saved> buy(const GoodsForm& form) {
        return service.purchase(form, u"小王"_s, kNow);
    }
    store::Fetched<Saved> giveBack(const QString& amount, const QString& original,
                                   const QString& key) {
        GoodsForm form = byBalance(amount, key);
        // byBalance leaves the original document empty, but a return to the balance is refused
        // without one, so it is filled in here.
        form.original = original;
        return service.giveBack(form, u"小王"_s, kNow);
    }
};

} // namespace

class BalancePaymentTest : public QObject {
    Q_OBJECT
private slots:
    // 110 yuan paid by balance: principal first (100), then bonus (10), on one ledger row
    // with the purchase's document number; points on the 110 paid as for cash; receipt and
    // notice say what was paid and what is left. The same key again posts nothing.
    void purchaseByBalance() {
        Fixture f;
        // 110 yuan empties the 100.00 principal and takes 10.00 of the 20.00 bonus, leaving 0/1000
        // fen; at 10 yuan a point it earns 11 points, so 500 becomes 511.
        const auto saved = f.buy(f.byBalance(u"110"_s, u"k1"_s));
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(saved->message, u"增加积分成功!"_s);
        QVERIFY(!saved->repeated);
        QCOMPARE(saved->points.text(), u"11"_s);
        QCOMPARE(f.points(), u"511"_s);
        QCOMPARE(f.balance(), u"0/1000"_s);
        QCOMPARE(f.ledger(saved->document), QStringList{u"消费 -10000 -1000 11000 -"_s});
        QCOMPARE(f.db().scalar(u"select mjh from czmx where dh=?"_s, {saved->document})->toString(),
                 u"k1"_s);

        const QStringList receipt = counter::receiptLines(saved->receipt, 32);
        for (const QString& line : {u"储值支付：110.00"_s, u"其中本金：100.00"_s,
                                    u"其中赠送：10.00"_s, u"储值余额：10.00"_s})
            QVERIFY2(std::any_of(receipt.begin(), receipt.end(),
                                 [&](const QString& l) {
                                     // Spaces are stripped on both sides, so the padding between
                                     // label and figure does not matter, only that each text has a
                                     // line of its own.
                                     return l.simplified().remove(u' ') ==
                                            QString(line).remove(u' ');
                                 }),
                     qPrintable(line));
        QCOMPARE(counter::CounterService::purchaseNotice(u"小店"_s, *saved),
                 u"【小店】您的VIP卡号A001本次消费增加积分11，总积分511，储值支付110.00元，"
                 "储值余额10.00元。"_s);

        // A double Enter or a retry: the earlier save answers, nothing is written.
        const QString before = f.snapshot();
        // The retry carries a different amount, so getting back 110 yuan, 11 points and the first
        // document number shows that the answer comes from the stored save and not from the new
        // form.
        const auto again = f.buy(f.byBalance(u"5"_s, u"k1"_s));
        QVERIFY2(again.ok(), qPrintable(again.message()));
        QVERIFY(again->repeated);
        QCOMPARE(again->document, saved->document);
        QCOMPARE(again->amount.text(), u"110"_s);
        QCOMPARE(again->points.text(), u"11"_s);
        QVERIFY(again->message.contains(saved->document));
        QCOMPARE(f.snapshot(), before);
    }

    // Refusals by balance write nothing and say why; a failing later step of the purchase
    // undoes the payment with the rest.
    void refusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        // The card holds 100.00 + 20.00 = 120.00, so 120.01 is the smallest amount that has to be
        // refused.
        QTest::newRow("short") << QString() << u"120.01"_s << u"k"_s << u"储值余额不足!"_s;
        QTest::newRow("zero") << QString() << u"0"_s << u"k"_s
                              << u"储值支付的消费金额必须大于零!"_s;
        QTest::newRow("no key") << QString() << u"10"_s << u" "_s << u"缺少保存标识，不能保存!"_s;
        QTest::newRow("locked") << u"update czye set mmcw=5"_s << u"10"_s << u"k"_s
                                << u"支付密码已锁定，请联系管理员解锁!"_s;
        QTest::newRow("verbal loss") << u"update hy set ktgsbz=1 where hykh='A001'"_s << u"10"_s
                                     << u"k"_s << u"此卡已挂失，不能使用储值!"_s;
        // The trigger makes the insert of the goods row fail inside the save. A TEMP trigger
        // belongs to the connection that created it, so it works only because fixture and service
        // share one Database.
        QTest::newRow("later step")
            << u"CREATE TEMP TRIGGER f BEFORE INSERT ON xfjl BEGIN SELECT RAISE(ABORT,'x'); END"_s
            << u"10"_s << u"k"_s << u"增加积分失败! 商品第1行(茶叶)"_s;
    }
    void refusals() {
        QFETCH(QString, setup);
        QFETCH(QString, amount);
        QFETCH(QString, key);
        QFETCH(QString, message);
        Fixture f;
        if (!setup.isEmpty())
            f.exec(setup);
        // Taken after the setup statement, so what the setup itself changed is not mistaken for a
        // write by the save.
        const QString before = f.snapshot();
        const auto saved = f.buy(f.byBalance(amount, key));
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), message);
        QCOMPARE(f.snapshot(), before);
    }

    // A return names the purchase and gets back exactly what its payment took, principal
    // first; never more than is left of it, never twice for one key.
    void returnGivesBackTheSplit() {
        Fixture f;
        const auto bought = f.buy(f.byBalance(u"110"_s, u"k1"_s));
        QVERIFY(bought.ok());
        const QString dh = bought->document;
        const QString paymentId =
            f.db().scalar(u"select id from czmx where dh=? and lx='消费'"_s, {dh})->toString();

        // 105 of the 110 paid goes back as the full 100.00 principal and 5.00 bonus: 0/1000
        // becomes 10000/1500. Points drop by 10.5, from 511 to 500.5, and 5.00 of the payment
        // stays returnable.
        const auto back = f.giveBack(u"105"_s, dh, u"r1"_s);
        QVERIFY2(back.ok(), qPrintable(back.message()));
        QCOMPARE(back->message, u"减少积分成功!"_s);
        QCOMPARE(f.balance(), u"10000/1500"_s);
        QCOMPARE(f.points(), u"500.5"_s);
        QCOMPARE(f.ledger(dh).last(), u"退货 10000 500 10500 "_s + paymentId);
        QVERIFY(counter::CounterService::returnNotice(u"小店"_s, *back)
                    .endsWith(u"，退回储值105.00元，储值余额115.00元。"_s));

        QString before = f.snapshot();
        const auto again = f.giveBack(u"105"_s, dh, u"r1"_s);
        QVERIFY(again.ok() && again->repeated);
        QCOMPARE(f.snapshot(), before);

        // With 5.00 still returnable, 5.01 is one fen too much. The other two rows have a fitting
        // amount and fail on the document alone: none given, or one without a balance payment.
        const struct {
            QString amount;
            QString original;
            QString message;
        } refused[] = {
            {u"5.01"_s, dh, u"退货金额超过原单储值支付未退回的金额!"_s},
            {u"5"_s, QString(), u"退回储值请输入原消费单号!"_s},
            {u"5"_s, u"0000009999"_s, u"此单没有储值支付!"_s},
        };
        for (const auto& r : refused) {
            // Every refused attempt uses key r2, and r2 is accepted right after the loop, so a
            // refusal does not use up its key.
            const auto out = f.giveBack(r.amount, r.original, u"r2"_s);
            QVERIFY(!out.ok());
            QCOMPARE(out.message(), r.message);
            QCOMPARE(f.snapshot(), before);
        }

        // The last 5.00 is all bonus, because the principal was returned in full before; after it,
        // even a new key and 1 yuan find nothing left to return.
        QVERIFY(f.giveBack(u"5"_s, dh, u"r2"_s).ok());
        QCOMPARE(f.balance(), u"10000/2000"_s);
        QCOMPARE(f.giveBack(u"1"_s, dh, u"r3"_s).message(), u"此单储值支付已全部退回!"_s);
    }

    // Cash saves stay as they were: no ledger row, whatever the key.
    void cashTouchesNoBalance() {
        Fixture f;
        GoodsForm form = f.byBalance(u"50"_s, u"k1"_s);
        // The form keeps its save key and amount; only the payment way differs from a purchase by
        // balance, so the missing ledger row is due to that alone.
        form.payment = PaymentWay::Cash;
        const auto saved = f.buy(form);
        QVERIFY(saved.ok());
        QVERIFY(!saved->balance);
        QCOMPARE(f.balance(), u"10000/2000"_s);
        QVERIFY(f.ledger(saved->document).isEmpty());
    }

    // A replacement moves the member to a new number: balance and count cards go with him,
    // the old number finds no balance. A card under verbal loss cannot pay by balance.
    void replacementKeepsWallet() {
        Fixture f;
        wallet::CountCardService cards(f.db());
        wallet::PlanForm plan;
        plan.name = u"洗车卡"_s;
        plan.items = {{u"洗车"_s, u"3"_s}};
        plan.price = u"90"_s;
        const auto planId = cards.savePlan(std::nullopt, plan);
        QVERIFY(planId.ok());
        const auto sold = cards.sell(u"A001"_s, *planId, u"现金"_s, u"s1"_s, u"小王"_s, kNow);
        QVERIFY(sold.ok());
        // One of the three washes is used before the replacement, so the 2 left under N001 show
        // that the card moved with its used count.
        QVERIFY(cards.use(sold->countCardId, u"洗车"_s, u"u1"_s, u"小王"_s, kNow).ok());

        members::LossService loss(f.db());
        QVERIFY(loss.replaceCard(u"A001"_s, u"N001"_s, u"小王"_s, kNow).ok());
        QCOMPARE(f.balance(u"N001"_s), u"10000/2000"_s);
        QCOMPARE(f.balance(u"A001"_s), u"此卡号没找到!"_s);
        const auto held = cards.cards(u"N001"_s);
        QVERIFY(held.ok() && held->size() == 1);
        QCOMPARE(held->first().items.first().left, 2);
        QVERIFY(f.buy(f.byBalance(u"20"_s, u"k1"_s, u"N001"_s)).ok());
        QCOMPARE(f.balance(u"N001"_s), u"8000/2000"_s);

        QVERIFY(loss.reportLoss(u"N001"_s, u"小王"_s, kNow).ok());
        const QString before = f.snapshot();
        // A fresh key, so this is a new purchase and not a repeat of k1, which would be answered
        // from the earlier save.
        const auto refused = f.buy(f.byBalance(u"20"_s, u"k2"_s, u"N001"_s));
        QCOMPARE(refused.message(), u"此卡已挂失，不能使用储值!"_s);
        QCOMPARE(f.snapshot(), before);
    }
};

HYJF_TEST(BalancePaymentTest)
#include "BalancePaymentTest.moc"
