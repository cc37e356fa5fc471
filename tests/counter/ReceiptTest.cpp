// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/Receipt.h"
#include "counter/ShopSettingsService.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Money;

namespace {

// Dereferences the parse result unchecked, so it is meant for valid literals only.
Money m(const QString& text) {
    return *Money::parse(text);
}

// Sample head shared by the purchase and redemption samples. Tests that need another document
// number overwrite it in their own copy.
counter::ReceiptHead head() {
    counter::ReceiptHead h;
    h.shopName = u"幸福超市（人民路店）"_s;
    // The footer has a CRLF break, and its second line is 23 double-width characters, 46 columns,
    // so it has to wrap on paper of 32 or 42 columns.
    h.footer = u"谢谢惠顾！\r\n欢迎再次光临本店，祝您购物愉快，生活美满幸福！"_s;
    h.operatorName = u"Admin"_s;
    // Month, day, hour, minute and second are single digits, so a missing leading zero would show
    // in the printed time.
    h.at = QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6));
    h.document = u"0000000042"_s;
    h.card = u"8800123456"_s;
    h.memberName = u"欧阳娜娜"_s;
    return h;
}

// The figures agree with each other: 12.50 + 268.00 + 1234567.89 = 1234848.39, and the history
// total 1234.50 plus the new points 123484.84 gives 124719.34. Change them together.
counter::GoodsReceipt purchase() {
    counter::GoodsReceipt r;
    r.head = head();
    r.historyTotal = m(u"1234.5"_s);
    r.visits = 17;
    // A short name, one too long for its column and a very large amount: together they strain the
    // layout from both sides.
    r.goods = {{u"牛奶"_s, m(u"12.5"_s)},
               {u"进口特级初榨橄榄油礼盒装（两瓶装）五升"_s, m(u"268"_s)},
               {u"Apple"_s, m(u"1234567.89"_s)}};
    r.amount = m(u"1234848.39"_s);
    r.points = m(u"123484.84"_s);
    r.total = m(u"124719.34"_s);
    return r;
}

// A redemption for goods, as cash stays unset. The cash case is made from a copy of this one.
counter::RedemptionReceipt gifts() {
    counter::RedemptionReceipt r;
    r.head = head();
    r.gifts = {{u"保温杯"_s, u"个"_s, m(u"2"_s)},
               {u"不锈钢厨房刀具七件套装"_s, u"套"_s, m(u"1"_s)}};
    r.points = m(u"450"_s);
    r.total = m(u"50"_s);
    return r;
}

// Measures with displayWidth, not size(), since a Chinese character takes two columns. A failed
// QVERIFY2 leaves only this helper: the test is marked as failed, but its caller runs on.
void verifyFits(const QStringList& lines, int columns) {
    for (const QString& line : lines)
        QVERIFY2(counter::displayWidth(line) <= columns, qPrintable(line));
}

// Returns the first match or -1. Order checks rely on the -1: with previous starting at -1, a
// missing label fails "at > previous" just as a misplaced one does.
int indexOfStart(const QStringList& lines, const QString& start) {
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(start))
            return i;
    return -1;
}

} // namespace

// Most tests compare plain lists of lines and need neither printer nor database. Those that print
// put a RecordingPrinter in place and look at the jobs it collected.
class ReceiptTest : public QObject {
    Q_OBJECT
private slots:
    void displayWidthCountsChineseTwice() {
        QCOMPARE(counter::displayWidth(u"abc"_s), 3);
        QCOMPARE(counter::displayWidth(u"牛奶12"_s), 6);
        QCOMPARE(counter::displayWidth(u"（：！"_s), 6);
        // This character is a surrogate pair, two QChars in the string. It must count once as a
        // wide character, giving 2 and not 4.
        QCOMPARE(counter::displayWidth(u"𠀀"_s), 2); // outside the basic plane
    }

    // 76 and 80 mm share 42 columns, so a layout made for one also serves the other.
    void columnsPerWidth() {
        QCOMPARE(counter::receiptColumns(58), 32);
        QCOMPARE(counter::receiptColumns(76), 42);
        QCOMPARE(counter::receiptColumns(80), 42);
        QCOMPARE(counter::receiptColumns(120), 66);
        QCOMPARE(counter::receiptColumns(241), 132);
    }

