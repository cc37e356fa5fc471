// SPDX-License-Identifier: GPL-3.0-or-later
#include "CountCardFixture.h"
#include "members/LossService.h"
#include "store/ListQuery.h"
#include "store/NewDatabase.h"
#include "support/TestMain.h"

#include <functional>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Fetched;
using store::Money;
using wallet::CountKind;
using wallet::CountPosting;

namespace {

// The fixture's sale time falls on 5 March 2024 at 09:30, so this moment is on the next calendar
// day. Postings made at it can be told from the sale by date, while a 30-day card is still good.
const QDateTime kLater(QDate(2024, 3, 6), QTime(10, 0, 0));

// The rows of the ledger as "kind item change left amount document key".
QStringList ledger(CountCardFixture& f) {
    // The query orders by id, which is the order of posting, so a test can compare the whole
    // ledger with one literal list. The money column stays in fen.
    QStringList rows;
    f.db().forEach(u"select lx,xm,csbd,sycs,je,dh,mjh,hykh from jcmx order by id"_s, {},
                   [&rows](const store::Row& r) {
                       QStringList cells;
                       for (const QVariant& v : r)
                           cells << v.toString();
                       rows << cells.join(u' ');
                   });
    return rows;
}

// The ids of the ledger rows a list query selects, in its order.
QList<qint64> listed(CountCardFixture& f, const store::ListQuery& query) {
    // The query object gives a condition with placeholders and the values to bind to them, and
    // both are used as they come. The condition must not be empty here, because the word "where"
    // is written in any case.
    QList<qint64> ids;
    // The added id settles rows that the list's own order leaves equal, so the expected id lists
    // stay stable. With no order at all, the rows come by id.
    f.db().forEach(u"select id from jcmx where "_s + query.condition() + u" order by "_s +
                       (query.order().isEmpty() ? u"id"_s : query.order()) + u", id"_s,
                   query.values(), [&ids](const store::Row& r) { ids << r.value(0).toLongLong(); });
    return ids;
}

} // namespace

// Drives the count card service against a real database and checks each save twice: by the posting
// it answers and by what the tables then hold. Qt Test calls init and cleanup around each case and
// around each row of a _data table, so no case sees the rows of another. Sales make a card id,
// which uses and refunds take; a use makes a posting id, which a reversal takes. Refused or
// failing saves are checked by comparing a snapshot from before with one from after.
class CountCardServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CountCardFixture> f_;

