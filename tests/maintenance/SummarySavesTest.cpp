// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"
#include "maintenance/BackupService.h"
#include "maintenance/PointsService.h"
#include "members/CategoryService.h"
#include "members/LossService.h"
#include "members/MemberImport.h"
#include "members/MemberService.h"
#include "platform/Spreadsheet.h"
#include "reports/History.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Summary.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "wallet/StoredValue.h"

#include <QtTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

// Every kind of save leaves the summary tables equal to a recount of what they sum.

namespace {

// Seeds a small shop, runs one kind of save against it through the real services, and checks that
// the summary tables still equal a recount. Each entry of the save list pairs a row name with a
// function that acts on a temporary home and returns whether the service reported success. The
// data slot turns the list into test rows by index; the test slot builds the list again and runs
// the entry at that index. Rows share no database, so a save that needs a recharge or a backup
// makes it itself.
const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
const QDate kDay(2024, 3, 4);
const QString kClerk = u"小王"_s;

// A small shop written through the triggers: two categories, a member referred by another
// with history in three months (the first of them alone in its month), goods lines, a
// member without history, gifts in stock and a stored-value balance.
void fill(store::Database& db) {
    // Categories come before the members that name them, and members before their history. The
    // figures agree with each other: A001's history of 400, 100 and 10.5 makes the 510.5 on the
    // card, and R001's single row makes its 100. The last statement sets the stored number to
    // 0000000003, the highest one used in the goods lines. Change one figure and its counterpart
    // has to follow.
    const QStringList statements{
        u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,0),('VIP',5,1,1,0,0)"_s,
        u"insert into hy(hykh,klb,hyxm,jf,sjhm,tjrkh,tjrxm,tcbl) values"
        "('A001','普通','张三',510.5,'13800000000','R001','李四',10),"
        "('R001','普通','李四',100,'','','',0),('Z001','VIP','王五',0,'','','',0)"_s,
        u"insert into lp(lpmc,dw,sl,xyjf) values('毛巾','条',10,100)"_s,
        u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj) values"
        "('0000000001','A001','张三',400,'购物消费','2023-06-01 10:00:00'),"
        "('0000000002','A001','张三',100,'购物消费','2024-02-01 10:00:00'),"
        "('0000000003','A001','张三',10.5,'购物消费','2024-02-29 23:59:59'),"
        "('0000000002','R001','李四',100,'推荐人积分','2024-02-01 10:00:00')"_s,
        u"insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj) values"
        "('0000000001','A001','张三','茶叶',4000,'购物消费','2023-06-01 10:00:00'),"
        "('0000000002','A001','张三','糖',1000,'购物消费','2024-02-01 10:00:00'),"
        "('0000000003','A001','张三','盐',105,'购物消费','2024-02-29 23:59:59')"_s,
        u"update zdbh set nr='0000000003' where xm='消费单号'"_s,
    };
    // The first refused statement fails the test with the database's own error and ends this
    // function, so later statements are not run.
    for (const QString& sql : statements)
        QVERIFY2(db.execute(sql), qPrintable(db.lastError()));
}

// The inserts above leave ids to the database, so they are looked up by card. The result is
// dereferenced unchecked: the query has to succeed.
qint64 memberId(store::Database& db, const QString& card) {
    return db.scalar(u"select id from hy where hykh=?"_s, {card})->toLongLong();
}

// Puts 300 on A001 and returns the id of the posted recharge, or -1 when it is refused. Callers
// therefore test the sign, and the refund passes the id on.
qint64 rechargeOf(store::Database& db) {
    wallet::RechargeForm form{u"A001"_s, u"300"_s, u"现金"_s, {}, wallet::newSaveKey()};
    const auto posted = wallet::StoredValueService(db).recharge(form, kClerk, kNow);
    return posted ? posted->id : -1;
}

// The amounts add up to 110, the total the goods forms below give as text. Change a line and those
// totals have to change with it.
const QList<counter::GoodsLine> kGoods{
    {u"茶叶"_s, u"40"_s}, {u"糖"_s, u"60"_s}, {u"盐"_s, u"10"_s}};

// The name is the test row's label. The function returns false both when its own preparation fails
// and when the save is refused.
struct Save {
    const char* name;
    std::function<bool(TempHome&)> run;
};