    // Every line fits its paper, Chinese names and long amounts included; amounts stand
    // right-aligned at the paper's edge.
    void receiptsFitTheirPaper_data() {
        QTest::addColumn<int>("width");
        // The rows come from paperWidths(), so a width added there is tested without a change
        // here.
        for (const int w : counter::paperWidths())
            QTest::addRow("%d mm", w) << w;
    }
    void receiptsFitTheirPaper() {
        QFETCH(int, width);
        const int columns = counter::receiptColumns(width);
        const QStringList bought = counter::purchaseReceipt(purchase(), columns);
        verifyFits(bought, columns);
        verifyFits(counter::returnReceipt(purchase(), columns), columns);
        const QStringList redeemed = counter::redemptionReceipt(gifts(), columns);
        verifyFits(redeemed, columns);

        const int subtotal = indexOfStart(bought, u"本次小计："_s);
        QVERIFY(subtotal > 0);
        QVERIFY(bought.at(subtotal).endsWith(u"1234848.39"_s));
        // Ending with the amount and filling the full width together prove right alignment: the
        // last digit stands in the last column.
        QCOMPARE(counter::displayWidth(bought.at(subtotal)), columns);
        // Goods lines start with the row number and two blanks. The amount gets two decimals, so
        // 12.5 is printed as 12.50.
        const int milk = indexOfStart(bought, u"1  牛奶"_s);
        QVERIFY(milk > 0);
        QVERIFY(bought.at(milk).endsWith(u"12.50"_s));
        QCOMPARE(counter::displayWidth(bought.at(milk)), columns);
    }

    // The order of the purchase receipt's parts, and the date and time printed.
    void purchaseReceiptOrder() {
        const QStringList lines = counter::purchaseReceipt(purchase(), 42);
        QCOMPARE(lines.at(0).trimmed(), u"幸福超市（人民路店）"_s);
        QCOMPARE(lines.at(1).trimmed(), u"增加积分"_s);
        QVERIFY(lines.contains(u"卡号：8800123456 姓名：欧阳娜娜"_s));
        const QStringList starts{u"历史总积分："_s, u"消费次数："_s, u"序 "_s,
                                 u"本次小计："_s,   u"增加积分："_s, u"现有积分："_s,
                                 u"经手人："_s,     u"时间："_s,     u"谢谢惠顾！"_s};
        // Each label must stand strictly below the one before it. Other lines may come between
        // them.
        int previous = -1;
        for (const QString& start : starts) {
            const int at = indexOfStart(lines, start);
            QVERIFY2(at > previous, qPrintable(start));
            previous = at;
        }
        QVERIFY(lines.at(indexOfStart(lines, u"时间："_s)).endsWith(u"2024-03-05 08:07:06"_s));
        QVERIFY(lines.at(indexOfStart(lines, u"消费次数："_s)).endsWith(u"17"_s));
        QVERIFY(lines.at(indexOfStart(lines, u"序 "_s)).contains(u"商品名称"_s));
        // The long name wraps onto a second line under its column.
        const int oil = indexOfStart(lines, u"2  进口"_s);
        // With its number the name needs 3 + 38 columns, and 268.00 needs 6 more: 47 in all on 42.
        // The amount stays on the first line, and the rest of the name is indented by the width of
        // "2  ".
        QVERIFY(lines.at(oil).endsWith(u"268.00"_s));
        QVERIFY(lines.at(oil + 1).startsWith(u"   "_s));
    }

    void redemptionReceipts() {
        const QStringList giftLines = counter::redemptionReceipt(gifts(), 32);
        QCOMPARE(giftLines.at(1).trimmed(), u"兑换积分"_s);
        // indexOf compares whole lines, so the heading must stand alone without padding. The
        // column titles and the first gift follow directly below it.
        const int list = giftLines.indexOf(u"兑换礼品情况如下："_s);
        QVERIFY(list > 0);
        QVERIFY(giftLines.at(list + 1).startsWith(u"序 "_s));
        QVERIFY(giftLines.at(list + 1).endsWith(u"数量"_s));
        // The unit is put in brackets after the name, and the quantity is printed as 2, without
        // the decimals that amounts of money get.
        QVERIFY(giftLines.at(list + 2).startsWith(u"1  保温杯(个)"_s));
        QVERIFY(giftLines.at(list + 2).endsWith(u"2"_s));
        QVERIFY(indexOfStart(giftLines, u"减少积分："_s) > list);

        // Turns the sample into a cash redemption: the flag is set, the gifts are emptied and an
        // amount takes their place.
        counter::RedemptionReceipt cash = gifts();
        cash.cash = true;
        cash.gifts.clear();
        cash.cashAmount = m(u"20"_s);
        const QStringList cashLines = counter::redemptionReceipt(cash, 32);
        QVERIFY(cashLines.at(indexOfStart(cashLines, u"兑换现金："_s)).endsWith(u"20.00"_s));
        // A cash receipt leaves out the whole gift table, heading and column titles included.
        QCOMPARE(cashLines.indexOf(u"兑换礼品情况如下："_s), -1);
        QCOMPARE(indexOfStart(cashLines, u"序 "_s), -1);
    }

