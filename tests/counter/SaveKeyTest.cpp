// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/StoredValue.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using counter::CounterService;
using counter::GiftLine;
using counter::GoodsForm;
using counter::LostSaveAnswer;
using counter::PaymentWay;
using counter::RedemptionForm;
using counter::Saved;
using store::Money;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
const QDate kDay(2024, 3, 5);
const QString kClerk = u"小王"_s;

// Category 普通 (10 yuan a point, gifts and cash); A001 (张三, 500 points) holds 100.00 of
// stored value from a recharge; gift 茶杯 at 50 points.
struct Fixture {
    TempHome home;
    CounterService service{home.db()};

    Fixture() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm) values('A001','普通','张三',500,'')"_s);
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values('茶杯','个',10,50)"_s);
        const auto recharged = wallet::StoredValueService(db()).recharge(
            {u"A001"_s, u"100"_s, u"现金"_s, {}, wallet::newSaveKey()}, kClerk, kNow);
        if (!recharged)
            qFatal("fixture: %s", qPrintable(recharged.message()));
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    int count(const QString& sql, const store::Values& values = {}) {
        return db().scalar(sql, values)->toInt();
    }
    // Every row of every table a counter save writes, the key rows and the ledger included.
    QString snapshot() {
        QStringList parts;
        for (const QString& table : {u"hy"_s, u"lsjl"_s, u"xfjl"_s, u"zdbh"_s, u"lp"_s, u"lpsy"_s,
                                     u"czye"_s, u"czmx"_s, u"bcjl"_s, u"czrz"_s}) {
            db().forEach(u"select * from "_s + table + u" order by 1"_s, {},
                         [&](const store::Row& r) {
                             QStringList cells;
                             for (const QVariant& v : r)
                                 cells << v.toString();
                             parts << table + u": "_s + cells.join(u'|');
                         });
        }
        return parts.join(u'\n');
    }

    // One save of a kind under `key`: "buy", "return", "gifts" or "cash", in cash; "buy by
    // balance" and "return by balance" against stored value (a return names `original`).
    store::Fetched<Saved> save(const QString& kind, const QString& key,
                               const QString& amount = u"30"_s, const QString& original = {}) {
        if (kind == u"gifts"_s)
            return service.redeem(
                RedemptionForm{u"A001"_s,
                               false,
                               {GiftLine{u"茶杯"_s, u"个"_s, u"1"_s, *Money::fromWhole(50)}},
                               {},
                               {},
                               kDay,
                               key},
                kClerk, kNow);
        if (kind == u"cash"_s)
            return service.redeem(RedemptionForm{u"A001"_s, true, {}, u"100"_s, u"10"_s, kDay, key},
                                  kClerk, kNow);
        const bool balance = kind.endsWith(u"by balance"_s);
        const GoodsForm form{u"A001"_s,
                             {{u"茶叶"_s, amount}},
                             amount,
                             kDay,
                             balance ? PaymentWay::Balance : PaymentWay::Cash,
                             original,
                             key};
        return kind.startsWith(u"buy"_s) ? service.purchase(form, kClerk, kNow)
                                         : service.giveBack(form, kClerk, kNow);
    }
};

// What breaking the connection takes: on the server its backend is ended from a second
// connection, as when the server goes away; the file's connection is closed.
void breakConnection(TempHome& home) {
    store::Database& db = home.db();
    if (!TempHome::onServer()) {
        db.close();
        return;
    }
    const qint64 pid = db.scalar(u"select pg_backend_pid()"_s)->toLongLong();
    store::Database other;
    QVERIFY(other.openServer(home.server(), {}));
    QVERIFY(other.scalar(u"select pg_terminate_backend(?, 10000)"_s, {pid})->toBool());
}

} // namespace