private slots:
    // A fresh database for each run is what lets the cases write row ids and document numbers as
    // literals, such as document 0000000001 for the first save.
    void init() { f_ = std::make_unique<CountCardFixture>(); }
    // After every case: for every item, uses left = sold − used + reversed − refunded by the
    // ledger, and every ledger row's uses left follows from the rows before it.
    void cleanup() {
        // The mismatches must be read while the fixture still holds its database.
        const QStringList wrong = f_->ledgerMismatches();
        // The fixture is dropped before the check, because QVERIFY2 returns from the function when
        // it fails and would skip anything after it.
        f_.reset();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; "_s)));
    }

    // One card through its life in exact figures: 10 uses for 300 yuan, three used, one of
    // them reversed, then the 8 left refunded for 300 × 8 ÷ 10 = 240 yuan.
    void saleUsesReversalRefund() {
        CountCardFixture& f = *f_;
        // The haircut plan holds two items, 8 uses of 剪发 and 2 of 洗头. The sale's posting gives the
        // sum over both, 10.
        const Fetched<CountPosting> sale = f.sell(u"A001"_s, f.haircut);
        QVERIFY2(sale.ok(), qPrintable(sale.message()));
        QCOMPARE(sale->kind, CountKind::Sale);
        QCOMPARE(sale->message, u"售卡成功!"_s);
        QCOMPARE(sale->document, u"0000000001"_s);
        QCOMPARE(sale->amount.hundredths(), 30000);
        QCOMPARE(sale->usesChange, 10);
        QCOMPARE(sale->usesLeft, 10);
        QCOMPARE(sale->plan, u"理发卡"_s);
        QCOMPARE(sale->mobile, u"13800000000"_s);
        QVERIFY(!sale->repeated);
        const qint64 card = sale->countCardId;
        // One count over four conditions checks the stored card at once: sale day 5 March plus 30
        // days is 4 April, and 300 yuan is stored as 30000 fen.
        QCOMPARE(f.number(u"select count(*) from jck where yxq='2024-04-04' and gmsj="
                          "'2024-03-05 09:30:00' and sfje=30000 and dh='0000000001'"_s),
                 1);

        const Fetched<CountPosting> first = f.use(card, u"剪发"_s);
        // The result is tested before it is read through the arrow, since QVERIFY2 leaves the case
        // on failure.
        QVERIFY2(first.ok(), qPrintable(first.message()));
        // A use reports what is left of its own item, 8 − 1 = 7, and not of the whole card as the
        // sale did.
        QCOMPARE(first->usesLeft, 7);
        QCOMPARE(first->usesChange, -1);
        QCOMPARE(first->document, u"0000000002"_s);
        QVERIFY(f.use(card, u"剪发"_s).ok());
        QVERIFY(f.use(card, u"洗头"_s).ok());
        // 剪发 was used twice, 8 − 2 = 6, and 洗头 once, 2 − 1 = 1.
        QCOMPARE(f.left(card), u"剪发 6, 洗头 1"_s);
        // This reverses the first of the two 剪发 uses, although another came after it. The count
        // goes from the present 6 to 7; it is not set back to a figure saved with the first use.
        const Fetched<CountPosting> back = f.reverse(first->id, kLater);
        QVERIFY2(back.ok(), qPrintable(back->message));
        QCOMPARE(back->kind, CountKind::Reversal);
        QCOMPARE(back->usesLeft, 7);
        QCOMPARE(f.left(card), u"剪发 7, 洗头 1"_s);
        // The reversal is a row of its own that points to the use it cancels, so the use itself
        // stays in the ledger as it was written.
        QCOMPARE(f.number(u"select cxid from jcmx where id=?"_s, {back->id}), first->id);

        // The amount is asked for before the refund, while 7 + 1 = 8 of 10 uses remain: 30000 × 8
        // ÷ 10 = 24000 fen. The refund below must pay the same.
        QCOMPARE(f.service.refundAmount(card, kLater.date())->hundredths(), 24000);
        const Fetched<CountPosting> refund = f.refund(card, kLater);
        QVERIFY2(refund.ok(), qPrintable(refund.message()));
        QCOMPARE(refund->amount.hundredths(), 24000);
        // One refund empties both items, so its change is the sum −7 − 1 = −8.
        QCOMPARE(refund->usesChange, -8);
        QCOMPARE(refund->usesLeft, 0);
        QCOMPARE(f.left(card), u"剪发 0, 洗头 0"_s);
        QCOMPARE(f.number(u"select tk from jck where id=?"_s, {card}), 1);
        // The counter holds the last number given out: one sale, three uses, one reversal and one
        // refund make six documents.
        QCOMPARE(f.db().scalar(u"select nr from zdbh where xm='计次单号'"_s)->toString(),
                 u"0000000006"_s);

        // A save that touches two items writes two rows under one document. The first row carries
        // the whole amount and the plain key; the second carries amount 0 and the key with "#2".
        // So adding up the amounts counts the money once, and each row keeps a key of its own.
        QCOMPARE(ledger(f), QStringList({
                                u"售卡 剪发 8 8 30000 0000000001 key-1 A001"_s,
                                u"售卡 洗头 2 2 0 0000000001 key-1#2 A001"_s,
                                u"消费 剪发 -1 7 0 0000000002 key-2 A001"_s,
                                u"消费 剪发 -1 6 0 0000000003 key-3 A001"_s,
                                u"消费 洗头 -1 1 0 0000000004 key-4 A001"_s,
                                u"冲正 剪发 1 7 0 0000000005 key-5 A001"_s,
                                u"退卡 剪发 -7 0 24000 0000000006 key-6 A001"_s,
                                u"退卡 洗头 -1 0 0 0000000006 key-6#2 A001"_s,
                            }));

        // A refunded card is still listed for its member, marked as refunded.
        const wallet::MemberCard held = f.service.cards(u"A001"_s)->first();
        QVERIFY(held.refunded);
        QCOMPARE(held.expires, std::optional<QDate>(QDate(2024, 4, 4)));
        QCOMPARE(held.items.size(), 2);
        // The number sold stays at 8 after the uses and the refund; the uses left are kept apart
        // from it.
        QCOMPARE(held.items[0].sold, 8);
    }

    // The unused share is rounded down to the fen, over all items together.
    void refundShare_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("uses"); // of the one item
        QTest::addColumn<int>("used");
        QTest::addColumn<qint64>("refund"); // fen
        QTest::newRow("unused") << u"300"_s << u"10"_s << 0 << qint64(30000);
        // Two of three uses remain: 10000 × 2 ÷ 3 = 6666.67 fen, cut to 6666.
        QTest::newRow("two thirds") << u"100"_s << u"3"_s << 1 << qint64(6666);
        // One fen × 2 ÷ 3 is less than one fen, so nothing is paid back.
        QTest::newRow("below a fen") << u"0.01"_s << u"3"_s << 1 << qint64(0);
        QTest::newRow("all used") << u"99.99"_s << u"2"_s << 2 << qint64(0);
        QTest::newRow("free") << u"0"_s << u"5"_s << 1 << qint64(0);
        // Here 999,999,999,999,999 fen × 9998 ÷ 9999 is 999,899,989,998,998.9, cut to the expected
        // value. The product before the division is about 9.998 × 10^18, more than a signed 64-bit
        // integer holds, so multiplying first in qint64 would overflow.
        QTest::newRow("largest price")
            << u"9999999999999.99"_s << u"9999"_s << 1 << qint64(999'899'989'998'998);
    }
    void refundShare() {
        QFETCH(QString, price);
        QFETCH(QString, uses);
        QFETCH(int, used);
        QFETCH(qint64, refund);
        CountCardFixture& f = *f_;
        const qint64 plan = f.addPlan(u"卡"_s, {{u"项"_s, uses}}, price);
        const qint64 card = f.sold(u"A001"_s, plan);
        // Each use takes one from the item; with a count of 0 the card goes to the refund
        // untouched.
        for (int i = 0; i < used; ++i)
            QVERIFY(f.use(card, u"项"_s).ok());
        // The amount quoted beforehand and the amount the refund posts are both compared with the
        // same figure, so the two cannot drift apart.
        QCOMPARE(f.service.refundAmount(card, kLater.date())->hundredths(), refund);
        // A refund worth 0 still succeeds and closes the card, as the rows "below a fen", "all
        // used" and "free" show.
        const Fetched<CountPosting> done = f.refund(card);
        QVERIFY2(done.ok(), qPrintable(done.message()));
        QCOMPARE(done->amount.hundredths(), refund);
    }

    // The card expires at the end of the sale day plus the days or of the plan's end date,
    // whichever comes first; without either it never does.
    void expiry_data() {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QDate>("endDate"); // invalid: none
        QTest::addColumn<QDate>("expires"); // invalid: never
        // Counting starts on the day after the sale: 5 March plus 30 days is 4 April.
        QTest::newRow("days") << u"30"_s << QDate() << QDate(2024, 4, 4);
        QTest::newRow("end date first") << u"30"_s << QDate(2024, 3, 20) << QDate(2024, 3, 20);
        // One day from 5 March gives 6 March, before the plan's end on 20 March.
        QTest::newRow("days first") << u"1"_s << QDate(2024, 3, 20) << QDate(2024, 3, 6);
        // The plan ends on the sale day itself. It can still be sold that day, and the card is
        // good until midnight.
        QTest::newRow("end date only") << u"0"_s << QDate(2024, 3, 5) << QDate(2024, 3, 5);
        // Empty days and no end date leave the card without an expiry date.
        QTest::newRow("never") << u""_s << QDate() << QDate();
    }
    void expiry() {
        QFETCH(QString, days);
        QFETCH(QDate, endDate);
        QFETCH(QDate, expires);
        CountCardFixture& f = *f_;
        // An invalid date in the table stands for a plan without an end date, so it is handed on
        // as an empty optional.
        const qint64 plan =
            f.addPlan(u"卡"_s, {{u"项"_s, u"5"_s}}, u"50"_s, days, {},
                      endDate.isValid() ? std::optional<QDate>(endDate) : std::nullopt);
        const qint64 card = f.sold(u"A001"_s, plan);
        const wallet::MemberCard held = f.service.cards(u"A001"_s)->first();
        QCOMPARE(held.expires,
                 expires.isValid() ? std::optional<QDate>(expires) : std::optional<QDate>());
        // Without an expiry there is no last day to test around, so a use about a hundred years on
        // stands in for "never" and the case ends here.
        if (!expires.isValid()) {
            QVERIFY(f.use(card, u"项"_s, QDateTime(QDate(2124, 1, 1), QTime(1, 0))).ok());
            return;
        }
        // Still good on its last day, to the last second.
        QVERIFY(f.use(card, u"项"_s, QDateTime(expires, QTime(23, 59, 59))).ok());
        // The expiry day itself does not count as expired; the day after does.
        QVERIFY(!held.expiredOn(expires));
        QVERIFY(held.expiredOn(expires.addDays(1)));
        // Midnight is one second after the use that was just accepted, so the two together pin the
        // boundary exactly.
        const QDateTime after(expires.addDays(1), QTime(0, 0, 0));
        // The snapshot is taken after the accepted use, so it must stay unchanged through the
        // refused use, quote and refund below.
        const QString before = f.snapshot();
        QCOMPARE(f.use(card, u"项"_s, after).message(), u"此计次卡已过期!"_s);
        QCOMPARE(f.service.refundAmount(card, after.date()).message(),
                 u"此计次卡已过期，不能退卡!"_s);
        QCOMPARE(f.refund(card, after).message(), u"此计次卡已过期，不能退卡!"_s);
        QCOMPARE(f.snapshot(), before);
        // Four of the five uses are still left on the card, but an expired card no longer counts
        // as owing them.
        QVERIFY(!*f.service.anyOutstanding(after.date()));
    }

    // Every refused sale, use, reversal and refund says why and writes nothing.
    void refusals() {
        CountCardFixture& f = *f_;
        // This plan is limited to the 金卡 category. The same plan is refused to A001 in the table
        // below and sold to B002 further down, so the refusal comes from the category.
        const qint64 goldOnly =
            f.addPlan(u"金卡专享"_s, {{u"护理"_s, u"1"_s}}, u"10"_s, {}, u"金卡"_s);
        // The end date is the day before the sale time, the nearest date that must be refused.
        const qint64 ended =
            f.addPlan(u"旧卡"_s, {{u"护理"_s, u"1"_s}}, u"10"_s, {}, {}, QDate(2024, 3, 4));
        const qint64 card = f.sold(u"A001"_s, f.haircut);
        const qint64 once = f.addPlan(u"单次"_s, {{u"护理"_s, u"1"_s}}, u"10"_s);
        // This card has a single use, which is taken a few lines on, so a further use meets a
        // count of zero.
        const qint64 single = f.sold(u"B002"_s, once);
        const qint64 closed = f.sold(u"B002"_s, f.haircut);
        // The use is made before the card is refunded, since its posting is needed later to try a
        // reversal on a refunded card.
        const Fetched<CountPosting> closedUse = f.use(closed, u"剪发"_s);
        QVERIFY(closedUse.ok());
        QVERIFY(f.refund(closed).ok());
        QVERIFY(f.use(single, u"护理"_s).ok());
        const Fetched<CountPosting> firstUse = f.use(card, u"剪发"_s);
        QVERIFY(firstUse.ok());
        QVERIFY(f.reverse(firstUse->id).ok());
        // Both of B002's cards are listed at this point, the used-up one and the refunded one.
        QCOMPARE(f.service.cards(u"B002"_s)->size(), 2);
        QVERIFY(f.sell(u"B002"_s, goldOnly).ok());

        // The sale of two items wrote two rows; either will do, since the test needs just any row
        // that is not a use.
        const QString saleRow = QString::number(
            f.number(u"select id from jcmx where jckid=? and lx='售卡' limit 1"_s, {card}));
        // A member with an empty card number now exists, so a lookup by an empty number would find
        // a row. The refusals for "" must therefore come from a check of the number itself.
        f.exec(u"insert into hy(hykh,klb,hyxm) values('','普通','无卡')"_s);
        // Taken when the whole setup is done; each refusal below is compared with this one state.
        const QString before = f.snapshot();
        const struct {
            const char* what;
            // The saves are kept as functions so that they run one by one in the loop, after the
            // snapshot, and not while the table is built.
            std::function<Fetched<CountPosting>()> save;
            QString message;
        } cases[] = {
            {"unknown card", [&] { return f.sell(u"X999"_s, f.haircut); }, u"此卡号没找到!"_s},
            {"no card number", [&] { return f.sell(u""_s, f.haircut); }, u"此卡号没找到!"_s},
            {"card lost", [&] { return f.sell(u"L003"_s, f.haircut); },
             u"此卡已挂失，不能使用计次卡!"_s},
            {"category", [&] { return f.sell(u"A001"_s, goldOnly); },
             u"该计次卡只限【金卡】类别的会员购买!"_s},
            {"plan ended", [&] { return f.sell(u"A001"_s, ended); },
             u"该计次卡项目已过截止日期，不能出售!"_s},
            {"no plan", [&] { return f.sell(u"A001"_s, 999); }, u"该计次卡项目不存在!"_s},
            {"unknown payment way",
             [&] {
                 return f.service.sell(u"A001"_s, f.haircut, u"支票"_s, f.key(), u"小王"_s,
                                       kSaleTime);
             },
             u"请选择付款方式!"_s},
            {"no payment way",
             [&] {
                 // A payment way made of a blank is refused in the same words as an unknown one.
                 return f.service.sell(u"A001"_s, f.haircut, u" "_s, f.key(), u"小王"_s, kSaleTime);
             },
             u"请选择付款方式!"_s},
            {"no key",
             [&] {
                 // The key is what lets a repeated save be recognised, so a sale without one is
                 // refused and not posted unprotected.
                 return f.service.sell(u"A001"_s, f.haircut, u"现金"_s, u""_s, u"小王"_s,
                                       kSaleTime);
             },
             u"缺少保存标识，不能保存!"_s},
            {"none left", [&] { return f.use(single, u"护理"_s); },
             u"该项目剩余次数为0，不能使用!"_s},
            {"unknown item", [&] { return f.use(card, u"烫发"_s); },
             u"此计次卡没有【烫发】项目!"_s},
            {"item name exact", [&] { return f.use(card, u"剪发 "_s); },
             u"此计次卡没有【剪发 】项目!"_s},
            {"unknown count card", [&] { return f.use(999, u"剪发"_s); }, u"该计次卡不存在!"_s},
            {"use refunded", [&] { return f.use(closed, u"剪发"_s); },
             u"此计次卡已退卡，不能使用!"_s},
            {"reverse twice", [&] { return f.reverse(firstUse->id); },
             u"该计次消费记录已经冲正过了!"_s},
            {"reverse a sale", [&] { return f.reverse(saleRow.toLongLong()); },
             u"只能冲正计次消费记录!"_s},
            {"reverse on refunded", [&] { return f.reverse(closedUse->id); },
             u"此计次卡已退卡，不能冲正!"_s},
            {"reverse nothing", [&] { return f.reverse(999); }, u"该计次消费记录不存在!"_s},
            {"refund twice", [&] { return f.refund(closed); }, u"此计次卡已退卡!"_s},
            {"refund without way",
             [&] { return f.service.refund(card, u""_s, f.key(), u"小王"_s, kSaleTime); },
             u"请选择退款方式!"_s},
        };
        for (const auto& c : cases) {
            const Fetched<CountPosting> done = c.save();
            // The row's label is printed on failure, because the cases share these lines and the
            // line number alone would not tell which one failed.
            QVERIFY2(!done.ok(), c.what);
            QCOMPARE(done.message(), c.message);
            QCOMPARE(f.snapshot(), before);
            // A refusal must also end its transaction; one left open would take in the saves of
            // the following rows.
            QVERIFY(!f.db().inTransaction());
        }

        // The member with the empty number is still in the table, so the listing has to refuse an
        // empty number too.
        QCOMPARE(f.service.cards(u""_s).message(), u"此卡号没找到!"_s);

        // A card reported lost after the sale can neither use nor refund.
        f.exec(u"update hy set ktgsbz=1 where hykh='A001'"_s);
        QCOMPARE(f.use(card, u"剪发"_s).message(), u"此卡已挂失，不能使用计次卡!"_s);
        QCOMPARE(f.refund(card).message(), u"此卡已挂失，不能使用计次卡!"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // A repeated key posts once and answers the first posting, even where the save would
    // now be refused; the document counter moves once.
    void sameKeyPostsOnce() {
        CountCardFixture& f = *f_;
        // With 1 use of one item and 2 of another, the sale writes two ledger rows, so a repeated
        // answer has to be put together from both.
        const qint64 once =
            f.addPlan(u"单次"_s, {{u"护理"_s, u"1"_s}, {u"按摩"_s, u"2"_s}}, u"90"_s);
        // The key "S" is fixed inside the function, so calling it twice is the same save sent
        // twice.
        const auto sale = [&] {
            return f.service.sell(u"A001"_s, once, u"微信"_s, u"S"_s, u"小王"_s, kSaleTime);
        };
        const Fetched<CountPosting> first = sale();
        QVERIFY(first.ok());
        const QString afterSale = f.snapshot();
        const Fetched<CountPosting> again = sale();
        QVERIFY(again.ok());
        QVERIFY(again->repeated);
        QCOMPARE(again->document, first->document);
        QCOMPARE(again->countCardId, first->countCardId);
        QCOMPARE(again->amount, first->amount);
        // The first answer's total is given again, 1 + 2 = 3, and not the change of a single row.
        QCOMPARE(again->usesChange, 3);
        QCOMPARE(again->payment, u"微信"_s);
        QCOMPARE(f.snapshot(), afterSale);
        QCOMPARE(f.service.posted(u"S"_s)->value().document, first->document);
        // A key that no row carries is an ordinary answer without a value, not a failure.
        QVERIFY(!f.service.posted(u"S#9"_s)->has_value());

        const qint64 card = first->countCardId;
        const auto use = [&] { return f.service.use(card, u"护理"_s, u"U"_s, u"小王"_s, kLater); };
        const Fetched<CountPosting> used = use();
        QVERIFY(used.ok());
        const QString afterUse = f.snapshot();
        const Fetched<CountPosting> usedAgain = use();
        QVERIFY(usedAgain.ok()); // no use is left, yet the key answers the use it made
        QVERIFY(usedAgain->repeated);
        QCOMPARE(usedAgain->id, used->id);
        QCOMPARE(usedAgain->usesLeft, 0);
        QCOMPARE(usedAgain->message, u"计次消费成功!"_s);
        QCOMPARE(f.snapshot(), afterUse);

        const auto back = [&] { return f.service.reverse(used->id, u"R"_s, u"小王"_s, kLater); };
        // The reversal gives the one use of 护理 back, which the refund below relies on.
        QVERIFY(back().ok());
        const QString afterReverse = f.snapshot();
        // With a new key this would be refused, since the use has already been reversed; the known
        // key is answered first.
        QVERIFY(back()->repeated);
        QCOMPARE(f.snapshot(), afterReverse);

        const auto refund = [&] {
            return f.service.refund(card, u"现金"_s, u"T"_s, u"小王"_s, kLater);
        };
        // After the reversal 1 + 2 = 3 of 3 uses are left, so the full 90 yuan is returned.
        QCOMPARE(refund()->amount.hundredths(), 9000);
        const QString afterRefund = f.snapshot();
        const Fetched<CountPosting> refundAgain = refund();
        QVERIFY(refundAgain->repeated);
        QCOMPARE(refundAgain->amount.hundredths(), 9000);
        QCOMPARE(f.snapshot(), afterRefund);
        // Four saves took a number: sale, use, reversal and refund. The four repeats took none.
        QCOMPARE(f.db().scalar(u"select nr from zdbh where xm='计次单号'"_s)->toString(),
                 u"0000000004"_s);

        // The unique index stands behind the lookup.
        QVERIFY(!f.db().execute(u"insert into jcmx(jckid,hyid,lx,mjh) values(1,1,'消费','U')"_s));
        // The key R2 is new, but the row names a use that already has a reversal, so the database
        // itself keeps a use from being reversed twice.
        QVERIFY(!f.db().execute(
            u"insert into jcmx(jckid,hyid,lx,mjh,cxid) values(1,1,'冲正','R2',?)"_s, {used->id}));
    }

    // Two counters taking uses of one item at once never take more than were left: each
    // use waits for the other's transaction and then finds what that one left.
    void twoCountersShareTheLastUses() {
        CountCardFixture& f = *f_;
        const qint64 card = f.sold(u"A001"_s, f.addPlan(u"五次"_s, {{u"项"_s, u"5"_s}}, u"50"_s));
        // Each thread writes to its own list and the lists are read after both joins, so they need
        // no lock.
        QStringList messages[2];
        const auto counter = [&](int n) {
            // Each thread opens its own connection and service, as two counters would. Sharing one
            // connection would put both into the same transaction and test nothing.
            store::Database db;
            // A connection that does not open leaves the list empty, and the count of 8 messages
            // below then fails.
            if (!f.home.openAgain(db))
                return;
            wallet::CountCardService service(db);
            for (int i = 0; i < 4; ++i) {
                // Each attempt has a key of its own, such as c0-3. With a shared key the second
                // attempt would be answered as a repeat and take no use.
                const QString key = u"c%1-%2"_s.arg(n).arg(i);
                const Fetched<CountPosting> done =
                    service.use(card, u"项"_s, key, u"小王"_s, kSaleTime);
                messages[n] << (done ? done->message : done.message());
            }
        };
        std::thread a(counter, 0);
        std::thread b(counter, 1);
        a.join();
        b.join();
        const QStringList all = messages[0] + messages[1];
        QCOMPARE(all.size(), 8);
        // Eight attempts meet five uses, so five succeed and three are refused, whichever thread
        // comes first.
        QCOMPARE(all.count(u"计次消费成功!"_s), 5);
        QCOMPARE(all.count(u"该项目剩余次数为0，不能使用!"_s), 3);
        QCOMPARE(f.left(card), u"项 0"_s);
    }

    // The ledger only grows.
    void ledgerIsAppendOnly() {
        CountCardFixture& f = *f_;
        f.sold(u"A001"_s, f.haircut);
        // The statements change a figure, change a text column, delete everything and delete one
        // row; each must be refused.
        for (const QString& sql : {u"update jcmx set csbd=100"_s, u"update jcmx set bz='x'"_s,
                                   u"delete from jcmx"_s, u"delete from jcmx where id=1"_s}) {
            QVERIFY2(!f.db().execute(sql), qPrintable(sql));
            // The error text is checked too, so that a statement failing for another reason, such
            // as a wrong column name, does not pass.
            QVERIFY(f.db().lastError().contains(u"计次明细只能追加"_s));
        }
        QCOMPARE(f.number(u"select count(*) from jcmx"_s), 2);
        // The uses left cannot be set below zero even by plain SQL, whatever a save computes.
        QVERIFY(!f.db().execute(u"update jckmx set sycs=-1"_s));
    }

    // Formal replacement moves the member to a new number: his count cards and their uses
    // stay his; rows written before keep the old number; the old number sells no more.
    void replacementKeepsCards() {
        CountCardFixture& f = *f_;
        const qint64 card = f.sold(u"A001"_s, f.haircut);
        const Fetched<CountPosting> used = f.use(card, u"剪发"_s);
        QVERIFY(used.ok());
        const store::Result replaced =
            members::LossService(f.db()).replaceCard(u"A001"_s, u"N001"_s, u"小王"_s, kLater);
        QVERIFY2(replaced.ok(), qPrintable(replaced.message()));

        // Looking up by the old number still leads to the same card, although that number can no
        // longer buy.
        for (const QString& number : {u"N001"_s, u"A001"_s}) {
            const Fetched<QList<wallet::MemberCard>> held = f.service.cards(number);
            QVERIFY2(held.ok(), qPrintable(held.message()));
            QCOMPARE(held->size(), 1);
            QCOMPARE(held->first().id, card);
            QCOMPARE(held->first().items[0].left, 7);
        }
        const Fetched<CountPosting> next = f.use(card, u"剪发"_s, kLater);
        QVERIFY(next.ok());
        // The use names the card by its id; the number written with it is the one the member holds
        // now.
        QCOMPARE(next->card, u"N001"_s);
        QCOMPARE(next->usesLeft, 6);
        // The use was posted under A001, but its reversal is a new row and so carries N001.
        const Fetched<CountPosting> back = f.reverse(used->id, kLater);
        QCOMPARE(back->card, u"N001"_s);
        QCOMPARE(f.left(card), u"剪发 7, 洗头 2"_s);
        // Two rows of the sale and one of the use were written before the replacement and keep the
        // old number.
        QCOMPARE(f.number(u"select count(*) from jcmx where hykh='A001'"_s), 3);
        QCOMPARE(f.sell(u"A001"_s, f.haircut).message(),
                 u"会员卡号【A001】已经挂失补卡作废，不能再使用!"_s);
        QVERIFY(f.sell(u"N001"_s, f.haircut).ok());
        QCOMPARE(f.service.cards(u"X1"_s).message(), u"此卡号没找到!"_s);
    }

    // Each step failing leaves every table as it was and names that step; a sale whose
    // second item fails leaves nothing of the first.
    void failingSteps_data() {
        QTest::addColumn<QString>("save");
        // The text is put into a CREATE TRIGGER statement and picks the write that fails.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        // The number in a message names the step: 02 for the card and its items, 03 for the
        // ledger, 04 for the document counter.
        QTest::newRow("sale, card") << u"sell"_s << u"BEFORE INSERT ON jck"_s << u"售卡失败! 02"_s;
        // With the WHEN clause the first item's row goes in and the second fails, so the sale has
        // something to take back.
        QTest::newRow("sale, second item")
            << u"sell"_s << u"BEFORE INSERT ON jckmx WHEN new.xm='洗头'"_s << u"售卡失败! 02"_s;
        QTest::newRow("sale, second ledger row")
            << u"sell"_s << u"BEFORE INSERT ON jcmx WHEN new.xm='洗头'"_s << u"售卡失败! 03"_s;
        QTest::newRow("sale, number")
            << u"sell"_s << u"BEFORE UPDATE ON zdbh"_s << u"售卡失败! 04"_s;
        QTest::newRow("use, uses")
            << u"use"_s << u"BEFORE UPDATE ON jckmx"_s << u"计次消费失败! 02"_s;
        QTest::newRow("use, ledger")
            << u"use"_s << u"BEFORE INSERT ON jcmx"_s << u"计次消费失败! 03"_s;
        QTest::newRow("use, number")
            << u"use"_s << u"BEFORE UPDATE ON zdbh"_s << u"计次消费失败! 04"_s;
        QTest::newRow("reversal, uses")
            << u"reverse"_s << u"BEFORE UPDATE ON jckmx"_s << u"冲正失败! 02"_s;
        QTest::newRow("reversal, ledger")
            << u"reverse"_s << u"BEFORE INSERT ON jcmx"_s << u"冲正失败! 03"_s;
        QTest::newRow("refund, card")
            << u"refund"_s << u"BEFORE UPDATE ON jck"_s << u"退卡失败! 02"_s;
        QTest::newRow("refund, second item")
            << u"refund"_s << u"BEFORE UPDATE ON jckmx WHEN new.xm='洗头'"_s << u"退卡失败! 02"_s;
        QTest::newRow("refund, second ledger row")
            << u"refund"_s << u"BEFORE INSERT ON jcmx WHEN new.xm='洗头'"_s << u"退卡失败! 03"_s;
        QTest::newRow("refund, number")
            << u"refund"_s << u"BEFORE UPDATE ON zdbh"_s << u"退卡失败! 04"_s;
    }
    void failingSteps() {
        QFETCH(QString, save);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        CountCardFixture& f = *f_;
        // The card and the use are made before the trigger exists, because it would stop them as
        // well.
        const qint64 card = f.sold(u"A001"_s, f.haircut);
        const Fetched<CountPosting> used = f.use(card, u"剪发"_s);
        QVERIFY(used.ok());
        // RAISE(ABORT) undoes the failing statement but leaves the transaction open, so the
        // earlier steps vanish only if the service rolls back. A temporary trigger belongs to this
        // connection and leaves the stored schema alone.
        f.exec(u"CREATE TEMP TRIGGER fail "_s + trigger + u" BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        const QString before = f.snapshot();
        const Fetched<CountPosting> done = save == u"sell"_s      ? f.sell(u"A001"_s, f.haircut)
                                           : save == u"use"_s     ? f.use(card, u"剪发"_s)
                                           : save == u"reverse"_s ? f.reverse(used->id)
                                                                  : f.refund(card);
        QVERIFY(!done.ok());
        QCOMPARE(done.message(), message);
        QCOMPARE(f.snapshot(), before);
        QVERIFY(!f.db().inTransaction());
        f.exec(u"DROP TRIGGER temp.fail"_s);
    }

    // Uses owed per category: cards neither expired nor refunded with uses left, valued at
    // their unused share; members' categories as they stand now.
    void outstanding() {
        CountCardFixture& f = *f_;
        const QDate day = kLater.date();
        QVERIFY(!*f.service.anyOutstanding(day));
        QVERIFY(f.service.outstanding(day)->isEmpty());

        const qint64 a = f.sold(u"A001"_s, f.haircut); // 7 of 10 left: 210
        for (int i = 0; i < 3; ++i)
            QVERIFY(f.use(a, u"剪发"_s).ok());
        // The plan runs for one day, so a card sold on 5 March is good through 6 March, the very
        // day asked about.
        const qint64 thirds = f.addPlan(u"三次"_s, {{u"护理"_s, u"3"_s}}, u"100"_s, u"1"_s);
        const qint64 b = f.sold(u"B002"_s, thirds); // 2 of 3 left: 66.66
        QVERIFY(f.use(b, u"护理"_s).ok());
        // Sold on 1 March for one day, this card ended on 2 March and adds nothing, though its
        // three uses are untouched.
        f.sold(u"B002"_s, thirds, QDateTime(QDate(2024, 3, 1), QTime(8, 0))); // expired
        QVERIFY(f.refund(f.sold(u"A001"_s, f.haircut)).ok());                 // refunded
        const qint64 done = f.sold(u"A001"_s, f.addPlan(u"一次"_s, {{u"x"_s, u"1"_s}}, u"5"_s));
        QVERIFY(f.use(done, u"x"_s).ok()); // all used
        f.sold(u"B002"_s, thirds);         // 3 of 3 left: 100
        // B002's member leaves the register; a new member takes the number.
        f.exec(u"delete from hy where hykh='B002'"_s);
        // The new member has the old number but another id. His category must not be given to the
        // cards of the member before him.
        f.exec(u"insert into hy(hykh,klb,hyxm) values('B002','金卡','李四')"_s);

        QVERIFY(*f.service.anyOutstanding(day));
        const QList<wallet::CountOutstanding> owed = *f.service.outstanding(day);
        QCOMPARE(owed.size(), 2);
        QCOMPARE(owed[0].category, u""_s); // their member is no longer registered
        QCOMPARE(owed[0].cards, 2);
        // Two uses of the first card and three of the second are left.
        QCOMPARE(owed[0].usesLeft, 5);
        // 10000 × 2 ÷ 3 is cut to 6666 fen, and the untouched card counts in full.
        QCOMPARE(owed[0].value.hundredths(), 6666 + 10000);
        QCOMPARE(owed[1].category, u"普通"_s);
        QCOMPARE(owed[1].cards, 1);
        QCOMPARE(owed[1].usesLeft, 7);
        QCOMPARE(owed[1].value.hundredths(), 21000);
        // A day later the cards under the empty category have expired and the group disappears;
        // the haircut card runs until 4 April.
        QCOMPARE(f.service.outstanding(day.addDays(1))->size(), 1); // the three-use cards expired
    }

    // The lists select by kind and whole days, newest first; one member's ledger is his alone.
    void lists() {
        CountCardFixture& f = *f_;
        const qint64 card = f.sold(u"A001"_s, f.haircut);
        const Fetched<CountPosting> used = f.use(card, u"剪发"_s, kLater);
        QVERIFY(f.reverse(used->id, kLater).ok());
        QVERIFY(f.refund(card, kLater).ok());
        // Midnight is the first moment of 7 March. The lists must put this sale on the 7th and
        // leave it out of a range ending on the 6th.
        f.sold(u"B002"_s, f.haircut, QDateTime(QDate(2024, 3, 7), QTime(0, 0, 0)));

        const QDate d5(2024, 3, 5), d6(2024, 3, 6), d7(2024, 3, 7);
        // Ids follow the order of posting: sale 1 and 2, use 3, reversal 4, refund 5 and 6, second
        // sale 7 and 8. The sales list takes in refunds, so 5 and 6 of the 6th come before 1 and 2
        // of the 5th.
        QCOMPARE(listed(f, wallet::CountCardService::sales(d5, d6)), QList<qint64>({5, 6, 1, 2}));
        QCOMPARE(listed(f, wallet::CountCardService::sales(d7, d7)), QList<qint64>({7, 8}));
        // The list of uses takes in the reversal, row 4, next to the use it cancels.
        QCOMPARE(listed(f, wallet::CountCardService::uses(d5, d7)), QList<qint64>({3, 4}));
        QCOMPARE(listed(f, wallet::CountCardService::uses(d5, d5)), QList<qint64>());
        const qint64 memberA = f.number(u"select id from hy where hykh='A001'"_s);
        // Selected by the member's id, with the latest row first even inside one document.
        QCOMPARE(listed(f, wallet::CountCardService::ledgerOf(memberA)),
                 QList<qint64>({6, 5, 4, 3, 2, 1}));
    }

    // The text is made from a filled posting alone, so no card has to be sold for it and nothing
    // is read from the database.
    void useNotice() {
        CountPosting p;
        p.kind = CountKind::Use;
        p.card = u"A001"_s;
        p.plan = u"理发卡"_s;
        p.item = u"剪发"_s;
        p.usesLeft = 6;
        QCOMPARE(wallet::CountCardService::useNotice(u"小店"_s, p),
                 u"【小店】您的VIP卡号A001计次卡理发卡的剪发本次使用1次，剩余6次。"_s);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it;
// without that the test slots would not link.
HYJF_TEST(CountCardServiceTest)
#include "CountCardServiceTest.moc"