    // The receipts of stored value and count cards, and the balance part of a purchase
    // paid by it, fit every paper and say what moved and what is left, in that order.
    void walletReceipts_data() {
        QTest::addColumn<int>("width");
        for (const int w : counter::paperWidths())
            QTest::addRow("%d mm", w) << w;
    }
    void walletReceipts() {
        QFETCH(int, width);
        const int columns = counter::receiptColumns(width);
        // "label … value" lines in this order, each value right-aligned.
        auto verifyLines = [columns](const QStringList& lines, const QString& title,
                                     const QList<std::pair<QString, QString>>& expected) {
            verifyFits(lines, columns);
            // In all these receipts the title is the second line, whatever the first one holds.
            QCOMPARE(lines.at(1).trimmed(), title);
            // Only the listed labels are checked, in rising order, so a receipt may have more
            // lines than a case names.
            int previous = -1;
            for (const auto& [label, value] : expected) {
                const int at = indexOfStart(lines, label);
                QVERIFY2(at > previous, qPrintable(label));
                QVERIFY2(lines.at(at).endsWith(value), qPrintable(lines.at(at)));
                previous = at;
            }
        };

        // The changes are what this posting moved, while principal and bonus are what is left
        // after it. The printed balance is their sum: 150 + 30 = 180.
        wallet::Posting recharge;
        recharge.kind = wallet::Kind::Recharge;
        recharge.document = u"0000000007"_s;
        recharge.at = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
        recharge.card = u"8800123456"_s;
        recharge.memberName = u"欧阳娜娜"_s;
        recharge.amount = m(u"100"_s);
        recharge.principalChange = m(u"100"_s);
        recharge.bonusChange = m(u"20"_s);
        recharge.principal = m(u"150"_s);
        recharge.bonus = m(u"30"_s);
        recharge.payment = u"微信"_s;
        const counter::Receipt rechargeReceipt = counter::storedValueReceipt(recharge, u"Admin"_s);
        verifyLines(counter::receiptLines(rechargeReceipt, columns), u"会员充值"_s,
                    {{u"充值金额："_s, u"100.00"_s},
                     {u"赠送金额："_s, u"20.00"_s},
                     {u"支付方式："_s, u"微信"_s},
                     {u"本金余额："_s, u"150.00"_s},
                     {u"赠送余额："_s, u"30.00"_s},
                     {u"储值余额："_s, u"180.00"_s},
                     {u"单号："_s, u"0000000007"_s},
                     {u"时间："_s, u"2024-03-05 09:00:00"_s}});
        QCOMPARE(counter::receiptTitle(rechargeReceipt), u"会员充值 0000000007"_s);

        // Carries on from the recharge: 150 - 100 leaves 50 and 30 - 10 leaves 20, together 70.
        // Fields not set again, such as document and card, keep the recharge's values.
        wallet::Posting payment = recharge;
        payment.kind = wallet::Kind::Payment;
        payment.amount = m(u"110"_s);
        // Payments are stored as negative changes, but the receipt prints 100.00 and 10.00, as its
        // labels already say that money was spent.
        payment.principalChange = m(u"-100"_s);
        payment.bonusChange = m(u"-10"_s);
        payment.principal = m(u"50"_s);
        payment.bonus = m(u"20"_s);
        verifyLines(
            counter::receiptLines(counter::storedValueReceipt(payment, u"Admin"_s), columns),
            u"储值消费"_s,
            {{u"消费金额："_s, u"110.00"_s},
             {u"本金支付："_s, u"100.00"_s},
             {u"赠送支付："_s, u"10.00"_s},
             {u"储值余额："_s, u"70.00"_s}});

        wallet::CountPosting use;
        use.kind = wallet::CountKind::Use;
        use.document = u"0000000008"_s;
        use.card = u"8800123456"_s;
        use.plan = u"洗车卡（十次）"_s;
        use.item = u"精洗"_s;
        // The sign is dropped in print here too: -1 becomes 1次.
        use.usesChange = -1;
        use.usesLeft = 2;
        const counter::Receipt useReceipt = counter::countCardReceipt(use, u"Admin"_s);
        verifyLines(counter::receiptLines(useReceipt, columns), u"计次卡消费"_s,
                    {{u"计次卡："_s, u"洗车卡（十次）"_s},
                     {u"项目："_s, u"精洗"_s},
                     {u"本次使用："_s, u"1次"_s},
                     {u"剩余次数："_s, u"2次"_s}});
        QCOMPARE(counter::receiptTitle(useReceipt), u"计次卡消费 0000000008"_s);

        counter::GoodsReceipt paid = purchase();
        // In order: paid from the balance, of that principal, of that bonus, and the balance left.
        // purchase() leaves this part unset, so the earlier layout tests cover receipts without
        // it.
        paid.balance = counter::ReceiptBalance{m(u"110"_s), m(u"100"_s), m(u"10"_s), m(u"70"_s)};
        verifyLines(counter::purchaseReceipt(paid, columns), u"增加积分"_s,
                    {{u"本次小计："_s, u"1234848.39"_s},
                     {u"储值支付："_s, u"110.00"_s},
                     {u"  其中本金："_s, u"100.00"_s},
                     {u"  其中赠送："_s, u"10.00"_s},
                     {u"增加积分："_s, u"123484.84"_s},
                     {u"现有积分："_s, u"124719.34"_s},
                     {u"储值余额："_s, u"70.00"_s}});
        // The return prints the same positive figures under its own labels, with 110.00 as the
        // amount put back on the balance.
        verifyLines(counter::returnReceipt(paid, columns), u"退货减积分"_s,
                    {{u"本次退货："_s, u"1234848.39"_s}, {u"退回储值："_s, u"110.00"_s}});
    }

