// SPDX-License-Identifier: GPL-3.0-or-later
#include "CountCardFixture.h"
#include "support/TestMain.h"

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using wallet::PlanForm;

// Checks saving, changing and removing count-card plans against the database that CountCardFixture
// builds. savePlan runs once per row of savePlan_data with a new fixture each time, and the row's
// message decides whether it expects a refusal or a stored plan. changeAndRemove is a single
// sequence whose later steps depend on the earlier ones. The declaration here lets a list of items
// be a column of the test data, and must come before that use.
Q_DECLARE_METATYPE(QList<PlanForm::Item>)

class CountCardPlanTest : public QObject {
    Q_OBJECT
private slots:
    // Every refused plan names its first fault and writes nothing; the accepted ones at the
    // edges of the ranges are stored as typed.
    void savePlan_data() {
        using Items = QList<PlanForm::Item>;
        // The names and types must match the QFETCH lines in savePlan(), and each row gives its
        // values in this order.
        QTest::addColumn<QString>("name");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message"); // empty: saved
        // A valid list, so that rows using it fail only for the field they are about.
        const Items wash{{u"洗车"_s, u"5"_s}};
        QTest::newRow("no name") << u"  "_s << wash << u"100"_s << u""_s << u""_s
                                 << u"计次卡名称不能为空!"_s;
        QTest::newRow("name on two lines") << u"洗车\n卡"_s << wash << u"100"_s << u""_s << u""_s
                                           << u"计次卡名称不能包含换行符、制表符等控制字符!"_s;
        // Clashes with the plan vip洗车 that savePlan() adds first; the message quotes the name as
        // typed now.
        QTest::newRow("repeated name, other case")
            << u"VIP洗车"_s << wash << u"100"_s << u""_s << u""_s
            << u"计次卡名称重复,已经存在'VIP洗车',请重新输入!"_s;
        // A row with both name and uses blank counts as not filled in, which leaves no item at
        // all.
        QTest::newRow("no item") << u"洗车卡"_s << Items{{u" "_s, u""_s}} << u"100"_s << u""_s
                                 << u""_s << u"请至少输入一个项目及其次数!"_s;
        // The uses are filled in, so this row is not skipped as blank; the message counts rows
        // from 1.
        QTest::newRow("item without name")
            << u"洗车卡"_s << Items{{u"洗车"_s, u"5"_s}, {u""_s, u"3"_s}} << u"100"_s << u""_s
            << u""_s << u"第2行项目名称不能为空!"_s;
        // 0 and 10000 lie just outside the range of 1 to 9999.
        for (const QString& uses : {u""_s, u"0"_s, u"10000"_s, u"1.5"_s, u"-1"_s, u"五"_s})
            QTest::addRow("uses '%s'", qPrintable(uses))
                << u"洗车卡"_s << Items{{u"洗车"_s, uses}} << u"100"_s << u""_s << u""_s
                << u"项目【洗车】的次数必须是1至9999之间的整数!"_s;
        // Names are compared without outer spaces and case, so " wash" repeats "Wash"; the message
        // shows the trimmed later name.
        QTest::newRow("repeated item")
            << u"洗车卡"_s << Items{{u"Wash"_s, u"5"_s}, {u" wash"_s, u"2"_s}} << u"100"_s << u""_s
            << u""_s << u"项目【wash】重复!"_s;
        QTest::newRow("no price") << u"洗车卡"_s << wash << u""_s << u""_s << u""_s
                                  << u"价格必须是数字!"_s;
        // Exponent notation is refused, though many number parsers would read it as 1000.
        QTest::newRow("price not a number")
            << u"洗车卡"_s << wash << u"1e3"_s << u""_s << u""_s << u"价格必须是数字!"_s;
        QTest::newRow("negative price")
            << u"洗车卡"_s << wash << u"-0.01"_s << u""_s << u""_s << u"价格不能小于零!"_s;
        QTest::newRow("price too large")
            << u"洗车卡"_s << wash << u"10000000000000"_s << u""_s << u""_s << u"价格数值过大!"_s;
        // Empty days are not among the faults: the plan savePlan() adds first has none.
        for (const QString& days : {u"-1"_s, u"36501"_s, u"1.5"_s, u"三十"_s})
            QTest::addRow("days '%s'", qPrintable(days))
                << u"洗车卡"_s << wash << u"100"_s << days << u""_s
                << u"有效天数必须是0至36500之间的整数!"_s;
        QTest::newRow("no such category")
            << u"洗车卡"_s << wash << u"100"_s << u""_s << u"银卡"_s << u"卡类别【银卡】不存在!"_s;
        // Takes the highest uses and days and the lowest uses and price. The blank middle row is
        // dropped, so three typed rows are stored as two items.
        QTest::newRow("edges accepted")
            << u"洗车卡"_s << Items{{u"洗车"_s, u"9999"_s}, {u""_s, u""_s}, {u"打蜡"_s, u"1"_s}}
            << u"0"_s << u"36500"_s << u"金卡"_s << u""_s;
    }
    void savePlan() {
        QFETCH(QString, name);
        QFETCH(QList<PlanForm::Item>, items);
        QFETCH(QString, price);
        QFETCH(QString, days);
        QFETCH(QString, category);
        QFETCH(QString, message);
        CountCardFixture f;
        // Added before the snapshot, so the comparison covers only what the refused save might
        // write.
        f.addPlan(u"vip洗车"_s, {{u"洗车"_s, u"1"_s}}, u"10"_s);
        const QString before = f.snapshot();
        const store::Fetched<qint64> saved =
            f.service.savePlan(std::nullopt, f.form(name, items, price, days, category));
        if (!message.isEmpty()) {
            QVERIFY(!saved.ok());
            QCOMPARE(saved.message(), message);
            QCOMPARE(f.snapshot(), before);
            return;
        }
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        // The new plan is expected last in the list, after the fixture's plan and the one added
        // above.
        const wallet::Plan plan = f.service.plans()->last();
        QCOMPARE(plan.id, *saved);
        QCOMPARE(plan.items.size(), 2);
        QCOMPARE(plan.items[0].uses, 9999);
        QCOMPARE(plan.items[1].name, u"打蜡"_s);
        QCOMPARE(plan.validDays, 36500);
        QVERIFY(plan.price.isZero());
        QCOMPARE(plan.category, u"金卡"_s);
    }

