// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Money.h"
#include "store/Database.h"
#include "store/Text.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using store::Money;

namespace {

// Parses a literal for use as an operand or expected value. A literal that does not parse ends the
// whole run through qFatal, so a typing slip in a test never turns into a comparison with some
// default amount.
Money money(const QString& text) {
    const store::Fetched<Money> parsed = Money::parse(text);
    if (!parsed)
        qFatal("not a number: %s", qPrintable(text));
    return *parsed;
}

// Folds a missing result into "(none)", so a table can state a refused calculation in the same
// text column as a computed one.
QString textOf(const std::optional<Money>& value) {
    return value ? value->text() : u"(none)"_s;
}

} // namespace

// Checks exact decimal amounts from typed text through arithmetic to the database column and back.
// Qt Test runs each slot ending in _data first, then its partner once per row, while the other
// slots run once. Refusals come back as an empty optional or a failed parse, and the tests check
// for those as closely as for values. The storedValues rows also pass through a real database, so
// the column's own conversion is part of what they check.
class MoneyTest : public QObject {
    Q_OBJECT
private slots:
    // Typed text divided by a ratio (1 when only the parse matters): the points of a
    // purchase under either rounding rule, or the message for text that is no amount.
    void parseDivideAndShow_data() {
        // The values streamed into a row must follow the order of these columns, while the test
        // fetches them by name.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("halfUp");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("truncated");
        QTest::addColumn<QString>("message");
        // The empty message at the end marks the text as accepted, and the test branches on it.
        auto ok = [](const char* name, const QString& typed, const QString& ratio,
                     const QString& halfUp, const QString& fixed, const QString& truncated) {
            QTest::newRow(name) << typed << ratio << halfUp << fixed << truncated << QString();
        };
        // A row needs a value for every column, so the ratio and the three results are only
        // fillers here: the test returns before comparing them.
        auto refused = [](const char* name, const QString& typed, const QString& message) {
            QTest::newRow(name) << typed << u"1"_s << QString() << QString() << QString()
                                << message;
        };
        // 95 / 10 shows the three forms side by side: the plain text drops the trailing zero
        // (9.5), the fixed text keeps two decimals (9.50), and truncation to whole points gives 9.
        ok("95 / 10", u"95"_s, u"10"_s, u"9.5"_s, u"9.50"_s, u"9"_s);
        ok("10 / 3", u"10"_s, u"3"_s, u"3.33"_s, u"3.33"_s, u"3"_s);
        ok("2 / 3 rounds up", u"2"_s, u"3"_s, u"0.67"_s, u"0.67"_s, u"0"_s);
        // Truncation goes towards zero: -3.33 becomes -3, where rounding down would give -4.
        ok("-10 / 3", u"-10"_s, u"3"_s, u"-3.33"_s, u"-3.33"_s, u"-3"_s);
        ok("100 / 0.5", u"100"_s, u"0.5"_s, u"200"_s, u"200.00"_s, u"200"_s);
        // A third of a cent is less than half a cent, so the result is a real zero, not a missing
        // value.
        ok("0.01 / 3", u"0.01"_s, u"3"_s, u"0"_s, u"0.00"_s, u"0"_s);
        ok("half a cent up", u"0.005"_s, u"1"_s, u"0.01"_s, u"0.01"_s, u"0"_s);
        ok("half a cent away from zero", u"-0.005"_s, u"1"_s, u"-0.01"_s, u"-0.01"_s, u"0"_s);
        // Rounding looks at the value once. Rounding digit by digit from the right would carry
        // 0.1249999 up to 0.125 and then to 0.13.
        ok("third decimal decides", u"0.1249999"_s, u"1"_s, u"0.12"_s, u"0.12"_s, u"0"_s);
        ok("1e15 as digits", u"1000000000000000"_s, u"1"_s, u"1000000000000000"_s,
           u"1000000000000000.00"_s, u"1000000000000000"_s);
        ok("blanks around", u" 5 "_s, u"1"_s, u"5"_s, u"5.00"_s, u"5"_s);
        ok("leading point", u".25"_s, u"1"_s, u"0.25"_s, u"0.25"_s, u"0"_s);
        ok("trailing point", u"+7."_s, u"1"_s, u"7"_s, u"7.00"_s, u"7"_s);
        ok("negative", u"-3.5"_s, u"1"_s, u"-3.5"_s, u"-3.50"_s, u"-3"_s);
        // In hundredths this is 9223372036854775807, the largest signed 64-bit integer.
        ok("largest", u"92233720368547758.07"_s, u"1"_s, u"92233720368547758.07"_s,
           u"92233720368547758.07"_s, u"92233720368547758"_s);
        // The operands are both in range, but the quotient of about 1.8e17 is twice the largest
        // amount, so there is no result instead of a wrapped one.
        ok("quotient too large", u"92233720368547758"_s, u"0.5"_s, u"(none)"_s, u"(none)"_s,
           u"(none)"_s);
        ok("zero ratio", u"10"_s, u"0"_s, u"(none)"_s, u"(none)"_s, u"(none)"_s);
        refused("empty", u""_s, u"金额必须是数字!"_s);
        refused("blank", u"  "_s, u"金额必须是数字!"_s);
        refused("letters after", u"12abc"_s, u"金额必须是数字!"_s);
        // A general floating-point parser would accept this row and the next two; amounts take
        // only a sign, digits and one point.
        refused("exponent", u"1e3"_s, u"金额必须是数字!"_s);
        refused("huge exponent", u"1e309"_s, u"金额必须是数字!"_s);
        refused("infinity", u"inf"_s, u"金额必须是数字!"_s);
        refused("separator", u"1,000"_s, u"金额必须是数字!"_s);
        refused("two points", u"1.2.3"_s, u"金额必须是数字!"_s);
        refused("lone point", u"."_s, u"金额必须是数字!"_s);
        refused("two signs", u"+-1"_s, u"金额必须是数字!"_s);
        // Unicode classes these as decimal digits, so a check with QChar::isDigit would let them
        // through.
        refused("full-width digits", u"１２"_s, u"金额必须是数字!"_s);
        // One hundredth above the "largest" row. The text is a well-formed number, so the message
        // speaks of size, not of form.
        refused("beyond the range", u"92233720368547758.08"_s, u"金额数值过大!"_s);
        refused("many digits", u"-123456789012345678901234567890"_s, u"金额数值过大!"_s);
    }
    void parseDivideAndShow() {
        QFETCH(QString, typed);
        QFETCH(QString, ratio);
        QFETCH(QString, halfUp);
        QFETCH(QString, fixed);
        QFETCH(QString, truncated);
        QFETCH(QString, message);
        // The second argument is the name that opens the expected error messages.
        const store::Fetched<Money> amount = Money::parse(typed, u"金额"_s);
        if (!message.isEmpty()) {
            QVERIFY(!amount);
            QCOMPARE(amount.message(), message);
            return;
        }
        QVERIFY2(amount, qPrintable(amount.message()));
        const std::optional<Money> points =
            amount->dividedBy(money(ratio), Money::Rounding::HalfUpCents);
        QCOMPARE(textOf(points), halfUp);
        QCOMPARE(points ? points->fixedText() : u"(none)"_s, fixed);
        // Truncation is a second division of the same amount, not a cut of the rounded points: 2 /
        // 3 gives 0.67 above and 0 here.
        QCOMPARE(textOf(amount->dividedBy(money(ratio), Money::Rounding::TruncateWhole)),
                 truncated);
    }