    // fs copies of every receipt go to the chosen printer, laid out for its paper.
    void printingUsesSettings_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("printing");
        QTest::addColumn<int>("pages");
        QTest::newRow("twice") << 2 << true << 2;
        QTest::newRow("once") << 1 << true << 1;
        // The switch outweighs the number of copies: 2 copies with printing off give no page.
        QTest::newRow("printing off") << 2 << false << 0;
    }
    void printingUsesSettings() {
        QFETCH(int, copies);
        QFETCH(bool, printing);
        QFETCH(int, pages);
        // The printer is not passed to printReceipt. It is found by the name in the settings, so
        // that name must be in this list.
        RecordingPrinter printer({u"POS-80"_s});
        counter::ShopSettingsRow settings;
        settings.printerName = u"POS-80"_s;
        settings.paperWidth = 76;
        settings.copies = copies;
        settings.printing = printing;
        const QStringList lines = counter::purchaseReceipt(purchase(), 42);
        // Also expected with printing off: a receipt that was not wanted counts as success, not as
        // a failure to report.
        QVERIFY(counter::printReceipt(settings, lines, u"增加积分 0000000042"_s).ok());
        QCOMPARE(printer.pages().size(), pages);
        for (const QStringList& page : printer.pages())
            QCOMPARE(page, lines);
        // With printing off there is no job, and first() must not be called on an empty list.
        if (pages > 0) {
            // The settings hold only the paper width. The columns are worked out from it, 76 mm
            // giving 42.
            QCOMPARE(printer.jobs.first().columns, 42);
            QCOMPARE(printer.jobs.first().paperWidthMm, 76);
        }
    }

    // A printer that is gone or refuses the job is reported, not taken for printed.
    void printingFailureIsReported() {
        RecordingPrinter printer({u"POS-58"_s});
        counter::ShopSettingsRow settings;
        // Needed for both failures below: with printing off, the result would be ok before any
        // printer was tried.
        settings.printing = true;
        settings.printerName = u"已删除的打印机"_s;
        const store::Result result = counter::printReceipt(settings, {u"x"_s}, {});
        QVERIFY(!result.ok());
        QCOMPARE(result.message(), u"小票打印失败! 请检查小票打印机设置。"_s);
        // Now the name is a known one, so only the refusal can make the second attempt fail.
        settings.printerName = u"POS-58"_s;
        printer.refuse = true;
        QVERIFY(!counter::printReceipt(settings, {u"x"_s}, {}).ok());
    }

    // Receipts after a save take the settings row as it is now: a shop name saved a moment
    // ago heads the next receipt. Each job is named by its kind and document number, so a
    // printer that files jobs by name (a PDF printer) keeps every receipt.
    void savedSettingsApplyToNextReceipt() {
        TempHome home;
        RecordingPrinter printer({u"POS-58"_s});
        counter::ShopSettingsService service(home.db());
        counter::ShopSettingsForm form;
        form.shopName = u"新名字小店"_s;
        form.printerName = u"POS-58"_s;
        form.paperWidth = 58;
        form.footer = u"多谢"_s;
        form.copies = u"1"_s;
        form.printing = true;
        QVERIFY(service.save(form).ok());

        // A Receipt has room for both goods and redemption. The kind tells which one is used, and
        // the other stays empty.
        counter::Receipt bought{counter::ReceiptKind::Purchase, purchase(), {}};
        counter::Receipt returned{counter::ReceiptKind::Return, purchase(), {}};
        // Both samples come with document 42, so the copies get numbers of their own to make the
        // three job titles distinct.
        returned.goods.head.document = u"0000000043"_s;
        counter::Receipt redeemed{counter::ReceiptKind::Redemption, {}, gifts()};
        redeemed.redemption.head.document = u"0000000044"_s;
        for (const counter::Receipt& receipt : {bought, returned, redeemed})
            QVERIFY(counter::printSavedReceipt(home.db(), receipt).ok());
        QCOMPARE(printer.jobs.size(), 3);
        QStringList titles;
        for (const platform::PrintJob& job : printer.jobs) {
            // The samples carry the shop name 幸福超市（人民路店） and a footer of their own. Finding the
            // saved ones here shows that the settings row replaces both when printing.
            QCOMPARE(job.lines.first().trimmed(), u"新名字小店"_s);
            QCOMPARE(job.lines.last(), u"多谢"_s);
            QCOMPARE(job.columns, 32);
            titles << job.title;
        }
        QCOMPARE(titles, QStringList({u"增加积分 0000000042"_s, u"退货减积分 0000000043"_s,
                                      u"兑换积分 0000000044"_s}));
        QCOMPARE(printer.jobs.at(1).lines.value(1).trimmed(), u"退货减积分"_s);

        // The switch is read again for each receipt: after this save, printing still reports ok
        // but adds no fourth job.
        form.printing = false;
        QVERIFY(service.save(form).ok());
        QVERIFY(counter::printSavedReceipt(home.db(), bought).ok());
        QCOMPARE(printer.jobs.size(), 3);
    }

    // The test receipt: the same four lines whatever the width; none without a printer.
    void testReceipt() {
        RecordingPrinter printer({u"POS-58"_s});
        // An empty printer name is turned down before any job is made, with a message of its own
        // instead of the general printing failure.
        const store::Result none = counter::printTestReceipt(QString(), 58);
        QVERIFY(!none.ok());
        QCOMPARE(none.message(), u"没有选择POS打印机 !"_s);
        QVERIFY(printer.jobs.isEmpty());

        const QStringList expected{u"欢迎光临"_s, u"会员积分管理系统"_s,
                                   u"恭喜您，58毫米宽度打印是正常的！"_s, u"谢谢惠顾"_s};
        // The text says 58毫米 even on 241 mm paper, as the lines do not depend on the width.
        QVERIFY(counter::printTestReceipt(u"POS-58"_s, 241).ok());
        QVERIFY(counter::printTestReceipt(u"POS-58"_s, 58).ok());
        QCOMPARE(printer.pages(), (QList<QStringList>{expected, expected}));
        QCOMPARE(printer.jobs.first().title, u"小票打印测试"_s);
        // The longest line has 15 wide characters and two digits, 15 * 2 + 2 = 32 columns, which
        // is exactly what 58 mm paper holds. One more character would break it.
        verifyFits(expected, counter::receiptColumns(58));
    }
};

HYJF_TEST(ReceiptTest)
#include "ReceiptTest.moc"
