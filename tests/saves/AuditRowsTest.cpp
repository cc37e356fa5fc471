// SPDX-License-Identifier: GPL-3.0-or-later
// Every save kind writes exactly one audit row in its own transaction, and none when it
// fails: a save whose audit row cannot be written writes nothing at all.
#include "access/Account.h"
#include "access/OperatorService.h"
#include "counter/CounterService.h"
#include "counter/LevelRules.h"
#include "counter/ShopSettingsService.h"
#include "gifts/StockService.h"
#include "maintenance/PointsService.h"
#include "members/CategoryService.h"
#include "members/LossService.h"
#include "members/MemberImport.h"
#include "members/MemberService.h"
#include "platform/Spreadsheet.h"
#include "reports/History.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QtTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed clock handed to the saves that take a time, so results don't depend on the day the tests
// run. It lies nine days after the seeded history row of 2026-03-01.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0, 0));

// Categories 普通 (up to 999 points) and 金卡 (from 1000); members A001 (500 points, balance
// 200 with a payment password) and B002; gift 茶杯/个 in stock; operator 小王; a count-card
// plan 理发卡 with one card sold to A001; purchase 0000000001 of A001 in the history.
struct Shop {
    // Owns the database that db() hands out by reference, so that reference is good only while the
    // Shop lives.
    testing::TempHome home;
    testing::ScriptedPrompt prompt;
    // Id of the fixture's recharge of 200, filled in by the constructor for the refund case.
    qint64 rechargeId = 0;
    // Id of the count card sold to A001; the use and refund cases work on it.
    qint64 countCard = 0;
    qint64 plan = 0;
    // Last number given out by key(). The constructor takes key-1 for the recharge and key-2 for
    // the card sale, so the first key a case draws is key-3.
    int keys = 0;