    // Sums, differences, commissions and comparisons stay exact and refuse to wrap.
    void arithmetic() {
        // Ten additions of 0.1 in binary floating point end just below 1, so this loop would show
        // an amount kept as a double. The total starts from a default Money, which must be zero.
        Money total;
        for (int i = 0; i < 10; ++i)
            total = *total.plus(money(u"0.1"_s));
        QCOMPARE(total.fixedText(), u"1.00"_s);
        QCOMPARE(total, *Money::fromWhole(1));
        QVERIFY(money(u"0.1"_s) < money(u"0.11"_s));
        QCOMPARE(-money(u"2.5"_s), money(u"-2.5"_s));
        QCOMPARE(textOf(Money::sum({money(u"1.25"_s), money(u"-3"_s), money(u"0.75"_s)})), u"-1"_s);
        QCOMPARE(textOf(money(u"3"_s).minus(money(u"3.01"_s))), u"-0.01"_s);

        // Commission: points × rate ÷ 100, half up to cents.
        QCOMPARE(textOf(money(u"50"_s).percent(money(u"10"_s))), u"5"_s);
        QCOMPARE(textOf(money(u"3.33"_s).percent(money(u"15"_s))), u"0.5"_s); // 0.4995
        // The same 0.4995 cut at the cent instead of rounded.
        QCOMPARE(textOf(money(u"3.33"_s).percent(money(u"15"_s), Money::Rounding::TruncateCents)),
                 u"0.49"_s);
        // A half goes away from zero on both sides, so a refund of 2.5 rounds to the same size as
        // a purchase of 2.5.
        QCOMPARE(money(u"2.5"_s).rounded(Money::Rounding::HalfUpWhole).text(), u"3"_s);
        QCOMPARE(money(u"-2.5"_s).rounded(Money::Rounding::HalfUpWhole).text(), u"-3"_s);

        const Money largest = Money::fromHundredths(Money::kMaxHundredths);
        QVERIFY(!largest.plus(money(u"0.01"_s)));
        // The range is symmetric. One hundredth below -largest would still fit a 64-bit integer as
        // its minimum, but it is refused, and so negating an amount cannot overflow.
        QVERIFY(!(-largest).minus(money(u"0.01"_s)));
        // The final total would fit, but the first two terms already exceed the range, and the sum
        // is refused at that point.
        QVERIFY(!Money::sum({largest, largest, -largest}));
        QVERIFY(!largest.percent(money(u"200"_s)));
        // The argument itself fits a qint64; turning it into hundredths multiplies it by 100 and
        // would overflow.
        QVERIFY(!Money::fromWhole(std::numeric_limits<qint64>::max() / 10));
    }

