// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/CategoryService.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Writes the row directly, past the checks of the service, and returns its id. The fixed values
// matter to callers: readFailures expects the upper bound of 1000 set here.
qint64 addCategory(store::Database& db, const QString& name) {
    db.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values(?,2,1,0,0,1000)"_s, {name});
    return db.lastInsertId();
}

// The member holds the category's name as text and not its id. That is why renaming or removing a
// category can leave the member's value as it was.
void addMember(store::Database& db, const QString& card, const QString& category) {
    db.execute(u"insert into hy(hykh,klb,hyxm) values(?,?,'张三')"_s, {card, category});
}

QString memberCategory(store::Database& db, const QString& card) {
    return db.scalar(u"select klb from hy where hykh=?"_s, {card})->toString();
}

// Reads the table itself, so that a refused or failed insert is judged without the help of the
// service under test.
int categoryCount(store::Database& db) {
    return db.scalar(u"select count(*) from klb"_s)->toInt();
}

// The default arguments make a valid form, so a test changes just the field it is about. Amounts
// are text because parsing them is part of what is tested. Ticks not set here keep the defaults of
// CategoryForm.
members::CategoryForm form(const QString& name, const QString& amount = u"1"_s,
                           const QString& upper = {}, const QString& lower = {}) {
    members::CategoryForm f;
    f.name = name;
    f.amount = amount;
    f.upper = upper;
    f.lower = lower;
    return f;
}

} // namespace