    // Builds the shop in order of dependence: the members exist before the recharge that names
    // A001, and the plan is saved before a card of it is sold. The plain tables are filled by
    // direct SQL, the rest through the services. A failing step ends the process, so no case runs
    // on a half-built shop.
    Shop() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',1,1,1,0,999),"
             "('金卡',1,1,1,1000,99999)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,srlx,sjhm,jf,qyrq) values"
             "('A001','普通','张三','无','13800000001',500,'2025-01-01'),"
             "('B002','普通','李四','无','13800000002',0,'2025-02-01')"_s);
        // The 500 points of this row equal the jf given to A001 above, so the history and the
        // member's points agree at the start.
        exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj,jsr) values"
             "('0000000001','A001','张三',500,'购物增加积分','2026-03-01 09:00:00','Admin')"_s);
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values('茶杯','个',10,50)"_s);
        auth::OperatorForm op;
        op.name = u"小王"_s;
        op.password = QString();
        op.state = u"可用"_s;
        // The list has one entry per permission column, here all off, so that the operator change
        // case has something to turn on.
        op.permissions = QList<bool>(store::permissionCount, false);
        must(auth::OperatorService(db()).add(op));
        wallet::StoredValueService wallet(db());
        const auto recharged =
            wallet.recharge({u"A001"_s, u"200"_s, u"现金"_s, {}, key()}, u"Admin"_s, kNow);
        // Checked before the value is read on the next line: a failed recharge has no id to take.
        must(recharged.result());
        rechargeId = recharged->id;
        // Differs from the password the later password case sets, so that case makes a real
        // change.
        must(wallet.setPassword(u"A001"_s, u"1234"_s, u"1234"_s));
        wallet::CountCardService cards(db());
        const auto made = cards.savePlan(std::nullopt, planForm(u"理发卡"_s));
        must(made.result());
        plan = *made;
        const auto sold = cards.sell(u"A001"_s, plan, u"现金"_s, key(), u"Admin"_s, kNow);
        must(sold.result());
        countCard = sold->countCardId;
    }

    store::Database& db() { return home.db(); }
    // For fixture statements only. An error stops the whole test program with the database's own
    // message, as results after it would mean nothing.
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    // Same rule as exec(), for service calls; a call that also yields a value is passed in through
    // its result().
    static void must(const store::Result& r) {
        if (!r)
            qFatal("fixture: %s", qPrintable(r.message()));
    }
    // Gives a save key not yet used in this shop. Numbering restarts with each Shop, which is
    // harmless because each Shop has its own database.
    QString key() { return u"key-"_s + QString::number(++keys); }
    // The statement must succeed and give a row, since the fetched value is read directly. Counts
    // do so by nature, and member() wraps its lookup in ifnull for this reason.
    qint64 number(const QString& sql) { return db().scalar(sql)->toLongLong(); }

    // A valid plan with one item, 剪发, good for 5 uses. Callers vary only the name, which keeps the
    // fixture's plan and the one a case adds apart.
    static wallet::PlanForm planForm(const QString& name) {
        wallet::PlanForm f;
        f.name = name;
        f.items = {{u"剪发"_s, u"5"_s}};
        f.price = u"100"_s;
        f.validDays = u"30"_s;
        return f;
    }
    // Puts the amount both on the single goods line and in the form's own amount, so the two
    // agree: "30" gives one line of 30 and 30 for the form. The key is a fresh one; a case may
    // replace it.
    counter::GoodsForm goods(const QString& amount) const {
        counter::GoodsForm f{u"A001"_s, {{u"茶叶"_s, amount}}, amount, kNow.date()};
        f.key = wallet::newSaveKey();
        return f;
    }
    // Loads the form as stored, so a case can alter a few fields and leave the others as they
    // were. An unknown card is looked up as id 0, and when get() yields nothing an empty form is
    // returned.
    members::MemberForm member(const QString& card) {
        const auto form = members::MemberService(db()).get(
            number(u"select ifnull((select id from hy where hykh='"_s + card + u"'),0)"_s));
        return form ? *form : members::MemberForm{};
    }

    // Every row of every table, as text: equal fingerprints mean nothing was written.
    QString fingerprint() {
        QString all;
        // Sorted by name so two fingerprints list the tables in the same order. SQLite's own
        // tables, such as the sqlite_sequence counters, are left out and do not count as a change.
        const auto names = db().query(u"select name from sqlite_master where type='table' "
                                      "and name not like 'sqlite_%' order by name"_s);
        for (const store::Row& n : *names) {
            all += n.first().toString() + u":"_s;
            const auto rows = db().query(u"select * from "_s + n.first().toString());
            // The bar after each value keeps column borders visible: 1 and 23 give "1|23|", while
            // 12 and 3 give "12|3|".
            for (const store::Row& row : *rows)
                for (const QVariant& v : row)
                    all += v.toString() + u"|"_s;
        }
        return all;
    }
};

// A list of one row of a spreadsheet's worth of members, for the import.
class OneMemberSheet final : public platform::Sheet {
public:
    // The heading row and one member.
    int rowCount() const override { return 2; }
    int columnCount() const override { return 2; }
    // Cells lie row by row in one list, so the factor 2 must match columnCount(). Row 1, column 0
    // is entry 2, the card C003; row 1, column 1 is entry 3, the name. An index past the end gives
    // an empty string.
    QString text(int row, int column) const override {
        static const QStringList cells{u"会员卡号"_s, u"会员姓名"_s, u"C003"_s, u"王五"_s};
        return cells.value(row * 2 + column);
    }
};

using Save = std::function<store::Result(Shop&)>;

// One save kind, run by both data-driven tests. The save gets the Shop as an argument instead of
// capturing it, because each test builds its own.
struct Case {
    QString action; // the audit row's action
    Save save;
    // Runs before the test takes its count or fingerprint, so its own writes are not put down to
    // the save. Empty for cases that need nothing more.
    std::function<void(Shop&)> prepare = {}; // what the save needs beyond the shop
};

// Runs a member save through the service, either adding the form or updating A001, whatever card
// the form holds. The form comes from a function so that it can be read from the shop the save
// runs on.
store::Result member(Shop& s, const std::function<members::MemberForm(Shop&)>& form,
                     bool add = false) {
    members::MemberService service(s.db());
    if (add)
        return service.add(form(s));
    return service.update(s.number(u"select id from hy where hykh='A001'"_s), form(s));
}