class SaveKeyTest : public QObject {
    Q_OBJECT
private slots:
    // Each kind of save, sent twice under one key (the second time with another amount): the
    // second answers the first save and writes nothing; the key's row names the first
    // document and the save.
    void repeatedKeyAnswersTheFirstSave_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("saveName");
        QTest::newRow("purchase") << u"buy"_s << counter::kPurchaseSave;
        QTest::newRow("return") << u"return"_s << counter::kReturnSave;
        QTest::newRow("gift redemption") << u"gifts"_s << counter::kGiftSave;
        QTest::newRow("cash redemption") << u"cash"_s << counter::kCashSave;
        QTest::newRow("purchase by balance") << u"buy by balance"_s << counter::kPurchaseSave;
        QTest::newRow("return by balance") << u"return by balance"_s << counter::kReturnSave;
    }
    void repeatedKeyAnswersTheFirstSave() {
        QFETCH(QString, kind);
        QFETCH(QString, saveName);
        Fixture f;
        QString original;
        if (kind == u"return by balance"_s) {
            const auto paid = f.save(u"buy by balance"_s, wallet::newSaveKey(), u"50"_s);
            QVERIFY2(paid.ok(), qPrintable(paid.message()));
            original = paid->document;
        }
        const QString key = wallet::newSaveKey();
        const auto first = f.save(kind, key, u"30"_s, original);
        QVERIFY2(first.ok(), qPrintable(first.message()));
        QVERIFY(!first->repeated);

        const auto posted = f.service.posted(key);
        QVERIFY(posted.ok() && posted->has_value());
        QCOMPARE((*posted)->document, first->document);
        QCOMPARE((*posted)->kind, saveName);
        QCOMPARE((*posted)->at, first->at);
        QCOMPARE((*posted)->operatorName, kClerk);

        const QString before = f.snapshot();
        const auto again = f.save(kind, key, u"20"_s, original);
        QVERIFY2(again.ok(), qPrintable(again.message()));
        QVERIFY(again->repeated);
        QCOMPARE(again->document, first->document);
        QCOMPARE(again->card, u"A001"_s);
        QCOMPARE(again->points, first->points);
        QVERIFY2(again->message.contains(first->document) ||
                     (again->balance && again->message.contains(again->balance->document)),
                 qPrintable(again->message));
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.count(u"select count(*) from bcjl where mjh=?"_s, {key}), 1);
        QVERIFY(!f.db().inTransaction());
    }

    // A save without a key is refused before anything is written.
    void saveWithoutKeyRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        for (const QString& kind : {u"buy"_s, u"return"_s, u"gifts"_s, u"cash"_s})
            for (const QString& key : {QString(), u"  "_s})
                QTest::newRow(qPrintable(kind + u" key '"_s + key + u"'"_s)) << kind << key;
    }
    void saveWithoutKeyRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        Fixture f;
        const QString before = f.snapshot();
        const auto saved = f.save(kind, key);
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), u"缺少保存标识，不能保存!"_s);
        QCOMPARE(f.snapshot(), before);
    }

    // A save that failed wrote no key row: the same key saves once it can.
    void failedSaveKeepsTheKeyFree() {
        Fixture f;
        f.exec(u"CREATE TEMP TRIGGER f BEFORE INSERT ON xfjl BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        const QString before = f.snapshot();
        const QString key = wallet::newSaveKey();
        const auto failed = f.save(u"buy"_s, key);
        QCOMPARE(failed.message(), u"增加积分失败! 商品第1行(茶叶)"_s);
        QCOMPARE(f.snapshot(), before);
        QVERIFY(!f.service.posted(key)->has_value());
        f.exec(u"DROP TRIGGER f"_s);
        const auto saved = f.save(u"buy"_s, key);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QVERIFY(!saved->repeated);
        QCOMPARE(f.count(u"select count(*) from lsjl where dh=?"_s, {saved->document}), 1);
    }

    // The connection breaks after the save went through, before the window heard of it: the
    // answer names its document, and sending the form again saves nothing more.
    void lostConnectionAfterTheCommit() {
        Fixture f;
        const QString key = wallet::newSaveKey();
        const auto saved = f.save(u"buy"_s, key);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        breakConnection(f.home);
        if (QTest::currentTestFailed())
            return;
        const store::Session session = f.home.session(kClerk);
        const LostSaveAnswer answer = f.service.answerLostSave(
            key, [&session] { return CounterService::reopenDatabase(session); });
        QCOMPARE(answer.outcome, LostSaveAnswer::Outcome::Saved);
        QCOMPARE(answer.document, saved->document);
        QCOMPARE(answer.message,
                 u"与数据库服务器的连接中断。这笔保存已经完成（单号 %1）。"_s.arg(saved->document));

        const QString before = f.snapshot();
        const auto again = f.save(u"buy"_s, key);
        QVERIFY(again.ok() && again->repeated);
        QCOMPARE(f.snapshot(), before);
    }

    // The connection breaks before the save got through: the answer says so, and the same
    // form under the same key then saves, once.
    void lostConnectionBeforeTheCommit() {
        Fixture f;
        breakConnection(f.home);
        if (QTest::currentTestFailed())
            return;
        const QString key = wallet::newSaveKey();
        const auto failed = f.save(u"gifts"_s, key);
        QVERIFY(!failed.ok());
        if (TempHome::onServer())
            QVERIFY(f.db().connectionLost());
        const store::Session session = f.home.session(kClerk);
        const LostSaveAnswer answer = f.service.answerLostSave(
            key, [&session] { return CounterService::reopenDatabase(session); });
        QCOMPARE(answer.outcome, LostSaveAnswer::Outcome::NotSaved);
        QCOMPARE(answer.message, u"与数据库服务器的连接中断，这笔没有保存。请重新保存。"_s);
        QVERIFY(!f.db().connectionLost());
        QCOMPARE(f.count(u"select count(*) from lsjl"_s), 0);

        const auto saved = f.save(u"gifts"_s, key);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QVERIFY(!saved->repeated);
        const auto again = f.save(u"gifts"_s, key);
        QVERIFY(again.ok() && again->repeated);
        QCOMPARE(f.count(u"select count(*) from lsjl where hykh='A001'"_s), 1);
        QCOMPARE(f.count(u"select count(*) from lpsy"_s), 1);
    }

    // The database cannot be reached again: no guess either way, and the key stays good for
    // the save once the database is back.
    void lostConnectionAndNoWayBack() {
        Fixture f;
        const QString key = wallet::newSaveKey();
        breakConnection(f.home);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!f.save(u"cash"_s, key).ok());
        const LostSaveAnswer answer =
            f.service.answerLostSave(key, [] { return store::Result::failure(u"no server"_s); });
        QCOMPARE(answer.outcome, LostSaveAnswer::Outcome::Unreachable);
        QVERIFY2(answer.message.startsWith(u"无法连接数据库服务器"_s), qPrintable(answer.message));

        QVERIFY(CounterService::reopenDatabase(f.home.session(kClerk)));
        const auto saved = f.save(u"cash"_s, key);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QVERIFY(!saved->repeated);
        QCOMPARE(f.service.posted(key)->value().document, saved->document);
    }
};

HYJF_TEST(SaveKeyTest)
#include "SaveKeyTest.moc"