// Built anew on each call, once for the rows and once for every row run, so the order must not
// vary between calls. The functions capture nothing and work only on the home they are given.
QList<Save> saves() {
    using counter::CounterService;
    return {
        {"purchase",
         [](TempHome& h) {
             return CounterService(h.db())
                 .purchase({u"A001"_s,
                            kGoods,
                            u"110"_s,
                            kDay,
                            counter::PaymentWay::Cash,
                            {},
                            wallet::newSaveKey()},
                           kClerk, kNow)
                 .ok();
         }},
        {"return",
         [](TempHome& h) {
             return CounterService(h.db())
                 .giveBack({u"A001"_s,
                            kGoods,
                            u"110"_s,
                            kDay,
                            counter::PaymentWay::Cash,
                            {},
                            wallet::newSaveKey()},
                           kClerk, kNow)
                 .ok();
         }},
        {"gift redemption",
         [](TempHome& h) {
             // Name, unit and points match the gift put in stock. Two at 100 points take 200,
             // within A001's 510.5, and two of the ten in stock.
             const QList<counter::GiftLine> gifts{
                 {u"毛巾"_s, u"条"_s, u"2"_s, *store::Money::fromWhole(100)}};
             return CounterService(h.db())
                 .redeem({u"A001"_s, false, gifts, {}, {}, kDay, wallet::newSaveKey()}, kClerk,
                         kNow)
                 .ok();
         }},
        {"cash redemption",
         [](TempHome& h) {
             return CounterService(h.db())
                 .redeem({u"A001"_s, true, {}, u"100"_s, u"20"_s, kDay, wallet::newSaveKey()},
                         kClerk, kNow)
                 .ok();
         }},
        // The card's only row of June 2023 goes: February 2024 turns from returning to new.
        {"history deletion",
         [](TempHome& h) {
             // This number stands on one history row only, whereas 0000000002 is shared by A001
             // and R001 and would not pick out a single row.
             const qint64 first =
                 h.db().scalar(u"select id from lsjl where dh='0000000001'"_s)->toLongLong();
             return reports::PointsHistory(h.db()).remove({first}).ok();
         }},
        {"member added",
         [](TempHome& h) {
             members::MemberForm form;
             form.card = u"N001"_s;
             form.category = u"VIP"_s;
             form.name = u"赵六"_s;
             form.points = u"12.34"_s;
             return members::MemberService(h.db()).add(form).ok();
         }},
        {"member edited: card, category and points",
         [](TempHome& h) {
             members::MemberService service(h.db());
             // The id is taken before the edit because the card it is found by changes in the same
             // save. Starting from the stored form keeps the fields not set here.
             const qint64 id = memberId(h.db(), u"A001"_s);
             auto form = service.get(id);
             if (!form)
                 return false;
             form->card = u"A009"_s;
             form->category = u"VIP"_s;
             form->points = u"7"_s;
             return service.update(id, *form).ok();
         }},
        {"member deleted",
         [](TempHome& h) {
             // One member with history and one without go in the same call.
             return members::MemberService(h.db())
                 .remove({memberId(h.db(), u"A001"_s), memberId(h.db(), u"Z001"_s)})
                 .ok();
         }},
        {"member import",
         [](TempHome& h) {
             const QString path = h.path(u"import.xlsx"_s);
             platform::SheetTable table;
             table.titles = QStringList{u"会员卡号"_s, u"会员姓名"_s, u"卡类别"_s, u"现有积分"_s};
             table.rows = 3;
             // The column number indexes the four values, which stand in the order of the titles
             // above; the two lists have to be kept in step.
             table.cell = [](qint64 r, int c) {
                 const QStringList row{u"M%1"_s.arg(r), u"导入%1"_s.arg(r), u"VIP"_s,
                                       QString::number(r * 1.25)};
                 return row.at(c);
             };
             if (!platform::writeSheet(path, table).isEmpty())
                 return false;
             const auto sheet = platform::openSheet(path);
             members::MemberImport import(h.db());
             const auto fields = import.fields();
             if (!sheet || !fields)
                 return false;
             QList<int> mapping;
             // One column number per import field, in field order, found by title. A field whose
             // title is not in the sheet gets -1.
             for (const members::ImportField& f : *fields)
                 mapping << int(table.titles.indexOf(f.title));
             return import.run(*sheet, *fields, mapping).imported == 3;
         }},
        {"card replacement",
         [](TempHome& h) {
             return members::LossService(h.db())
                 .replaceCard(u"A001"_s, u"A100"_s, kClerk, kNow)
                 .ok();
         }},
        {"category renamed",
         [](TempHome& h) {
             members::CategoryService categories(h.db());
             // This category holds two of the three members, A001 and R001, so the rename touches
             // a group that is in use.
             const qint64 id =
                 h.db().scalar(u"select id from klb where klb='普通'"_s)->toLongLong();
             auto category = categories.get(id);
             if (!category)
                 return false;
             members::CategoryForm form = members::CategoryForm::of(*category);
             form.name = u"银卡"_s;
             return categories.update(id, form).ok();
         }},
        {"points cleared",
         [](TempHome& h) { return maintenance::PointsService(h.db()).clearAll().ok(); }},
        {"points recalculated",
         [](TempHome& h) { return maintenance::PointsService(h.db()).recalculate().ok(); }},
        {"history cleaned up",
         [](TempHome& h) {
             // The cut-off is the very day of two of the history rows, with one row months before
             // it and one later the same month.
             return maintenance::PointsService(h.db()).cleanHistory(QDate(2024, 2, 1)).ok();
         }},
        {"data initialised",
         [](TempHome& h) {
             // The seeded shop has no recharge, so one is posted first and initialisation meets
             // wallet records as well as points history.
             return rechargeOf(h.db()) > 0 &&
                    maintenance::PointsService(h.db()).initialise(kDay, true).ok();
         }},
        {"recharge", [](TempHome& h) { return rechargeOf(h.db()) > 0; }},
        {"balance payment and its return",
         [](TempHome& h) {
             // The 300 recharged covers the 110 paid from the balance.
             if (rechargeOf(h.db()) < 0)
                 return false;
             CounterService counter(h.db());
             counter::GoodsForm paid{u"A001"_s, kGoods, u"110"_s, kDay,
                                     counter::PaymentWay::Balance};
             paid.key = wallet::newSaveKey();
             const auto sale = counter.purchase(paid, kClerk, kNow);
             if (!sale)
                 return false;
             counter::GoodsForm back{
                 u"A001"_s, {kGoods.first()}, u"40"_s, kDay, counter::PaymentWay::Balance};
             // The numbers are zero-padded to one width, so the greatest text is also the highest
             // number: that of the sale just made. Only its first line, 40 of the 110, is brought
             // back.
             back.original = h.db().scalar(u"select max(dh) from xfjl"_s)->toString();
             back.key = wallet::newSaveKey();
             return counter.giveBack(back, kClerk, kNow).ok();
         }},
        {"refund",
         [](TempHome& h) {
             const qint64 recharge = rechargeOf(h.db());
             return recharge > 0 &&
                    wallet::StoredValueService(h.db())
                        .refund(recharge, u"现金"_s, wallet::newSaveKey(), kClerk, kNow)
                        .ok();
         }},
        {"restore of a backup",
         [](TempHome& h) {
             maintenance::BackupService backups(h.db(), store::defaultDatabasePassword());
             const QString file = h.path(u"before.bak"_s);
             // The order matters: the purchase after the backup makes the data differ from the
             // file, so the restore has something to undo. Without it the summaries could match
             // simply because nothing had changed.
             if (!backups.backUp(file).ok() || !CounterService(h.db())
                                                    .purchase({u"R001"_s,
                                                               kGoods,
                                                               u"110"_s,
                                                               kDay,
                                                               counter::PaymentWay::Cash,
                                                               {},
                                                               wallet::newSaveKey()},
                                                              kClerk, kNow)
                                                    .ok())
                 return false;
             return backups.restore(file).ok();
         }},
    };
}

} // namespace

class SummarySavesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with the test by its _data suffix and runs the test once for each
    // row added here. Only the index is stored, as the functions themselves are fetched again from
    // the list.
    void everySaveKeepsTheSummaries_data() {
        QTest::addColumn<int>("save");
        const QList<Save> all = saves();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }

    void everySaveKeepsTheSummaries() {
        QFETCH(int, save);
        TempHome home;
        store::Database& db = home.db();
        fill(db);
        // The seeded shop has to match first, otherwise a difference found later could not be
        // blamed on the save. A failed check and a found mismatch are told apart: the first fails
        // on the result itself, the second prints the differing entries.
        const auto before = store::summaryMismatches(db);
        QVERIFY(before);
        QVERIFY2(before->isEmpty(), qPrintable(before->join(u'\n')));
        QVERIFY(saves().at(save).run(home));
        const auto after = store::summaryMismatches(db);
        QVERIFY(after);
        QVERIFY2(after->isEmpty(), qPrintable(after->join(u'\n')));
        // Matching summaries are not enough: the value in this table must also read 1 after the
        // save, so a save that leaves it at 0 fails its row.
        QCOMPARE(db.scalar(u"select kg from hzkg"_s)->toInt(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, after the definition it refers to.
HYJF_TEST(SummarySavesTest)
#include "SummarySavesTest.moc"