// Built anew on each call, and a case is known by its position in the list. A save kind added here
// is covered by both data-driven tests at once. The action must match the stored text exactly.
QList<Case> cases() {
    using namespace counter;
    return {
        {u"购物增加积分"_s,
         [](Shop& s) {
             return CounterService(s.db()).purchase(s.goods(u"30"_s), u"小王"_s, kNow).result();
         }},
        {u"购物增加积分"_s, // paid by balance: the ledger row belongs to the same save
         [](Shop& s) {
             GoodsForm f = s.goods(u"30"_s);
             // A001 has 200 from the fixture's recharge, enough for the 30 asked here.
             f.payment = PaymentWay::Balance;
             f.key = s.key();
             return CounterService(s.db()).purchase(f, u"小王"_s, kNow).result();
         }},
        {u"退货减积分"_s,
         [](Shop& s) {
             return CounterService(s.db()).giveBack(s.goods(u"10"_s), u"小王"_s, kNow).result();
         }},
        {u"积分兑换礼品"_s,
         [](Shop& s) {
             RedemptionForm f;
             f.card = u"A001"_s;
             // 5000 hundredths are 50.00, the xyjf the fixture gives this gift. Two pieces are
             // wanted and 10 are in stock.
             f.lines = {{u"茶杯"_s, u"个"_s, u"2"_s, store::Money::fromHundredths(5000)}};
             f.date = kNow.date();
             f.key = wallet::newSaveKey();
             return CounterService(s.db()).redeem(f, u"小王"_s, kNow).result();
         }},
        {u"积分兑换现金"_s,
         [](Shop& s) {
             // Filled by position, so the values must follow the order of the form's fields. The
             // flag and the empty line list set this apart from the gift redemption above.
             RedemptionForm f{u"A001"_s,           true, {}, u"100"_s, u"10"_s, kNow.date(),
                              wallet::newSaveKey()};
             return CounterService(s.db()).redeem(f, u"小王"_s, kNow).result();
         }},
        {u"会员卡升级"_s,
         [](Shop& s) {
             // The answer has to be waiting before the offer is made, as the question comes up
             // inside that call.
             s.prompt.answer(true);
             // 150000 hundredths are 1500.00 points, which lies in the 金卡 range from 1000 and
             // above the 999 where 普通 ends, so there is a level to move up to.
             const LevelOutcome done = LevelRuleService(s.db()).offerLevelChange(
                 {}, LevelDirection::Up, u"A001"_s, u"普通"_s,
                 store::Money::fromHundredths(150000));
             // Only a change that took place counts as success. Other outcomes become a failure,
             // so a refused write also shows up as one in the second test.
             return done == LevelOutcome::Changed ? store::Result::success()
                                                  : store::Result::failure(u"not changed"_s);
         }},
        {u"新增会员"_s,
         [](Shop& s) {
             return member(
                 s,
                 [](Shop&) {
                     // Starts from an empty form and a card the fixture does not use; the shop
                     // passed in is not needed.
                     members::MemberForm f;
                     f.card = u"C003"_s;
                     f.name = u"王五"_s;
                     f.points = u"20"_s;
                     return f;
                 },
                 true);
         }},
        {u"修改会员"_s,
         [](Shop& s) {
             // Points and address change in the same save, and still one audit row is expected for
             // both.
             return member(s, [](Shop& shop) {
                 members::MemberForm f = shop.member(u"A001"_s);
                 f.points = u"600"_s;
                 f.address = u"北京路1号"_s;
                 f.reason = u"补录积分"_s;
                 return f;
             });
         }},
        {u"删除会员"_s,
         [](Shop& s) {
             // B002 is the member without history, recharge or count card in the fixture.
             return members::MemberService(s.db()).remove(
                 {s.number(u"select id from hy where hykh='B002'"_s)});
         }},
        {u"手机号转卡号"_s,
         [](Shop& s) { return members::MemberService(s.db()).convertAll().result(); }},
        {u"导入会员"_s,
         [](Shop& s) {
             // The pairs tie a member column to the heading in row 0 of the sheet: hykh is read
             // under 会员卡号 and hyxm under 会员姓名.
             const members::ImportOutcome done = members::MemberImport(s.db()).run(
                 OneMemberSheet(), {{u"hykh"_s, u"会员卡号"_s}, {u"hyxm"_s, u"会员姓名"_s}},
                 {0, 1});
             return done.ok() ? store::Result::success() : store::Result::failure(done.reason);
         }},
        {u"新增卡类别"_s,
         [](Shop& s) {
             members::CategoryForm f;
             f.name = u"银卡"_s;
             return members::CategoryService(s.db()).add(f);
         }},
        {u"修改卡类别"_s,
         [](Shop& s) {
             // Made afresh rather than loaded, so fields not set here go in with their default
             // values.
             members::CategoryForm f;
             f.name = u"普通"_s;
             f.amount = u"2"_s;
             return members::CategoryService(s.db()).update(
                 s.number(u"select id from klb where klb='普通'"_s), f);
         }},
        {u"删除卡类别"_s,
         [](Shop& s) {
             // Both members belong to 普通, so no member uses the category removed here.
             return members::CategoryService(s.db()).remove(
                 s.number(u"select id from klb where klb='金卡'"_s));
         }},
        {u"口头挂失"_s,
         [](Shop& s) {
             return members::LossService(s.db()).reportLoss(u"A001"_s, u"小王"_s, kNow);
         }},
        {u"正式挂失补卡"_s,
         [](Shop& s) {
             // No loss was reported first, since each case has its own shop. A009 is a card number
             // the fixture leaves free.
             return members::LossService(s.db()).replaceCard(u"A001"_s, u"A009"_s, u"小王"_s, kNow);
         }},
        {u"礼品入库"_s,
         [](Shop& s) {
             // The fixture stocks only 茶杯, so this takes in a gift that has no lp row yet.
             return gifts::StockService(s.db()).stockIn(
                 {kNow.date(), u"雨伞"_s, u"把"_s, u"5"_s, u"80"_s, {}}, u"小王"_s);
         }},
        {u"删除礼品"_s,
         [](Shop& s) {
             return gifts::StockService(s.db()).remove({s.number(u"select id from lp"_s)});
         }},
        {u"修改操作员"_s,
         [](Shop& s) {
             auth::OperatorForm f;
             f.name = u"小王"_s;
             f.state = u"可用"_s;
             f.description = u"收银"_s;
             // The operator starts with all permissions off. This turns on all but the first, so
             // the save has a real difference to record.
             f.permissions = QList<bool>(store::permissionCount, true);
             f.permissions[0] = false;
             return auth::OperatorService(s.db()).change(
                 s.number(u"select id from czygl where yhm='小王'"_s), f, u"Admin"_s);
         }},
        {u"删除操作员"_s,
         [](Shop& s) {
             return auth::OperatorService(s.db()).remove(
                 s.number(u"select id from czygl where yhm='小王'"_s), u"Admin"_s);
         }},
        {u"修改密码"_s,
         [](Shop& s) { return auth::changePassword(s.db(), u"小王"_s, u"abc"_s, u"abc"_s); }},
        {u"店铺及小票设置"_s,
         [](Shop& s) {
             ShopSettingsForm f;
             f.shopName = u"一号店"_s;
             f.copies = u"1"_s;
             return ShopSettingsService(s.db()).save(f);
         }},
        {u"会员卡升级规则"_s,
         [](Shop& s) {
             return LevelRuleService(s.db()).save({false, store::Money::Rounding::TruncateWhole});
         }},
        {u"删除积分历史"_s,
         [](Shop& s) {
             return reports::PointsHistory(s.db()).remove({s.number(u"select id from lsjl"_s)},
                                                          u"录入错误"_s);
         }},
        {u"积分清零"_s,
         [](Shop& s) { return maintenance::PointsService(s.db()).clearAll(u"年度清零"_s); }},
        {u"校正现有积分"_s,
         [](Shop& s) { return maintenance::PointsService(s.db()).recalculate({}, u"核对"_s); }},
        {u"历史数据清理"_s,
         [](Shop& s) {
             // The date passed is 2026-03-10 and the seeded history row is of 2026-03-01, so there
             // is an older row to deal with.
             return maintenance::PointsService(s.db()).cleanHistory(kNow.date(), {},
                                                                    u"清理旧数据"_s);
         }},
        {u"数据初始化"_s,
         [](Shop& s) {
             return maintenance::PointsService(s.db()).initialise(kNow.date(), true, u"重新开始"_s);
         }},
        {u"储值充值"_s,
         [](Shop& s) {
             return wallet::StoredValueService(s.db())
                 .recharge({u"B002"_s, u"50"_s, u"现金"_s, {}, s.key()}, u"小王"_s, kNow)
                 .result();
         }},
        {u"储值退款"_s,
         [](Shop& s) {
             // The recharged 200 is still whole at this point: the fixture's count card was paid
             // for in cash.
             return wallet::StoredValueService(s.db())
                 .refund(s.rechargeId, u"现金"_s, s.key(), u"小王"_s, kNow)
                 .result();
         }},
        {u"储值调整"_s,
         [](Shop& s) {
             // Taking 5 from the 200 of A001 leaves the balance above zero.
             return wallet::StoredValueService(s.db())
                 .adjust(u"A001"_s, wallet::Kind::Adjustment, u"-5"_s, {}, u"找零错误"_s, s.key(),
                         u"小王"_s, kNow)
                 .result();
         }},
        {u"储值解锁"_s,
         [](Shop& s) {
             // The prepare step below first sets mmcw to 5 by direct SQL, so there is a lock to
             // lift.
             return wallet::StoredValueService(s.db()).unlock(u"A001"_s, u"小王"_s, kNow).result();
         },
         [](Shop& s) { s.exec(u"update czye set mmcw=5"_s); }},
        {u"设置支付密码"_s,
         [](Shop& s) {
             return wallet::StoredValueService(s.db()).setPassword(u"A001"_s, u"5678"_s, u"5678"_s);
         }},
        {u"储值设置"_s,
         [](Shop& s) { return wallet::StoredValueService(s.db()).saveSettings(u"100"_s); }},
        {u"新增充值赠送规则"_s,
         [](Shop& s) {
             wallet::BonusRuleForm f;
             f.category = u"普通"_s;
             f.minimum = u"100"_s;
             f.bonus = u"10"_s;
             return wallet::StoredValueService(s.db()).addBonusRule(f).result();
         }},
        {u"新增计次卡项目"_s,
         [](Shop& s) {
             // No id means a new plan rather than a change to an existing one, hence a name other
             // than the fixture's.
             return wallet::CountCardService(s.db())
                 .savePlan(std::nullopt, Shop::planForm(u"洗车卡"_s))
                 .result();
         }},
        {u"停用计次卡项目"_s,
         [](Shop& s) { return wallet::CountCardService(s.db()).removePlan(s.plan); }},
        {u"计次卡售卡"_s,
         [](Shop& s) {
             return wallet::CountCardService(s.db())
                 .sell(u"B002"_s, s.plan, u"现金"_s, s.key(), u"小王"_s, kNow)
                 .result();
         }},
        {u"计次卡消费"_s,
         [](Shop& s) {
             // The item name must be the one planForm() puts in the plan. None of its 5 uses has
             // been spent yet.
             return wallet::CountCardService(s.db())
                 .use(s.countCard, u"剪发"_s, s.key(), u"小王"_s, kNow)
                 .result();
         }},
        {u"计次卡退卡"_s,
         [](Shop& s) {
             return wallet::CountCardService(s.db())
                 .refund(s.countCard, u"现金"_s, s.key(), u"小王"_s, kNow)
                 .result();
         }},
    };
}

} // namespace

