// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ShopSettingsService.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// A form that save() accepts as it stands. The tests below either save it unchanged or spoil one
// field, so a refusal can be traced to that field alone. Copies is text here, as typed, while
// paperWidth is already a number.
counter::ShopSettingsForm form() {
    counter::ShopSettingsForm f;
    f.shopName = u"幸福超市"_s;
    f.scrollText = u"周末会员双倍积分"_s;
    f.backgroundPicture = u"/tmp/背景.jpg"_s;
    f.printerName = u"POS-80"_s;
    f.paperWidth = 76;
    f.footer = u"谢谢惠顾！\r\n欢迎再来"_s;
    f.copies = u"2"_s;
    f.printing = true;
    return f;
}

} // namespace

class ShopSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void savedRowReadsBack() {
        TempHome home;
        counter::ShopSettingsService service(home.db());
        const store::Result saved = service.save(form());
        QVERIFY(saved.ok());
        QCOMPARE(saved.message(), u"保存成功!"_s);
        const store::Fetched<counter::ShopSettingsRow> row = service.read();
        QVERIFY(row);
        QCOMPARE(row->shopName, u"幸福超市"_s);
        QCOMPARE(row->scrollText, u"周末会员双倍积分"_s);
        QCOMPARE(row->backgroundPicture, u"/tmp/背景.jpg"_s);
        QCOMPARE(row->printerName, u"POS-80"_s);
        QCOMPARE(row->paperWidth, 76);
        // The footer may span lines and its \r\n must come back unchanged, whereas a line break in
        // the shop name is refused.
        QCOMPARE(row->footer, u"谢谢惠顾！\r\n欢迎再来"_s);
        // The typed text "2" comes back as the number 2.
        QCOMPARE(row->copies, 2);
        QVERIFY(row->printing);
    }

    // Each row names the one field to spoil, the bad value as text, and the exact message
    // expected.
    void refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("name on two lines")
            << u"name"_s << u"幸福\n超市"_s << u"店铺名称不能包含换行符、制表符等控制字符!"_s;
        QTest::newRow("no copies") << u"copies"_s << u"0"_s << u"打印份数必须是1到99之间的整数!"_s;
        QTest::newRow("copies not whole")
            << u"copies"_s << u"1.5"_s << u"打印份数必须是1到99之间的整数!"_s;
        QTest::newRow("width not offered") << u"width"_s << u"80"_s << u"请选择小票纸宽度!"_s;
    }
    void refusals() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TempHome home;
        counter::ShopSettingsService service(home.db());
        counter::ShopSettingsForm f = form();
        // Any field name other than "name" or "copies" falls through to the paper width, so a row
        // for another field needs its own branch here.
        if (field == u"name"_s)
            f.shopName = value;
        else if (field == u"copies"_s)
            f.copies = value;
        else
            f.paperWidth = value.toInt();
        const store::Result saved = service.save(f);
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), message);
        // In the copies and width rows the form still carries a valid shop name, so a partial
        // write would show up here.
        QCOMPARE(service.read()->shopName, u""_s); // unchanged new-database row
    }

    void writeFailureIsReported() {
        TempHome home;
        // The trigger aborts the UPDATE, so a valid form fails at the write itself. Being TEMP, it
        // exists only on the connection that created it, which the service must therefore share.
        home.db().execute(
            u"CREATE TEMP TRIGGER f BEFORE UPDATE ON xpsz BEGIN SELECT RAISE(ABORT,'x'); END"_s);
        counter::ShopSettingsService service(home.db());
        const store::Result saved = service.save(form());
        QVERIFY(!saved.ok());
        QCOMPARE(saved.message(), u"保存失败!"_s);
    }

    // Values no window of ours writes still give a receipt that can print.
    void oddStoredValuesReadSafely() {
        TempHome home;
        // Written by SQL because save() refuses a width of 80 and copies outside 1 to 99. Reading
        // turns 80 into 58 and -3 into 1.
        home.db().execute(u"update xpsz set xpkd=80, fs=-3"_s);
        counter::ShopSettingsService service(home.db());
        const store::Fetched<counter::ShopSettingsRow> row = service.read();
        QCOMPARE(row->paperWidth, 58);
        QCOMPARE(row->copies, 1);
    }
};

HYJF_TEST(ShopSettingsTest)
#include "ShopSettingsTest.moc"
