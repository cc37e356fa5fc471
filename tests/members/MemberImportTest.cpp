// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberImport.h"
#include "platform/Spreadsheet.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// A worksheet held in memory: rows of cell texts, row 0 being the titles.
class RowsSheet final : public platform::Sheet {
public:
    // Taken by value and moved in, so the sheet owns its rows and a temporary list can be passed
    // straight to the constructor.
    explicit RowsSheet(QList<QStringList> rows) : rows_(std::move(rows)) {}
    int rowCount() const override { return int(rows_.size()); }
    // Rows may differ in length, so the width is that of the longest row. A sheet without rows has
    // width 0.
    int columnCount() const override {
        qsizetype n = 0;
        for (const QStringList& r : rows_)
            n = std::max(n, r.size());
        return int(n);
    }
    // QList::value() returns a default-constructed element when the index is out of range, so a
    // cell beyond a short row, or a row beyond the last, reads as empty text instead of failing an
    // assertion. With rows {a, b} and {c}, text(1, 1) is empty.
    QString text(int row, int column) const override { return rows_.value(row).value(column); }

private:
    QList<QStringList> rows_;
};

// Data rows with the card number in column A and the name in column B.
RowsSheet cardsAndNames(const QList<QStringList>& data) {
    // The title row goes in first, which puts the first data row at index 1, or row 2 as a
    // spreadsheet counts. The failed rows the tests expect rest on this.
    QList<QStringList> rows{{u"会员卡号"_s, u"会员姓名"_s}};
    rows << data;
    return RowsSheet(rows);
}

// The mapping that takes the card from column A and the name from column B.
QList<int> cardAndName(const QList<members::ImportField>& fields) {
    // The mapping is positional: entry i is the zero-based sheet column for fields[i], and -1
    // means the field has no column. It must have one entry for each field, in the same order, so
    // it is built by walking the field list.
    QList<int> mapping;
    for (const members::ImportField& f : fields)
        mapping << (f.column == u"hykh"_s ? 0 : f.column == u"hyxm"_s ? 1 : -1);
    return mapping;
}