    // Values come out of a number column through the one conversion to the nearest cent,
    // and what the program writes reads back unchanged.
    void storedValues_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("read");
        // The double sum is slightly above 0.3, and reading it must remove that excess.
        QTest::newRow("binary noise") << QVariant(0.1 + 0.2) << u"0.30"_s;
        // 0.125 is exact in binary, so this is a true tie, decided by the rounding rule and not by
        // representation error.
        QTest::newRow("exact half") << QVariant(0.125) << u"0.13"_s;
        QTest::newRow("negative half") << QVariant(-0.125) << u"-0.13"_s;
        QTest::newRow("below half") << QVariant(0.124999) << u"0.12"_s;
        QTest::newRow("large") << QVariant(1e15) << u"1000000000000000.00"_s;
        QTest::newRow("integer") << QVariant(qint64(7)) << u"7.00"_s;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity())
                                  << u"(none)"_s;
        // The double is finite, but 1e17 exceeds the largest amount of about 9.22e16.
        QTest::newRow("beyond the range") << QVariant(1e17) << u"(none)"_s;
        QTest::newRow("text") << QVariant(u"abc"_s) << u"(none)"_s;
    }
    void storedValues() {
        QFETCH(QVariant, stored);
        QFETCH(QString, read);
        // Only the text row is skipped. SQLite keeps text that does not look like a number even in
        // a numeric column, so a file database can hand such a value to fromStored.
        if (TempHome::onServer() && stored.typeId() == QMetaType::QString)
            QSKIP("the server's number column takes no text");
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"insert into klb(klb,jfbl) values('a',?)"_s, {stored}));
        // The query has no where clause, so it relies on the fresh home holding no other category
        // that could be read first.
        const QVariant back = db.scalar(u"select jfbl from klb"_s).value();
        const std::optional<Money> value = Money::fromStored(back);
        QCOMPARE(value ? value->fixedText() : u"(none)"_s, read);
        // A value that could not be read has no Money to write back.
        if (!value)
            return;

        // Written back through toStored, the value reads back as the same cents.
        QVERIFY(db.execute(u"update klb set jfbl=?"_s, {value->toStored()}));
        QCOMPARE(Money::fromStored(db.scalar(u"select jfbl from klb"_s).value()), value);
    }

    // Up to the largest storable value every hundredth survives the number column; list
    // cells show stored numbers through the same conversion.
    void storedEdges() {
        // An SQL null is no amount, and must not be taken for zero.
        QVERIFY(!Money::fromStored(QVariant()));
        const Money top = Money::fromHundredths(Money::kMaxStoredHundredths);
        // Neighbouring doubles lie furthest apart at the top of the range, so a lost hundredth
        // would show here first. The value one cent below the top checks that two adjacent amounts
        // stay distinct.
        for (const Money value : {top, -top, *top.minus(money(u"0.01"_s))}) {
            QVERIFY(value.fitsStored());
            QCOMPARE(Money::fromStored(QVariant(value.toStored())), value);
        }
        // The sum is still a valid Money, since the storage limit lies below the arithmetic limit.
        // Code that writes an amount therefore has to ask fitsStored as well.
        QVERIFY(!top.plus(money(u"0.01"_s))->fitsStored());

        QCOMPARE(store::cellText(QVariant(0.1 + 0.2), store::ColumnType::Number), u"0.3"_s);
        QCOMPARE(store::cellText(QVariant(2.0 / 3.0), store::ColumnType::Number), u"0.67"_s);
        QCOMPARE(store::cellText(QVariant(1e15), store::ColumnType::Number), u"1000000000000000"_s);
    }
};

HYJF_TEST(MoneyTest)
#include "MoneyTest.moc"