    // A change replaces the plan's items, keeps cards sold as they were sold and refuses a
    // name another plan holds; a removed plan goes with its items unless it was sold, then it
    // is only disabled and no longer offered.
    void changeAndRemove() {
        CountCardFixture f;
        // Sold before the change, so the checks below can tell the card's own items and price from
        // the plan's.
        const qint64 card = f.sold(u"A001"_s, f.haircut);
        const qint64 other =
            f.addPlan(u"洗车卡"_s, {{u"洗车"_s, u"5"_s}}, u"100"_s, {}, {}, QDate(2024, 12, 31));

        // One item in place of two, and 500 yuan, which reads as 50000 hundredths.
        PlanForm changed = f.form(u"理发卡"_s, {{u"烫发"_s, u"1"_s}}, u"500"_s, u"60"_s);
        QVERIFY(f.service.savePlan(f.haircut, changed).ok());
        QCOMPARE(f.left(card), u"剪发 8, 洗头 2"_s);
        QCOMPARE(f.number(u"select sfje from jck where id=?"_s, {card}), 30000);
        const wallet::Plan plan = f.service.plans()->first();
        QCOMPARE(plan.items.size(), 1);
        QCOMPARE(plan.price.hundredths(), 50000);
        QCOMPARE(plan.endDate, std::optional<QDate>());
        QCOMPARE(f.service.plans()->last().endDate, std::optional<QDate>(QDate(2024, 12, 31)));
        // Only the name differs from the save that passed, so the clash with the other plan is the
        // sole reason for refusal.
        changed.name = u"洗车卡"_s;
        QCOMPARE(f.service.savePlan(f.haircut, changed).message(),
                 u"计次卡名称重复,已经存在'洗车卡',请重新输入!"_s);
        QCOMPARE(f.service.savePlan(999, f.form(u"新"_s, {{u"a"_s, u"1"_s}}, u"1"_s)).message(),
                 u"该计次卡项目不存在!"_s);

        // This plan was never sold, so its item rows must go too.
        const store::Result removed = f.service.removePlan(other);
        QVERIFY(removed.ok());
        QCOMPARE(removed.message(), u"删除成功!"_s);
        QCOMPARE(f.number(u"select count(*) from jcxmmx where xmid=?"_s, {other}), 0);

        // The card sold at the start makes this removal succeed as a disabling, with a different
        // message.
        const store::Result disabled = f.service.removePlan(f.haircut);
        QVERIFY(disabled.ok());
        QCOMPARE(disabled.message(), u"该计次卡项目已有售出，已改为停用!"_s);
        // The full list still holds the disabled plan; with true, only plans on offer are listed,
        // and none is left.
        QCOMPARE(f.service.plans()->size(), 1);
        QCOMPARE(f.service.plans(true)->size(), 0);
        QCOMPARE(f.sell(u"A001"_s, f.haircut).message(), u"该计次卡项目已停用，不能出售!"_s);
        QCOMPARE(f.service.removePlan(other).message(), u"该计次卡项目不存在!"_s);
    }
};

HYJF_TEST(CountCardPlanTest)
#include "CountCardPlanTest.moc"