// Ordering by id gives the cards in the order they were inserted, which lets a test tell a member
// that was there before from the rows an import added after it.
QStringList cards(store::Database& db) {
    QStringList out;
    db.forEach(u"select hykh from hy order by id"_s, {},
               [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

// This one string serves as the column list of inserts, as the column list of reads and as the
// expected field order. Moving a name here also means moving the matching values in the insert
// statements and in the expected row below. It has no blanks after the commas because it is
// compared with a plain join.
const QString kAllColumns =
    u"hykh,klb,hyxm,xb,sfzh,srlx,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz,bz,tjrkh,tjrxm,tcbl"_s;

// Sorted by card and without the id, so members that were deleted and imported again compare equal
// although their ids may differ. A failed query reads as no rows.
store::Rows memberRows(store::Database& db) {
    return db.query(u"select "_s + kAllColumns + u" from hy order by hykh"_s)
        .value_or(store::Rows{});
}

} // namespace

// The import tests share one shape: a fresh TempHome database, fields() for the targets, a mapping
// from those fields to sheet columns, then run(). They check both the reported outcome and what
// table hy holds afterwards, since a stopped import has to agree on the two. Row numbers in
// outcomes count as a spreadsheet does, with the titles as row 1.
class MemberImportTest : public QObject {
    Q_OBJECT
private slots:
    // The target fields are the seventeen member list settings in their fixed order.
    void fieldsFollowListSettings() {
        TempHome home;
        const auto fields = members::MemberImport(home.db()).fields();
        QVERIFY(fields.ok());
        QStringList columns;
        for (const members::ImportField& f : *fields)
            columns << f.column;
        // Comparing the joined text checks names, order and count in one step.
        QCOMPARE(columns.join(u','), kAllColumns);
        QCOMPARE(fields->first().title, u"会员卡号"_s);
        QCOMPARE(fields->last().title, u"积分提成比例"_s);
    }

    // An export of the all-members list with its seventeen columns imports back, with the
    // identity mapping, into the same members.
    void exportImportsBackUnchanged() {
        TempHome home;
        auto& db = home.db();
        // The values are ones a spreadsheet easily spoils. Card 001 must keep its zeros, the
        // 18-digit identity number is beyond the 15 digits a numeric cell keeps, and the remark
        // starting with an equals sign must come back as text and not as a formula.
        QVERIFY(db.execute(u"insert into hy("_s + kAllColumns +
                           u") values('001','普通卡','张三','男','110101199003051234','公历',"
                           "'1990-03-05',120.5,'北京','010-1234','13800000001','2024-03-05',0,"
                           "'=备注','','',0)"_s));
        QVERIFY(db.execute(u"insert into hy("_s + kAllColumns +
                           u") values('A2','金卡','李四','女','','农历','1985-12-01',3000,'',"
                           "'','','2023-11-20',1,'','001','张三',5.25)"_s));
        // This member leaves most columns to the table's defaults, so the round trip also requires
        // that what the import stores for blank cells equals those defaults.
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm,srlx) values('X3','王五','无')"_s));
        const store::Rows before = memberRows(db);

        store::ListModel model(db);
        QVERIFY(model.load(store::ListQuery::all(u"hy"_s)).ok());
        QCOMPARE(model.columnCount(), 17);
        platform::SheetTable table;
        for (int c = 0; c < model.columnCount(); ++c)
            table.titles << model.headerData(c, Qt::Horizontal).toString();
        table.rows = model.rowCount();
        // The callback holds the model by reference, so the model must stay alive until the sheet
        // is written. data() without a role returns the display text, which means the import has
        // to turn shown texts back into stored values.
        table.cell = [&model](qint64 r, int c) {
            return model.data(model.index(int(r), c)).toString();
        };
        const QString path = home.path(u"会员档案.xlsx"_s);
        QCOMPARE(platform::writeSheet(path, table), QString());
        // The table must be emptied first, because a card already held by a member is refused.
        QVERIFY(db.execute(u"delete from hy"_s));

        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path);
        QVERIFY(sheet);
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        // Field i is taken from column i. This works only because the exported list and the import
        // fields have the same order.
        QList<int> identity;
        for (int i = 0; i < fields->size(); ++i)
            identity << i;
        // Records the first argument of each progress call. Three data rows below the title row
        // are reported as rows 2, 3 and 4.
        QList<int> seenRows;
        const members::ImportOutcome outcome =
            import.run(*sheet, *fields, identity, [&seenRows](int row, int) { seenRows << row; });
        QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
        QCOMPARE(outcome.imported, 3);
        QCOMPARE(seenRows, (QList<int>{2, 3, 4}));
        QCOMPARE(memberRows(db), before);
    }

    // A field without a column is stored empty: text '', numbers 0, no date, flag 否.
    void blankChoiceGivesEmptyValues() {
        TempHome home;
        auto& db = home.db();
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        // Only card and name have a column here; the other fifteen fields are mapped to -1.
        const RowsSheet sheet = cardsAndNames({{u"001"_s, u"张三"_s}});
        QVERIFY(import.run(sheet, *fields, cardAndName(*fields)).ok());
        const store::Rows rows = memberRows(db);
        // The size is checked first because a failed QCOMPARE returns from the test, so first() is
        // not called on an empty list.
        QCOMPARE(rows.size(), 1);
        // The values follow kAllColumns. The two invalid QVariants are sr and qyrq, which must be
        // NULL and not empty text, while srlx becomes 无 because there is no birthday.
        const store::Row expected{u"001"_s,   u""_s, u"张三"_s, u""_s, u""_s, u"无"_s,
                                  QVariant(), 0.0,   u""_s,     u""_s, u""_s, QVariant(),
                                  0,          u""_s, u""_s,     u""_s, 0.0};
        QCOMPARE(rows.first(), expected);
    }

    // The first row that cannot be stored stops the import with its spreadsheet row number;
    // the rows before it stay, across the commits of a long import too.
    void badRowStopsAndKeepsEarlierRows_data() {
        QTest::addColumn<int>("dataRows");
        QTest::addColumn<int>("badRow"); // spreadsheet row
        // Spreadsheet row 11 is the tenth data row, so nine rows precede it.
        QTest::newRow("tenth data row") << 12 << 11;
        // Row 2503 has 2501 good rows before it, cards C0 to C2500, and further rows after it that
        // must not be stored.
        QTest::newRow("after a commit") << 2600 << 2503;
    }
    void badRowStopsAndKeepsEarlierRows() {
        QFETCH(int, dataRows);
        QFETCH(int, badRow);
        TempHome home;
        auto& db = home.db();
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        QList<QStringList> rows{{u"会员卡号"_s, u"现有积分"_s}};
        // Index i lies on spreadsheet row i + 2, because rows count from 1 and the titles take the
        // first. For bad row 11 that is i = 9, card C9, whose points are a word instead of digits.
        for (int i = 0; i < dataRows; ++i)
            rows << QStringList{u"C%1"_s.arg(i), i + 2 == badRow ? u"十"_s : u"10"_s};
        QList<int> mapping;
        for (const members::ImportField& f : *fields)
            mapping << (f.column == u"hykh"_s ? 0 : f.column == u"jf"_s ? 1 : -1);
        const members::ImportOutcome outcome = import.run(RowsSheet(rows), *fields, mapping);
        QCOMPARE(outcome.failedRow, badRow);
        // The title row and the bad row itself are not imported, hence the subtraction of 2:
        // stopping at row 11 leaves 9 members, and the table count must say the same.
        QCOMPARE(outcome.imported, badRow - 2);
        QCOMPARE(db.scalar(u"select count(*) from hy"_s)->toInt(), badRow - 2);
        // The 11 in the message is fixed text and not the row. The case with row 2503 shows this,
        // as only the number at the end changes.
        QCOMPARE(members::MemberImport::rowFailedMessage(outcome.failedRow),
                 u"数据导入出错，错误代码：11\r\n\r\n请检查Excel表格行："_s +
                     QString::number(badRow));
    }

    // A row the database refuses stops the import at that row, though its batch goes in as
    // one statement: the rows before it are kept with their opening points, none after it. A
    // failure that takes the whole transaction with it keeps nothing of the batch and says so.
    void refusedRowStopsTheBatchThere_data() {
        // raise is the action given to SQLite's RAISE(). ABORT undoes the current statement and
        // leaves the transaction open, so the rows before the refused one can still be kept.
        // ROLLBACK ends the whole transaction.
        QTest::addColumn<QString>("raise");
        QTest::addColumn<int>("failedRow");
        QTest::addColumn<QStringList>("kept");
        // On the server a refused statement takes its transaction with it.
        if (TempHome::onServer())
            QTest::newRow("statement refused") << u"ABORT"_s << 2 << QStringList{};
        else
            QTest::newRow("statement refused") << u"ABORT"_s << 3 << QStringList{u"C1"_s};
        // C1 was in the same transaction as C2 and is lost with it, so the import reports row 2,
        // the first row that was not kept, although the trigger fires for the card on row 3.
        QTest::newRow("transaction lost") << u"ROLLBACK"_s << 2 << QStringList{};
    }
    void refusedRowStopsTheBatchThere() {
        QFETCH(QString, raise);
        QFETCH(int, failedRow);
        QFETCH(QStringList, kept);
        TempHome home;
        auto& db = home.db();
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        // The trigger lets the database itself refuse C2, a row whose cells are all acceptable.
        // Being TEMP, it exists only on this connection, so the import must run on the same db.
        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE INSERT ON hy WHEN new.hykh='C2' "
                           "BEGIN SELECT RAISE(%1,'x'); END"_s.arg(raise)));
        // C1 precedes the refused row and carries points that must survive with it. C3 follows the
        // refused row and must never appear.
        const QList<QStringList> rows{{u"会员卡号"_s, u"现有积分"_s},
                                      {u"C1"_s, u"10"_s},
                                      {u"C2"_s, u"20"_s},
                                      {u"C3"_s, u"0"_s}};
        QList<int> mapping;
        for (const members::ImportField& f : *fields)
            mapping << (f.column == u"hykh"_s ? 0 : f.column == u"jf"_s ? 1 : -1);
        const members::ImportOutcome outcome = import.run(RowsSheet(rows), *fields, mapping);
        QCOMPARE(outcome.failedRow, failedRow);
        QCOMPARE(outcome.imported, kept.size());
        QCOMPARE(cards(db), kept);
        // sum() over no rows is NULL, so coalesce turns it into 0 for the cases that keep nothing.
        // Otherwise the 10 points of C1 are the whole sum.
        QCOMPARE(db.scalar(u"select coalesce(sum(jf),0) from hy"_s)->toDouble(),
                 kept.isEmpty() ? 0.0 : 10.0);
        // The import may leave no transaction open on any of these paths, including the one where
        // the database has already ended it.
        QVERIFY(!db.inTransaction());
    }

    // Card numbers: empty, held by a member (ASCII case ignored), repeated within the sheet,
    // or replaced (dead) stop the import at their row.
    void refusedCards_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << u""_s << u"会员卡号不能为空!"_s;
        // The member holds A100 and the sheet says a100. The message quotes the card as the sheet
        // has it.
        QTest::newRow("held") << u"a100"_s << u"会员卡号重复,已经存在'a100',请重新输入!"_s;
        QTest::newRow("earlier row") << u"N1"_s << u"会员卡号重复,已经存在'N1',请重新输入!"_s;
        QTest::newRow("dead") << u"OLD9"_s << u"会员卡号【OLD9】已经挂失补卡作废，不能再使用!"_s;
        QTest::newRow("two lines") << u"N\n2"_s << u"会员卡号不能包含换行符、制表符等控制字符!"_s;
    }
    void refusedCards() {
        QFETCH(QString, card);
        QFETCH(QString, reason);
        TempHome home;
        auto& db = home.db();
        QVERIFY(db.execute(u"insert into hy(hykh,hyxm) values('A100','老会员')"_s));
        // Column jkh holds the card that was replaced. OLD9 belongs to no row in hy, so the
        // refusal has to come from this table.
        QVERIFY(db.execute(u"insert into zsgs(jkh,xkh,hyxm) values('OLD9','NEW9','换卡')"_s));
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        // The card under test lies between two good rows, on spreadsheet row 3. N1 shows that
        // earlier rows stay and N3 that later ones are not reached.
        const RowsSheet sheet =
            cardsAndNames({{u"N1"_s, u"甲"_s}, {card, u"乙"_s}, {u"N3"_s, u"丙"_s}});
        const members::ImportOutcome outcome = import.run(sheet, *fields, cardAndName(*fields));
        QCOMPARE(outcome.failedRow, 3);
        QCOMPARE(outcome.reason, reason);
        QCOMPARE(cards(db), (QStringList{u"A100"_s, u"N1"_s}));
    }

    // Cell texts of the date, number, flag and birthday-kind fields: what is stored, or the row
    // is refused (an empty expectation).
    void values_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored");
        // An invalid QVariant marks a refused cell. values() tests for it with isValid(), so no
        // accepted case may expect one.
        const QVariant refused;
        // Plain numbers in date fields are Excel day serials, where 1 is 1900-01-01. 32937 is
        // 1990-03-05, and in 45356.75 the fraction is the time 18:00, which is dropped.
        QTest::newRow("date serial") << u"sr"_s << u"32937"_s << QVariant(u"1990-03-05"_s);
        QTest::newRow("serial with time")
            << u"qyrq"_s << u"45356.75"_s << QVariant(u"2024-03-05"_s);
        QTest::newRow("early serial") << u"sr"_s << u"59"_s << QVariant(u"1900-02-28"_s);
        // Excel counts a 29 February 1900 that never existed as serial 60. Serial 59 is therefore
        // the last one before the gap, 60 names no real day and is refused, and later serials are
        // one higher than a true day count.
        QTest::newRow("no 1900-02-29") << u"sr"_s << u"60"_s << refused;
        QTest::newRow("iso date") << u"sr"_s << u"2024-03-05"_s << QVariant(u"2024-03-05"_s);
        QTest::newRow("short date") << u"sr"_s << u"2024/3/5"_s << QVariant(u"2024-03-05"_s);
        QTest::newRow("date and time")
            << u"qyrq"_s << u"2024-03-05 10:20:00"_s << QVariant(u"2024-03-05"_s);
        QTest::newRow("no such day") << u"sr"_s << u"2024-02-30"_s << refused;
        QTest::newRow("words") << u"qyrq"_s << u"明天"_s << refused;
        // Blanks around the number are ignored and the value is rounded to two decimals, 12.345 to
        // 12.35.
        QTest::newRow("points") << u"jf"_s << u" 12.345 "_s << QVariant(12.35);
        QTest::newRow("negative points") << u"jf"_s << u"-3"_s << QVariant(-3.0);
        // A general conversion to double would accept the exponent form, but the import refuses
        // it.
        QTest::newRow("points not a number") << u"jf"_s << u"1e5"_s << refused;
        QTest::newRow("points too large") << u"jf"_s << u"99999999999999"_s << refused;
        // The sign rule depends on the field: points may be negative, as the -3 case shows, but
        // the commission may not.
        QTest::newRow("negative commission") << u"tcbl"_s << u"-1"_s << refused;
        QTest::newRow("是") << u"ktgsbz"_s << u"是"_s << QVariant(1);
        QTest::newRow("否") << u"ktgsbz"_s << u"否"_s << QVariant(0);
        QTest::newRow("TRUE") << u"ktgsbz"_s << u"TRUE"_s << QVariant(1);
        QTest::newRow("false") << u"ktgsbz"_s << u"false"_s << QVariant(0);
        QTest::newRow("1") << u"ktgsbz"_s << u"1"_s << QVariant(1);
        QTest::newRow("0") << u"ktgsbz"_s << u"0"_s << QVariant(0);
        QTest::newRow("flag maybe") << u"ktgsbz"_s << u"也许"_s << refused;
        QTest::newRow("kind lunar") << u"srlx"_s << u"农历"_s << QVariant(u"农历"_s);
        QTest::newRow("kind unknown") << u"srlx"_s << u"阳历"_s << refused;
        QTest::newRow("text trimmed") << u"dz"_s << u"  北京 "_s << QVariant(u"北京"_s);
    }
    void values() {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        TempHome home;
        auto& db = home.db();
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        QList<int> mapping;
        // The card comes from column A and the field under test from column B, so the cases must
        // not name hykh itself.
        for (const members::ImportField& f : *fields)
            mapping << (f.column == u"hykh"_s ? 0 : f.column == column ? 1 : -1);
        const members::ImportOutcome outcome =
            import.run(RowsSheet({{u"卡"_s, u"值"_s}, {u"001"_s, text}}), *fields, mapping);
        if (!stored.isValid()) {
            QCOMPARE(outcome.failedRow, 2);
            QCOMPARE(db.scalar(u"select count(*) from hy"_s)->toInt(), 0);
            return;
        }
        QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
        // A column name cannot be bound as a parameter, so it is joined into the statement. It
        // comes from the fixed cases above.
        const QVariant value = db.scalar(u"select "_s + column + u" from hy"_s).value();
        // Numbers are compared as doubles, for which QCOMPARE allows a tiny rounding difference.
        // The rest are compared as text, so a flag matches whichever integer type the database
        // returns.
        if (stored.typeId() == QMetaType::Double)
            QCOMPARE(value.toDouble(), stored.toDouble());
        else
            QCOMPARE(value.toString(), stored.toString());
    }

    // A birthday without a kind is a Gregorian one; without a birthday the kind is 无.
    void birthdayKindFollowsBirthday() {
        TempHome home;
        auto& db = home.db();
        members::MemberImport import(db);
        const auto fields = import.fields();
        QVERIFY(fields.ok());
        // The kind field srlx has no column here, so its value can come only from whether the
        // birthday cell is filled.
        QList<int> mapping;
        for (const members::ImportField& f : *fields)
            mapping << (f.column == u"hykh"_s ? 0 : f.column == u"sr"_s ? 1 : -1);
        const RowsSheet sheet({{u"卡"_s, u"生日"_s}, {u"1"_s, u"1990-03-05"_s}, {u"2"_s, u""_s}});
        QVERIFY(import.run(sheet, *fields, mapping).ok());
        QCOMPARE(db.query(u"select srlx from hy order by hykh"_s).value_or(store::Rows{}),
                 (store::Rows{{u"公历"_s}, {u"无"_s}}));
    }
};

// Q_OBJECT is used in a source file and not in a header, so the moc output has to be included at
// the end, after the class it describes.
HYJF_TEST(MemberImportTest)
#include "MemberImportTest.moc"
