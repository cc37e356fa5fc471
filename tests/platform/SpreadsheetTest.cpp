// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Spreadsheet.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString writeTable(const QString& path, const QList<QStringList>& rows, const QStringList& titles) {
    platform::SheetTable table;
    table.titles = titles;
    table.rows = rows.size();
    table.cell = [&rows](qint64 r, int c) { return rows.at(r).value(c); };
    return platform::writeSheet(path, table);
}

// A workbook of the given parts (name → content), stored without compression.
bool writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& parts) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (const auto& [name, content] : parts) {
        ok = ok && zipOpenNewFileInZip64(zip, name.toUtf8().constData(), nullptr, nullptr, 0,
                                         nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK;
        ok =
            ok && zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace

class SpreadsheetTest : public QObject {
    Q_OBJECT
private slots:
    void columnLetters_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << 0 << u"A"_s;
        QTest::newRow("last single") << 25 << u"Z"_s;
        QTest::newRow("after Z") << 26 << u"AA"_s;
        QTest::newRow("AB") << 27 << u"AB"_s;
        QTest::newRow("ZZ") << 701 << u"ZZ"_s;
        QTest::newRow("AAA") << 702 << u"AAA"_s;
    }
    void columnLetters() {
        QFETCH(int, column);
        QFETCH(QString, letters);
        QCOMPARE(platform::columnLetters(column), letters);
    }

    // Titles in row 1, data from row 2, every cell as text: leading zeros, long digit runs and
    // a formula-like text come back exactly as written; columns go on past Z.
    void writtenWorkbookReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"会员档案.xlsx"_s);
        const QList<QStringList> rows{
            {u"007"_s, u"张三"_s}, {u"13800000001"_s, u"=1+1"_s}, {u"A3"_s, QString()}};
        QCOMPARE(writeTable(path, rows, {u"会员卡号"_s, u"会员姓名"_s}), QString());
        QString error;
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->rowCount(), 4);
        QCOMPARE(sheet->columnCount(), 2);
        QCOMPARE(sheet->text(0, 0), u"会员卡号"_s);
        QCOMPARE(sheet->text(0, 1), u"会员姓名"_s);
        QCOMPARE(sheet->text(1, 0), u"007"_s);
        QCOMPARE(sheet->text(2, 0), u"13800000001"_s);
        QCOMPARE(sheet->text(2, 1), u"=1+1"_s);
        QCOMPARE(sheet->text(3, 1), QString());
        QCOMPARE(sheet->text(9, 9), QString());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{u"会员档案.xlsx"_s}); // no temporary file left

        QStringList titles;
        for (int c = 0; c < 28; ++c)
            titles << u"列"_s + platform::columnLetters(c);
        const QString wide = dir.filePath(u"wide.xlsx"_s);
        QCOMPARE(writeTable(wide, {}, titles), QString());
        const std::unique_ptr<platform::Sheet> wideSheet = platform::openSheet(wide);
        QVERIFY(wideSheet);
        QCOMPARE(wideSheet->columnCount(), 28);
        QCOMPARE(wideSheet->text(0, 27), u"列AB"_s);
    }

    // A workbook that cannot be written (longer than a worksheet) leaves the file of that
    // name as it was and no scraps beside it.
    void failedWriteKeepsExistingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"list.xlsx"_s);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        platform::SheetTable table;
        table.titles = {u"a"_s};
        table.rows = platform::kMaxSheetRows;
        table.cell = [](qint64, int) { return u"x"_s; };
        QVERIFY(!platform::writeSheet(path, table).isEmpty());
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Workbooks saved by LibreOffice Calc from the same rows: shared strings in .xlsx, the
    // .xls cell kinds through FreeXL. Numbers come as plain digits, dates as an Excel day
    // serial (.xlsx) or yyyy-mm-dd (.xls).
    void readsWorkbooksOfASpreadsheetProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("birthday");
        QTest::newRow("xlsx") << u"members-libreoffice.xlsx"_s << u"32937"_s;
        QTest::newRow("xls") << u"members-libreoffice.xls"_s << u"1990-03-05"_s;
        // The same workbook stream made larger than the mini stream holds: read through the
        // compound file's FAT, as every workbook of more than a few rows is.
        QTest::newRow("xls fat stream") << u"members-libreoffice-stream.xls"_s << u"1990-03-05"_s;
    }
    void readsWorkbooksOfASpreadsheetProgram() {
        QFETCH(QString, file);
        QFETCH(QString, birthday);
        const QString path = QFINDTESTDATA(u"../data/"_s + file);
        QVERIFY(!path.isEmpty());
        QString error;
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->rowCount(), 4);
        QCOMPARE(sheet->columnCount(), 17);
        QCOMPARE(sheet->text(0, 0), u"会员卡号"_s);
        QCOMPARE(sheet->text(0, 16), u"积分提成比例"_s);
        QCOMPARE(sheet->text(1, 0), u"A1001"_s);
        QCOMPARE(sheet->text(1, 4), u"110101199003051234"_s); // text, not a rounded number
        QCOMPARE(sheet->text(1, 6), birthday);
        QCOMPARE(sheet->text(1, 7), u"120.5"_s);
        QCOMPARE(sheet->text(1, 8), u"北京市东城区和平里1号"_s);
        QCOMPARE(sheet->text(1, 10), u"13800000001"_s);
        QCOMPARE(sheet->text(2, 0), u"880002"_s);
        QCOMPARE(sheet->text(3, 6), QString());
        QCOMPARE(sheet->text(3, 16), u"2.5"_s);
    }

    // An .xls workbook whose 600 shared strings fill an SST record and three CONTINUE
    // records, strings cut at each record's end: every string reads whole, so the check
    // before FreeXL follows the strings across the records as FreeXL does.
    void readsXlsStringsAcrossRecords() {
        const QString path = QFINDTESTDATA("../data/split-strings.xls");
        QString error;
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->rowCount(), 300);
        QCOMPARE(sheet->columnCount(), 2);
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 2; ++c)
                QCOMPARE(sheet->text(r, c), u"会员%1号码测试文本内容ABCDEFGHIJ"_s.arg(
                                                (r * 2 + c) % 600, 4, 10, QLatin1Char('0')));
    }

    // What other spreadsheet programs write: prefixed element names, the first sheet under
    // another part name, rich text runs with reading aids (left out), cells without a
    // reference, booleans and formula results (their value, not the formula).
    void readsOtherWritersForms() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"other.xlsx"_s);
        const QByteArray ns =
            "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships\"";
        QVERIFY(writeZip(
            path,
            {{u"_rels/.rels"_s,
              "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" "
              "Target=\"book/wb.xml\"/></Relationships>"},
             {u"book/_rels/wb.xml.rels"_s,
              "<Relationships><Relationship Id=\"s2\" Type=\"http://x/worksheet\" "
              "Target=\"sheets/second.xml\"/><Relationship Id=\"s1\" Type=\"http://x/worksheet\" "
              "Target=\"/book/sheets/first.xml\"/><Relationship Id=\"t\" "
              "Type=\"http://x/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
             {u"book/wb.xml"_s, "<x:workbook " + ns +
                                    "><x:sheets><x:sheet name=\"会员\" r:id=\"s1\"/><x:sheet "
                                    "name=\"其他\" r:id=\"s2\"/></x:sheets></x:workbook>"},
             {u"book/strings.xml"_s,
              "<x:sst " + ns +
                  "><x:si><x:r><x:t>张</x:t></x:r><x:r><x:t>三</x:t></x:r><x:rPh><x:t>ちょう"
                  "</x:t></x:rPh></x:si><x:si><x:t>A1001</x:t></x:si></x:sst>"},
             {u"book/sheets/first.xml"_s,
              "<x:worksheet " + ns +
                  "><x:sheetData><x:row r=\"2\"><x:c t=\"s\"><x:v>1</x:v></x:c><x:c "
                  "t=\"s\"><x:v>0</x:v></x:c><x:c t=\"b\"><x:v>1</x:v></x:c><x:c "
                  "t=\"str\"><x:f>B2&amp;\"!\"</x:f><x:v>张三!</x:v></x:c><x:c "
                  "s=\"3\"/></x:row><x:row><x:c r=\"B3\"><x:v>1.5E+3</x:v></x:c></x:row>"
                  "</x:sheetData></x:worksheet>"},
             {u"book/sheets/second.xml"_s,
              "<x:worksheet " + ns +
                  "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>"
                  "wrong sheet</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>"}}));
        QString error;
        const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->rowCount(), 3);
        QCOMPARE(sheet->columnCount(), 4); // the styled empty cell E2 holds no value
        QCOMPARE(sheet->text(0, 0), QString());
        QCOMPARE(sheet->text(1, 0), u"A1001"_s);
        QCOMPARE(sheet->text(1, 1), u"张三"_s);
        QCOMPARE(sheet->text(1, 2), u"TRUE"_s);
        QCOMPARE(sheet->text(1, 3), u"张三!"_s);
        QCOMPARE(sheet->text(2, 1), u"1500"_s);
    }

    // Files that are no workbook, or a damaged one, are refused with a reason.
    void refusesWhatIsNoWorkbook_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("会员卡号,会员姓名\n001,张三\n");
        QTest::newRow("zip head only") << QByteArray("PK\x03\x04garbage", 11);
        QTest::newRow("ole head only")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing else");
        QTest::newRow("cut xlsx") << QByteArray("cut");
        // A compound-file head whose FAT size and sectors lie far beyond the file: FreeXL
        // read past its buffers on it.
        QByteArray beyond(513, '\xff');
        const auto put = [&](int at, const char* hex) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            beyond.replace(at, bytes.size(), bytes);
        };
        put(0x00, "d0cf11e0a1b11ae1000000");
        put(0x13, "00000000003b000300fe");
        put(0x1e, "0900060000000000000000000000010000");
        put(0x16f, "fd");
        put(0x177, "fe");
        put(0x17b, "04");
        put(0x1ff, "0005");
        QTest::newRow("xls head beyond the file") << beyond;
        // A sound workbook with one stated length made wrong: FreeXL trusted each and read
        // far past its buffers.
        QFile sound(QFINDTESTDATA("../data/members-libreoffice.xls"));
        QVERIFY(sound.open(QIODevice::ReadOnly));
        const QByteArray xls = sound.readAll();
        const auto u32 = [&](int at) {
            return quint32(quint8(xls[at])) | quint32(quint8(xls[at + 1])) << 8 |
                   quint32(quint8(xls[at + 2])) << 16 | quint32(quint8(xls[at + 3])) << 24;
        };
        QByteArray longName = xls; // the first directory entry's name: 37,887 bytes
        const qsizetype nameSize = (u32(0x30) + 1) * 512 + 64;
        longName.replace(nameSize, 2, QByteArray::fromHex("ff93"));
        QTest::newRow("xls directory entry name beyond its entry") << longName;
        QByteArray longFormat = xls; // a number format of 65,535 two-byte characters
        const qsizetype format = xls.indexOf(QByteArray::fromHex("1e040c00"));
        QVERIFY(format > 0);
        longFormat.replace(format + 6, 3, QByteArray::fromHex("ffff01"));
        QTest::newRow("xls number format beyond its record") << longFormat;
        // A shared string cut at its record's end that claims 65,535 characters: far more
        // than the CONTINUE record after it holds.
        QFile split(QFINDTESTDATA("../data/split-strings.xls"));
        QVERIFY(split.open(QIODevice::ReadOnly));
        QByteArray longString = split.readAll();
        // Its head, its first character "会", and the CONTINUE record's head.
        const qsizetype string = longString.indexOf(QByteArray::fromHex("1800011a4f3c00"));
        QVERIFY(string > 0);
        longString.replace(string, 2, QByteArray::fromHex("ffff"));
        QTest::newRow("xls shared string beyond its records") << longString;
    }
    void refusesWhatIsNoWorkbook() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"in.xlsx"_s);
        if (content == "cut") {
            // The first half of a real workbook.
            QCOMPARE(writeTable(path, {{u"1"_s}}, {u"会员卡号"_s}), QString());
            QFile whole(path);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            content = whole.readAll().left(whole.size() / 2);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QString error;
        QVERIFY(!platform::openSheet(path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!platform::openSheet(dir.filePath(u"missing.xlsx"_s)));
    }
};

HYJF_TEST(SpreadsheetTest)
#include "SpreadsheetTest.moc"