// Each test works on a fresh TempHome. Setup rows go in by plain SQL, the call under test goes
// through the service, and the result is read back from the service or the table.
class CategoryServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Every refusal writes nothing; the same checks guard adding and editing.
    void refused_data() {
        // Each row spoils one field and keeps the others valid, so the expected message can belong
        // to that field alone.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << u""_s << u"1"_s << u""_s << u""_s << u"卡类别名不能为空!"_s;
        QTest::newRow("blank name")
            << u"  "_s << u"1"_s << u""_s << u""_s << u"卡类别名不能为空!"_s;
        QTest::newRow("line break in name") << u"金\n卡"_s << u"1"_s << u""_s << u""_s
                                            << u"卡类别名称不能包含换行符、制表符等控制字符!"_s;
        // The control character check comes first, before trimming could hide it.
        QTest::newRow("tab only") << u"\t"_s << u"1"_s << u""_s << u""_s
                                  << u"卡类别名称不能包含换行符、制表符等控制字符!"_s;
        // Clashes with the first category the test adds. It is a duplicate for the edit as well,
        // because the edited row has another name.
        QTest::newRow("duplicate") << u"金卡"_s << u"1"_s << u""_s << u""_s
                                   << u"卡类别名称重复,已经存在'金卡',请重新输入!"_s;
        QTest::newRow("empty amount")
            << u"银卡"_s << u""_s << u""_s << u""_s << u"积分比例必须大于0!"_s;
        QTest::newRow("zero amount")
            << u"银卡"_s << u"0.00"_s << u""_s << u""_s << u"积分比例必须大于0!"_s;
        // 0.004 is greater than 0 as typed, but becomes 0.00 at two decimals. The check for zero
        // therefore has to look at the rounded value.
        QTest::newRow("rounds to zero")
            << u"银卡"_s << u"0.004"_s << u""_s << u""_s << u"积分比例必须大于0!"_s;
        // Exponent notation counts as text, although many number parsers would read 1e3 as 1000.
        QTest::newRow("amount text")
            << u"银卡"_s << u"1e3"_s << u""_s << u""_s << u"积分比例必须是数字!"_s;
        QTest::newRow("amount too large")
            << u"银卡"_s << u"100000000000000000"_s << u""_s << u""_s << u"积分比例数值过大!"_s;
        // A bound has a limit of its own: this value is a thousand times smaller than the amount
        // refused above and is still too large.
        QTest::newRow("bound beyond storage")
            << u"银卡"_s << u"1"_s << u"100000000000000"_s << u""_s << u"积分上限数值过大!"_s;
        QTest::newRow("upper text")
            << u"银卡"_s << u"1"_s << u"很多"_s << u""_s << u"积分上限必须是数字!"_s;
        // The upper bound is valid here, so the message has to come from the lower one.
        QTest::newRow("lower text")
            << u"银卡"_s << u"1"_s << u"100"_s << u"1.2.3"_s << u"积分下限必须是数字!"_s;
    }
    void refused() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(QString, message);
        TempHome home;
        auto& db = home.db();
        addCategory(db, u"金卡"_s);
        // The edit needs a second category. Giving the first one its own name again would be no
        // duplicate, as updateKeepsOwnNameAndMembers shows.
        const qint64 other = addCategory(db, u"普通卡"_s);
        members::CategoryService service(db);

        const store::Result added = service.add(form(name, amount, upper, lower));
        QVERIFY(!added.ok());
        QCOMPARE(added.message(), message);
        // Two rows were there before the call, so 2 means that the refused form was not added.
        QCOMPARE(categoryCount(db), 2);

        // The same form goes through update and has to give the same message as add.
        const store::Result updated = service.update(other, form(name, amount, upper, lower));
        QVERIFY(!updated.ok());
        QCOMPARE(updated.message(), message);
        QCOMPARE(service.get(other)->name, u"普通卡"_s);
    }

    void storedValues_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<double>("jfbl");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("xx");
        // Bounds left empty are stored as 0, not refused.
        QTest::newRow("untouched form") << u"1"_s << u""_s << u""_s << 1.0 << 0.0 << 0.0;
        QTest::newRow("bounds typed")
            << u"2.5"_s << u"5000"_s << u"1000.5"_s << 2.5 << 5000.0 << 1000.5;
        // Halves round away from zero at the second decimal: .125 becomes 0.13, 99.995 becomes
        // 100.00 and -0.005 becomes -0.01. The row also shows that a missing leading zero,
        // surrounding spaces and a negative lower bound are accepted.
        QTest::newRow("half up to cents")
            << u".125"_s << u" 99.995 "_s << u"-0.005"_s << 0.13 << 100.0 << -0.01;
    }
    void storedValues() {
        QFETCH(QString, amount);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(double, jfbl);
        QFETCH(double, sx);
        QFETCH(double, xx);
        TempHome home;
        auto& db = home.db();
        members::CategoryService service(db);

        // The name is typed with spaces around it and expected without them below.
        QVERIFY(service.add(form(u" 金卡 "_s, amount, upper, lower)).ok());
        const auto rows = db.query(u"select klb,jfbl,lp,xj,xx,sx from klb"_s);
        // first() below needs a row. The size check also makes sure that exactly one was written.
        QVERIFY(rows && rows->size() == 1);
        const store::Row& row = rows->first();
        QCOMPARE(row.at(0).toString(), u"金卡"_s);
        QCOMPARE(row.at(1).toDouble(), jfbl);
        // The helper sets neither tick, so the two ones in lp and xj come from the defaults of the
        // form.
        QCOMPARE(row.at(2).toLongLong(), 1);
        QCOMPARE(row.at(3).toLongLong(), 1);
        // The query reads xx before sx, while the test data lists sx first. Keep the indices in
        // step with the select.
        QCOMPARE(row.at(4).toDouble(), xx);
        QCOMPARE(row.at(5).toDouble(), sx);
    }

    void rightsStoredAsTicked() {
        TempHome home;
        members::CategoryService service(home.db());
        members::CategoryForm f = form(u"普通卡"_s);
        // Only one of the two rights is taken away, so that a mix-up of the columns would show in
        // both checks below.
        f.gifts = false;
        QVERIFY(service.add(f).ok());
        const members::Category c = service.list()->first();
        QVERIFY(!c.gifts);
        QVERIFY(c.cash);
    }

    void insertFailureWritesNothing() {
        TempHome home;
        auto& db = home.db();
        // The trigger makes the database refuse an otherwise valid insert. Being temporary, it
        // belongs to this connection and goes away with it.
        QVERIFY(db.execute(
            u"CREATE TEMP TRIGGER f BEFORE INSERT ON klb BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        const store::Result r = members::CategoryService(db).add(form(u"金卡"_s));
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), u"增加失败!"_s);
        QCOMPARE(categoryCount(db), 0);
    }

    void updateKeepsOwnNameAndMembers() {
        TempHome home;
        auto& db = home.db();
        const qint64 gold = addCategory(db, u"金卡"_s);
        addCategory(db, u"银卡"_s);
        addMember(db, u"001"_s, u"金卡"_s);
        members::CategoryService service(db);

        // The form repeats the category's own name. The duplicate check has to leave the edited
        // row out, or no category could be saved without a rename.
        const store::Result same = service.update(gold, form(u"金卡"_s, u"3"_s, u"10"_s));
        QVERIFY(same.ok());
        QCOMPARE(same.message(), u"修改完成!"_s);
        // The amount comes back as "3", without padding to two decimals.
        QCOMPARE(service.get(gold)->amount.text(), u"3"_s);

        QVERIFY(service.update(gold, form(u"钻石卡"_s)).ok());
        QCOMPARE(service.get(gold)->name, u"钻石卡"_s);
        // The category is now called 钻石卡, but the member still carries the old name: a rename does
        // not reach into hy.
        QCOMPARE(memberCategory(db, u"001"_s), u"金卡"_s);
        // Renaming the first category leaves the other one in second place in the list.
        QCOMPARE(service.list()->at(1).name, u"银卡"_s);
    }

    void updateFailure() {
        TempHome home;
        auto& db = home.db();
        const qint64 gold = addCategory(db, u"金卡"_s);
        QVERIFY(db.execute(
            u"CREATE TEMP TRIGGER f BEFORE UPDATE ON klb BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        members::CategoryService service(db);
        QCOMPARE(service.update(gold, form(u"银卡"_s)).message(), u"修改失败!"_s);
        // No row has this id, so the trigger has nothing to fire on. The failure comes from the
        // update finding no row, and it gives the same message.
        QCOMPARE(service.update(gold + 100, form(u"银卡"_s)).message(), u"修改失败!"_s);
        QCOMPARE(service.get(gold)->name, u"金卡"_s);
    }

    // A failed read says so instead of showing no categories; a row with a number this
    // program never writes (text in jfbl) counts as unreadable, not as 0.
    void readFailures() {
        TempHome home;
        auto& db = home.db();
        const qint64 gold = addCategory(db, u"金卡"_s);
        members::CategoryService service(db);
        QCOMPARE(service.list()->size(), 1);
        QCOMPARE(service.get(gold)->upper.text(), u"1000"_s);
        // An id that does not exist is reported as a failed read and not as an empty category.
        QCOMPARE(service.get(gold + 1).message(), u"读取卡类别失败!"_s);

        if (TempHome::onServer()) {
            // The server's number column refuses the text in the first place.
            QVERIFY(!db.execute(u"update klb set jfbl='很多'"_s));
        } else {
            // SQLite stores text in a number column if it cannot convert it, so here the bad value
            // gets in and the reading side has to catch it.
            QVERIFY(db.execute(u"update klb set jfbl='很多'"_s));
            const store::Fetched<QList<members::Category>> list = service.list();
            // One unreadable row fails the whole list; it is not silently left out.
            QVERIFY(!list);
            QCOMPARE(list.message(), u"读取卡类别列表失败!"_s);
            QCOMPARE(service.get(gold).message(), u"读取卡类别失败!"_s);
        }

        // Without the table the query itself fails. This works on either kind of database, so it
        // stands outside the branch.
        QVERIFY(db.execute(u"drop table klb"_s));
        QCOMPARE(service.list().message(), u"读取卡类别列表失败!"_s);
    }

    void removeLeavesMembers() {
        TempHome home;
        auto& db = home.db();
        const qint64 gold = addCategory(db, u"金卡"_s);
        addMember(db, u"001"_s, u"金卡"_s);
        members::CategoryService service(db);

        QVERIFY(service.remove(gold).ok());
        QCOMPARE(categoryCount(db), 0);
        // Removing the category does not touch the member, who keeps a name that no longer exists
        // in klb.
        QCOMPARE(memberCategory(db, u"001"_s), u"金卡"_s);
        // The second removal finds no row and has to say so instead of reporting success.
        QCOMPARE(service.remove(gold).message(), u"删除失败!"_s);
    }
};

// The moc output for the class above is included after it, because the class is declared in this
// source file.
HYJF_TEST(CategoryServiceTest)
#include "CategoryServiceTest.moc"
