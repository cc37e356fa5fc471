// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Zip.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks packing one file into a zip archive and taking one entry out again, with real files in
// temporary directories. Archives come either from platform::zipSingleFile or from writeArchive,
// which calls minizip directly and so can store names and contents that an unpacker has to refuse.
// The refusal cases travel as lists of Entry from a data table into one test body, which expects a
// false result, a reason and no output file.
struct Entry {
    QByteArray name;
    QByteArray data;
};

} // namespace

// Stands at global scope because it specializes a Qt template, so the unnamed namespace is closed
// before it and opened again after it.
Q_DECLARE_METATYPE(Entry)

namespace {

// An archive written entry by entry, names exactly as given.
void writeArchive(const QString& path, const QList<Entry>& entries) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zf != nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // Deflate matters for the "bomb" case: its 8 MiB of zeros must shrink to a tiny entry for
        // the ratio limit to apply.
        QCOMPARE(zipOpenNewFileInZip64(zf, e.name.constData(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zf, e.data.constData(), unsigned(e.data.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
    }
    QCOMPARE(zipClose(zf, nullptr), ZIP_OK);
}

// A file that can't be opened reads as empty. The tests compare with non-empty content, so a
// missing file still fails them.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Repeatable bytes that hardly compress: the fixed seed gives the same sequence on each run, the
// first byte being 0xD3. The multiplication wraps modulo 2^32, and the top byte is taken because
// the low bits of such a generator repeat after short periods.
QByteArray noise(int size) {
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return out;
}

// 16,777,216 bytes, well above the 300,000 of the largest entry unpacked under these limits.
const platform::UnzipLimits roomy{.maxBytes = 1 << 24, .maxRatio = 100};

} // namespace

class ZipTest : public QObject {
    Q_OBJECT
private slots:
    // Packed and unpacked again byte for byte; a second pack replaces the archive and
    // leaves no scratch file.
    void roundTrip() {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"源.dat"_s);
        const QString archive = dir.filePath(u"会员积分自动备份_2024-03-05.dll"_s);
        // The second content is only 6 bytes after 300,000, so leftovers of the longer archive or
        // output would show in the comparison.
        for (const QByteArray& content : {noise(300000), QByteArray("second")}) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            QString why;
            QVERIFY2(platform::zipSingleFile(source, u"hyjf.dat"_s, archive, &why),
                     qPrintable(why));
            QVERIFY2(
                platform::unzipEntry(archive, u"hyjf.dat"_s, dir.filePath(u"out"_s), roomy, &why),
                qPrintable(why));
            QCOMPARE(readAll(dir.filePath(u"out"_s)), content);
        }
        QVERIFY(!QFile::exists(archive + u".part"_s));
        // An entry inside a folder of the archive is found by its own name.
        writeArchive(dir.filePath(u"data.zip"_s), {{"Data/hyjf.dat", "in a folder"}});
        QVERIFY(platform::unzipEntry(dir.filePath(u"data.zip"_s), u"hyjf.dat"_s,
                                     dir.filePath(u"out"_s), roomy));
        QCOMPARE(readAll(dir.filePath(u"out"_s)), QByteArray("in a folder"));
    }

    void refused_data() {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<int>("maxBytes");
        // Noise keeps the packed and unpacked sizes close, so the ratio limit can't be what
        // refuses the rows that use it.
        const QByteArray db = noise(5000);
        QTest::newRow("climbs out") << QList<Entry>{{"../hyjf.dat", db}} << (1 << 24);
        QTest::newRow("climbs out, backslash")
            << QList<Entry>{{"Data\\..\\..\\hyjf.dat", db}} << (1 << 24);
        QTest::newRow("absolute") << QList<Entry>{{"/tmp/hyjf.dat", db}} << (1 << 24);
        QTest::newRow("drive letter") << QList<Entry>{{"C:/Data/hyjf.dat", db}} << (1 << 24);
        // The wanted entry is fine here; its neighbour's name alone must get the whole archive
        // refused.
        QTest::newRow("unsafe beside a good one")
            << QList<Entry>{{"hyjf.dat", db}, {"../../.bashrc", "x"}} << (1 << 24);
        QTest::newRow("no database") << QList<Entry>{{"other.dat", db}} << (1 << 24);
        // Entries are found by their own name whatever their folder, so these two both match and
        // neither may be picked.
        QTest::newRow("two databases")
            << QList<Entry>{{"hyjf.dat", db}, {"Data/hyjf.dat", db}} << (1 << 24);
        // 8 MiB stays under the 16 MiB byte limit, so only the ratio can refuse it.
        QTest::newRow("bomb") << QList<Entry>{{"hyjf.dat", QByteArray(8 << 20, '\0')}} << (1 << 24);
        // 5,000 bytes against a limit of 4,096.
        QTest::newRow("oversize") << QList<Entry>{{"hyjf.dat", db}} << 4096;
    }
    // Nothing is written for a refused archive.
    void refused() {
        QFETCH(QList<Entry>, entries);
        QFETCH(int, maxBytes);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.dll"_s);
        writeArchive(archive, entries);
        const QString target = dir.filePath(u"hyjf.dat"_s);
        QString why;
        QVERIFY(!platform::unzipEntry(archive, u"hyjf.dat"_s, target,
                                      {.maxBytes = maxBytes, .maxRatio = 100}, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFile::exists(target));
        // Where "../hyjf.dat" would land if the entry's path were followed from the target's
        // directory.
        QVERIFY(!QFile::exists(dir.filePath(u"../hyjf.dat"_s)));
    }

    // Not an archive at all, or one cut short.
    void damagedArchive() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"a.dll"_s);
        writeArchive(archive, {{"hyjf.dat", noise(200000)}});
        // Read before the loop, which overwrites the archive. Noise keeps it longer than 200,000
        // bytes, so the first 100,000 lack the central directory at a zip's end.
        const QByteArray whole = readAll(archive);
        for (const QByteArray& content :
             {QByteArray("not a zip file at all"), whole.left(100000)}) {
            QFile f(archive);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            QVERIFY(!platform::unzipEntry(archive, u"hyjf.dat"_s, dir.filePath(u"out"_s), roomy));
            QVERIFY(!QFile::exists(dir.filePath(u"out"_s)));
        }
    }
};

HYJF_TEST(ZipTest)
#include "ZipTest.moc"