// Runs the list from cases() twice, each case on a fresh Shop: once with the audit table working
// and once with inserts into it refused. A last test looks at what the rows contain.
class AuditRowsTest : public QObject {
    Q_OBJECT

private slots:
    void everySaveWritesOneRow_data() {
        // Only the position travels as test data; the test fetches the case itself, with its
        // functions, from cases() again.
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        // The number is part of the row name because an action can occur twice: the two purchases
        // become "购物增加积分 0" and "购物增加积分 1".
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all.at(i).action + u" "_s + QString::number(i))) << i;
    }

    void everySaveWritesOneRow() {
        QFETCH(int, index);
        const Case c = cases().at(index);
        Shop shop;
        if (c.prepare)
            c.prepare(shop);
        // Counted after the fixture and the prepare step, whose saves may have left audit rows of
        // their own.
        const qint64 before = shop.number(u"select count(*) from czrz"_s);
        const store::Result done = c.save(shop);
        QVERIFY2(done.ok(), qPrintable(done.message()));
        // An exact count, so a save that logs twice fails just like one that logs nothing.
        QCOMPARE(shop.number(u"select count(*) from czrz"_s), before + 1);
        const auto last =
            shop.db().query(u"select dz,czy from czrz order by id desc limit 1"_s)->first();
        QCOMPARE(last.at(0).toString(), c.action);
        // Only checked for being filled in: some cases pass 小王, some Admin, and others pass no
        // operator name at all.
        QVERIFY(!last.at(1).toString().isEmpty());
        // Covers the rows of the fixture as well as the new one. A check that could not run fails
        // here too.
        const auto chain = store::checkAuditChain(shop.db());
        QVERIFY(chain && chain->intact());
    }

    void everySaveWritesNothingWithoutItsRow_data() { everySaveWritesOneRow_data(); }

    void everySaveWritesNothingWithoutItsRow() {
        QFETCH(int, index);
        const Case c = cases().at(index);
        Shop shop;
        if (c.prepare)
            c.prepare(shop);
        // Taken before the trigger exists and compared after it is gone.
        const QString before = shop.fingerprint();
        // The trigger is temporary, so it holds for this connection, the one the save uses.
        // RAISE(ABORT) undoes only the insert and leaves the transaction open; whatever the save
        // wrote before it must be rolled back by the save itself, which is what the fingerprint
        // proves.
        QVERIFY(shop.db().execute(u"CREATE TEMP TRIGGER no_audit BEFORE INSERT ON main.czrz "
                                  "BEGIN SELECT RAISE(ABORT, 'no room'); END"_s));
        const store::Result done = c.save(shop);
        // Rolling back is not enough: the caller has to be told that nothing was saved.
        QVERIFY(!done.ok());
        QVERIFY(shop.db().execute(u"DROP TRIGGER temp.no_audit"_s));
        QCOMPARE(shop.fingerprint(), before);
    }

    // What the operator changed is kept, and nothing secret.
    void rowsHoldTheChangeAndNoSecret() {
        Shop shop;
        QVERIFY(member(shop, [](Shop& s) {
            members::MemberForm f = s.member(u"A001"_s);
            f.points = u"650"_s;
            f.reason = u"补录积分"_s;
            return f;
        }));
        auto row = shop.db()
                       .query(u"select qz,hz,yy,hykh,jl from czrz order by id desc limit 1"_s)
                       ->first();
        // Only the changed field appears, with its value as text: 500 before and 650 after. The
        // reason has its own column and is not part of the difference.
        QCOMPARE(row.at(0).toString(), u"{\"jf\":\"500\"}"_s);
        QCOMPARE(row.at(1).toString(), u"{\"jf\":\"650\"}"_s);
        QCOMPARE(row.at(2).toString(), u"补录积分"_s);
        QCOMPARE(row.at(3).toString(), u"A001"_s);

        QVERIFY(auth::changePassword(shop.db(), u"小王"_s, u"secret"_s, u"secret"_s));
        QVERIFY(wallet::StoredValueService(shop.db()).setPassword(u"B002"_s, u"9999"_s, u"9999"_s));
        // Reads all audit rows, including that of the password set by the fixture. Neither the
        // typed word nor an Argon2 hash, which begins with "$argon2", may turn up.
        const auto all = shop.db().query(u"select qz||hz from czrz"_s);
        for (const store::Row& r : *all) {
            QVERIFY(!r.first().toString().contains(u"secret"_s));
            QVERIFY(!r.first().toString().contains(u"$argon2"_s));
        }
    }
};

// A class with Q_OBJECT declared in a source file needs its generated moc code included at the end
// of that same file, as done below.
HYJF_TEST(AuditRowsTest)
#include "AuditRowsTest.moc"
