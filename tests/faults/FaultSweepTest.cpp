// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/CounterService.h"
#include "maintenance/BackupService.h"
#include "maintenance/DatabaseFile.h"
#include "maintenance/PointsService.h"
#include "platform/Spreadsheet.h"
#include "platform/Zip.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Faults.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

// Every save, backup, restore, clean-up and export meets a full disk or a failing write at
// each of its writes in turn: the operator gets the message of the step that failed, the
// database stays whole and as it was, and no partial file is left under any name.

namespace {

// A raw key: SQLCipher uses it as it is instead of deriving one from a password, so that the
// many openings of a sweep take no time. Every path of the program stays the same.
const QByteArray kPassword = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";
const QDateTime kNow(QDate(2024, 3, 5), QTime(8, 7, 6));
const QDate kDay(2024, 3, 4);

// How the disk fails: through the database's file system, or as a file-size limit for the
// files written by other code (the archive, its unpacked copy, the copied backup, the
// workbook).
enum class Kind { DiskFull, WriteError, SyncError, FileSize };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::DiskFull:
        return "disk full";
    case Kind::WriteError:
        return "write error";
    case Kind::SyncError:
        return "sync error";
    case Kind::FileSize:
        return "file size";
    }
    return "";
}

// Scratch folders in memory where there is such a file system: the many flushes of a sweep
// then cost nothing.
QString scratchTemplate() {
    const QFileInfo shm(u"/dev/shm"_s);
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + u"/hyjf-faults-XXXXXX"_s;
}

// The rows of every table, in a fixed order.
QByteArray digest(store::Database& db) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList tables;
    if (!db.forEach(u"select name from sqlite_master where type='table' order by name"_s, {},
                    [&](const store::Row& r) { tables << r.value(0).toString(); }))
        return "unreadable: " + db.lastError().toUtf8();
    for (const QString& table : std::as_const(tables)) {
        hash.addData(table.toUtf8());
        // Names from the database's own catalogue.
        if (!db.forEach(u"select * from \""_s + table + u"\" order by rowid"_s, {},
                        [&](const store::Row& r) {
                            for (const QVariant& v : r)
                                hash.addData((v.toString() + u'\x1f').toUtf8());
                            hash.addData("\x1e");
                        }))
            return "unreadable " + table.toUtf8() + ": " + db.lastError().toUtf8();
    }
    return hash.result().toHex();
}

QString integrity(store::Database& db) {
    const auto rows = db.query(u"PRAGMA integrity_check"_s);
    if (!rows)
        return u"unreadable: "_s + db.lastError();
    QStringList out;
    for (const store::Row& r : *rows)
        out << r.value(0).toString();
    return out.join(u'\n');
}

// Every file of the data home but the open database and its logs, with a digest of its
// bytes: a partial file, a left-over temporary file or a changed file shows as a
// difference.
QMap<QString, QByteArray> homeFiles(const platform::DataHome& home) {
    QMap<QString, QByteArray> out;
    const QDir root(home.dir());
    const QString database = QFileInfo(home.databasePath()).absoluteFilePath();
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == database || path == database + u"-wal"_s || path == database + u"-shm"_s)
            continue;
        QFile f(path);
        out.insert(root.relativeFilePath(path),
                   f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                       : QByteArray("unreadable"));
    }
    return out;
}

// The database as a crash at this moment would leave it: the file and its log copied
// elsewhere and opened there by a new connection.
struct Views {
    QString integrity;
    QByteArray digest;
};

Views opened(const QString& path) {
    store::Database other;
    if (!other.open(path, kPassword))
        return {u"does not open: "_s + other.lastError(), {}};
    return {integrity(other), digest(other)};
}

Views afterCrash(const QString& path) {
    QTemporaryDir dir(scratchTemplate());
    const QString copy = dir.filePath(u"hyjf.dat"_s);
    if (!QFile::copy(path, copy) ||
        (QFile::exists(path + u"-wal"_s) && !QFile::copy(path + u"-wal"_s, copy + u"-wal"_s)))
        return {u"cannot copy"_s, {}};
    return opened(copy);
}

// A whole database file of ours: checked and opened, its digest.
QByteArray fileDigest(const QString& path) {
    const store::Result checked = maintenance::checkCandidate(path, kPassword);
    if (!checked)
        return "refused: " + checked.message().toUtf8();
    store::Database copy;
    if (!copy.open(path, kPassword))
        return "does not open";
    return digest(copy);
}

struct Outcome {
    bool ok = false;
    QString message;
};

Outcome outcome(const store::Result& r) {
    return {r.ok(), r.message()};
}
Outcome outcome(const store::Fetched<counter::Saved>& r) {
    return {r.ok(), r.ok() ? r->message : r.message()};
}

// A small shop: categories, a member referred by another, gifts in stock, a little history,
// an older backup and an older exported list beside the database.
struct Scene {
    QTemporaryDir dir{scratchTemplate()};
    platform::DataHome home{dir.path()};
    store::Database database;
    counter::CounterService counter{database};
    maintenance::BackupService backups{database, kPassword};
    QString source;          // a backup or archive to restore
    QByteArray sourceDigest; // the database it holds

    Scene() {
        if (!store::createDatabaseFile(home.databasePath(), kPassword) ||
            !database.open(home.databasePath(), kPassword))
            qFatal("scene: no database");
        // The audit rows carry the time: a run and the one it is compared with agree on it
        // however long the sweep takes.
        database.setClock([] { return kNow; });
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('普通',10,1,1,0,999)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,tjrkh,tjrxm,tcbl) values"
             "('A001','普通','张三',500,'13800000000','R001','李四',10),"
             "('R001','普通','李四',100,'','','',0)"_s);
        exec(u"insert into lp(lpmc,dw,sl,xyjf) values('毛巾','条',10,100),('茶杯','个',3,250)"_s);
        exec(u"insert into lsjl(dh,hykh,hyxm,zjjf,zjyy,sj) values"
             "('0000000001','A001','张三',400,'购物消费','2023-06-01 10:00:00'),"
             "('0000000002','A001','张三',100,'购物消费','2024-02-01 10:00:00')"_s);
        write(u"hyjf_2024-03-05.bak"_s, "an older backup");
        write(u"会员.xlsx"_s, "an older list");
    }
    ~Scene() { database.close(); }
    store::Database& db() { return database; }
    QString path(const QString& name) const { return home.path(name); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("scene: %s", qPrintable(db().lastError()));
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("scene: cannot write %s", qPrintable(name));
    }
    QString value(const QString& sql) { return db().scalar(sql)->toString(); }
};

struct Operation {
    const char* name;
    QList<Kind> kinds;
    // The messages of the operation's steps.
    QRegularExpression failures;
    std::function<Outcome(Scene&)> run;
    // Empty when what a successful run made is whole, else what is wrong with it.
    std::function<QString(Scene&, const Outcome&)> check;
    std::function<void(Scene&)> prepare = [](Scene&) {};
    // With a file-size limit: the limit starts only once this database file was closed
    // (the copy that is packed next), so that it meets the packing and not the copy.
    const char* limitAfterClose = nullptr;
};

QString expect(const QString& what, const QString& got, const QString& wanted) {
    return got == wanted ? QString() : what + u": "_s + got + u" instead of "_s + wanted;
}

const QList<Kind> kDatabaseFaults{Kind::DiskFull, Kind::WriteError, Kind::SyncError};
const QList<Kind> kAllFaults{Kind::DiskFull, Kind::WriteError, Kind::SyncError, Kind::FileSize};

// Every member's points, then the number of history and goods rows: what a purchase or a
// return changes.
const QString kPointsAndRows =
    u"select (select group_concat(jf) from (select jf from hy order by id))||'/'||"
    "(select count(*) from lsjl)||'/'||(select count(*) from xfjl)"_s;

// The counter's saves carry a fixed key each, so that every run makes the same rows: a run
// that fails writes nothing, and one that gets through is followed by a fresh scene.
const QList<counter::GoodsLine> kGoods{{u"茶叶"_s, u"40"_s}, {u"糖"_s, u"60"_s}};

std::vector<Operation> operations() {
    std::vector<Operation> ops;
    ops.push_back({
        "purchase",
        kDatabaseFaults,
        QRegularExpression(u"^(增加积分失败! (01|02|商品第\\d+行\\(.*\\))|更换编号失败! 03|"
                           "增加推荐人积分失败0[12]! )$"_s),
        [](Scene& s) {
            return outcome(s.counter.purchase(
                {u"A001"_s, kGoods, u"100"_s, kDay, counter::PaymentWay::Cash, {}, u"purchase"_s},
                u"小王"_s, kNow));
        },
        [](Scene& s, const Outcome&) {
            return expect(u"purchase"_s, s.value(kPointsAndRows), u"510.0,101.0/4/2"_s);
        },
    });
    ops.push_back({
        "return",
        kDatabaseFaults,
        QRegularExpression(u"^(减少积分失败! (01|02|商品第\\d+行\\(.*\\))|更换编号失败! 03|"
                           "减少推荐人积分失败0[12]! )$"_s),
        [](Scene& s) {
            return outcome(s.counter.giveBack(
                {u"A001"_s, kGoods, u"100"_s, kDay, counter::PaymentWay::Cash, {}, u"return"_s},
                u"小王"_s, kNow));
        },
        [](Scene& s, const Outcome&) {
            return expect(u"return"_s, s.value(kPointsAndRows), u"490.0,99.0/4/2"_s);
        },
    });
    ops.push_back({
        "gift redemption",
        kDatabaseFaults,
        QRegularExpression(u"^(兑换积分\\(礼品\\)失败! (01|02|0[45]-\\d+\\(.*\\))|"
                           "更换编号失败! 03)$"_s),
        [](Scene& s) {
            const QList<counter::GiftLine> gifts{
                {u"毛巾"_s, u"条"_s, u"1"_s, *store::Money::fromWhole(100)},
                {u"茶杯"_s, u"个"_s, u"1"_s, *store::Money::fromWhole(250)}};
            return outcome(s.counter.redeem({u"A001"_s, false, gifts, {}, {}, kDay, u"gifts"_s},
                                            u"小王"_s, kNow));
        },
        [](Scene& s, const Outcome&) {
            return expect(u"gifts"_s,
                          s.value(u"select (select jf from hy where hykh='A001')||'/'||"
                                  "(select group_concat(sl) from lp)||'/'||"
                                  "(select count(*) from lpsy)"_s),
                          u"150.0/9.0,2.0/2"_s);
        },
    });
    ops.push_back({
        "cash redemption",
        kDatabaseFaults,
        QRegularExpression(u"^(兑换积分\\(返现\\)失败! (01|02)|更换编号失败! 03)$"_s),
        [](Scene& s) {
            return outcome(s.counter.redeem(
                {u"A001"_s, true, {}, u"100"_s, u"20"_s, kDay, u"cash"_s}, u"小王"_s, kNow));
        },
        [](Scene& s, const Outcome&) {
            return expect(u"cash"_s,
                          s.value(u"select (select jf from hy where hykh='A001')||'/'||"
                                  "(select nr from zdbh where xm='兑换单号')"_s),
                          u"400.0/0000000001"_s);
        },
    });
    ops.push_back({
        "manual backup",
        kDatabaseFaults,
        QRegularExpression(u"^备份失败!$"_s),
        [](Scene& s) { return outcome(s.backups.backUp(s.path(u"hyjf_2024-03-05.bak"_s))); },
        [](Scene& s, const Outcome&) {
            return fileDigest(s.path(u"hyjf_2024-03-05.bak"_s)) == digest(s.db())
                       ? QString()
                       : u"the backup differs from the database"_s;
        },
    });
    ops.push_back({
        "automatic backup",
        kAllFaults,
        QRegularExpression(u"^备份失败！$"_s),
        [](Scene& s) { return outcome(s.backups.backUpAutomatically(s.home, kNow)); },
        [](Scene& s, const Outcome& out) {
            const QString unpacked = s.path(u"unpacked.dat"_s);
            QString why;
            if (!platform::unzipEntry(out.message, maintenance::archiveEntryName(), unpacked,
                                      {.maxBytes = 1 << 30, .maxRatio = 100}, &why))
                return u"the archive does not unpack: "_s + why;
            return fileDigest(unpacked) == digest(s.db()) ? QString() : u"the archive differs"_s;
        },
        [](Scene&) {},
        ".export.part",
    });
    // A backup of the shop before 王五 joined, to be restored over it.
    const auto withBackup = [](bool archive) {
        return [archive](Scene& s) {
            s.sourceDigest = digest(s.db());
            if (archive) {
                const store::Result made = s.backups.backUpAutomatically(s.home, kNow);
                QVERIFY(made.ok());
                s.source = made.message();
            } else {
                s.source = s.path(u"last.bak"_s);
                QVERIFY(s.backups.backUp(s.source).ok());
            }
            s.exec(u"insert into hy(hykh,hyxm,jf) values('A002','王五',7)"_s);
        };
    };
    const auto restored = [](Scene& s, const Outcome&) {
        return digest(s.db()) == s.sourceDigest ? QString() : u"the database is not the backup's"_s;
    };
    ops.push_back({
        "restore from backup",
        kAllFaults,
        QRegularExpression(u"^恢复失败!$"_s),
        [](Scene& s) { return outcome(s.backups.restore(s.source)); },
        restored,
        withBackup(false),
    });
    ops.push_back({
        "restore from archive",
        kAllFaults,
        QRegularExpression(u"^恢复失败!$"_s),
        [](Scene& s) { return outcome(s.backups.restoreArchive(s.source)); },
        restored,
        withBackup(true),
    });
    ops.push_back({
        "clean-up of history",
        kDatabaseFaults,
        QRegularExpression(u"^清理失败!$"_s),
        [](Scene& s) {
            return outcome(maintenance::PointsService(s.db()).cleanHistory(QDate(2024, 1, 1)));
        },
        [](Scene& s, const Outcome&) {
            return expect(u"history"_s, s.value(u"select group_concat(dh) from lsjl"_s),
                          u"0000000002"_s);
        },
    });
    ops.push_back({
        "compaction",
        kDatabaseFaults,
        QRegularExpression(u"^数据库压缩失败!$"_s),
        [](Scene& s) { return outcome(s.backups.compact()); },
        [](Scene& s, const Outcome&) { return expect(u"integrity"_s, integrity(s.db()), u"ok"_s); },
        // Free pages for the compaction to drop.
        [](Scene& s) {
            s.exec(u"insert into xfjl(sp,xfjer) select hex(randomblob(200)),1 from "
                   "(with recursive n(i) as (select 1 union all select i+1 from n where i<40) "
                   "select i from n)"_s);
            s.exec(u"delete from xfjl"_s);
        },
    });
    ops.push_back({
        "spreadsheet export",
        {Kind::FileSize},
        QRegularExpression(u"^.+$"_s),
        [](Scene& s) {
            platform::SheetTable table;
            table.titles = QStringList{u"卡号"_s, u"姓名"_s, u"积分"_s, u"备注"_s};
            table.rows = 300;
            table.cell = [](qint64 r, int c) {
                return c == 0 ? u"A%1"_s.arg(r, 4, 10, QLatin1Char('0'))
                              : u"会员%1-%2"_s.arg(r).arg(c);
            };
            const QString error = platform::writeSheet(s.path(u"会员.xlsx"_s), table);
            return Outcome{error.isEmpty(), error};
        },
        [](Scene& s, const Outcome&) {
            const auto sheet = platform::openSheet(s.path(u"会员.xlsx"_s));
            return sheet && sheet->rowCount() == 301 && sheet->text(300, 1) == u"会员299-1"_s
                       ? QString()
                       : u"the workbook is not whole"_s;
        },
    });
    return ops;
}

// Fails a write (or a flush) of the database file system, or limits the size of files.
void arm(Kind kind, qint64 at, const char* limitAfterClose) {
    switch (kind) {
    case Kind::DiskFull:
        FaultyFiles::arm(Fault::DiskFull, int(at));
        break;
    case Kind::WriteError:
        FaultyFiles::arm(Fault::WriteError, int(at));
        break;
    case Kind::SyncError:
        FaultyFiles::arm(Fault::SyncError, int(at));
        break;
    case Kind::FileSize:
        if (limitAfterClose != nullptr)
            FaultyFiles::onClose(limitAfterClose, [at] { limitFileSize(at); });
        else
            limitFileSize(at);
        break;
    }
}

void disarm() {
    FaultyFiles::disarm();
    FaultyFiles::onClose(nullptr, {});
    unlimitFileSize();
}

// Bytes between two file-size limits tried; close to the end of the file the limit
// moves in small steps, so that the last short writes (an archive's directory) are met.
constexpr qint64 kCoarseStep = 4096;
constexpr qint64 kFineStep = 128;
// No operation here needs more attempts to get through.
constexpr int kMostPoints = 5000;

} // namespace

class FaultSweepTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FaultyFiles::install(); }
    void cleanup() { disarm(); }

    void sweep_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("kind");
        const std::vector<Operation> ops = operations();
        for (int i = 0; i < int(ops.size()); ++i)
            for (const Kind kind : ops[size_t(i)].kinds)
                QTest::addRow("%s, %s", ops[size_t(i)].name, kindName(kind)) << i << int(kind);
    }

    // The operation runs again and again, its fault one write later each time, until it
    // gets through. After each failure: its step's message, the database whole and
    // unchanged (for this connection and after a crash) and the data home's
    // files as they were. A run that gets through although a fault was handed out must
    // still have made something whole; the sweep then goes on from a fresh scene.
    void sweep() {
        QFETCH(int, op);
        QFETCH(int, kind);
        const Operation operation = operations()[size_t(op)];
        const Kind how = Kind(kind);
        QElapsedTimer timer;
        timer.start();

        // What the operation makes when nothing fails.
        QByteArray after;
        {
            Scene reference;
            operation.prepare(reference);
            const Outcome done = operation.run(reference);
            QVERIFY2(done.ok, qPrintable(done.message));
            after = digest(reference.db());
        }

        auto scene = std::make_unique<Scene>();
        operation.prepare(*scene);
        if (QTest::currentTestFailed())
            return;
        QByteArray before = digest(scene->db());
        QMap<QString, QByteArray> files = homeFiles(scene->home);
        int points = 0;
        int absorbed = 0; // runs that got through a fault
        qint64 at = 0;
        bool fine = false; // the file-size limit in small steps below the last coarse one
        qint64 fineEnd = 0;
        for (;;) {
            QVERIFY2(points < kMostPoints, "the operation never got through");
            ++points;
            arm(how, at, operation.limitAfterClose);
            const Outcome out = operation.run(*scene);
            const int injected = FaultyFiles::injected();
            disarm();
            const QString at_ = u"%1 at %2"_s.arg(QLatin1String(kindName(how))).arg(at);

            if (out.ok) {
                const QString wrong = operation.check(*scene, out);
                QVERIFY2(wrong.isEmpty(), qPrintable(at_ + u": "_s + wrong));
                QCOMPARE(integrity(scene->db()), u"ok"_s);
                QVERIFY2(digest(scene->db()) == after,
                         qPrintable(at_ + u": not what a run without faults makes"_s));
                if (how == Kind::FileSize) {
                    if (!fine && at > 0) {
                        // Back to just above the last coarse limit that failed.
                        fine = true;
                        fineEnd = at;
                        at = at - kCoarseStep + kFineStep;
                    } else {
                        break;
                    }
                } else if (injected == 0) {
                    break;
                } else {
                    ++absorbed;
                    ++at;
                }
                // Something was made: the next runs start from a fresh scene.
                scene = std::make_unique<Scene>();
                operation.prepare(*scene);
                before = digest(scene->db());
                files = homeFiles(scene->home);
                continue;
            }

            QVERIFY2(operation.failures.match(out.message).hasMatch(),
                     qPrintable(at_ + u": message "_s + out.message));
            QVERIFY2(scene->db().isOpen(), qPrintable(at_ + u": the database was left closed"_s));
            QCOMPARE(integrity(scene->db()), u"ok"_s);
            QVERIFY2(digest(scene->db()) == before, qPrintable(at_ + u": the data changed"_s));
            const Views crashed = afterCrash(scene->db().path());
            QCOMPARE(crashed.integrity, u"ok"_s);
            // A flush that failed leaves it open whether the log reached the disk: after a
            // crash the operation is found whole or not at all.
            QVERIFY2(crashed.digest == before ||
                         (how == Kind::SyncError && crashed.digest == after),
                     qPrintable(at_ + u": a crash now would differ"_s));
            const QMap<QString, QByteArray> now = homeFiles(scene->home);
            QVERIFY2(now == files, qPrintable(at_ + u": files changed: "_s +
                                              QStringList(now.keys()).join(u", "_s)));

            if (how != Kind::FileSize)
                ++at;
            else if (!fine)
                at += kCoarseStep;
            else if ((at += kFineStep) >= fineEnd)
                break; // every limit below the one that got through failed soundly
        }
        qInfo("%s, %s: %d points (%d got through a fault), %lld ms", operation.name, kindName(how),
              points, absorbed, qint64(timer.elapsed()));
    }
};

HYJF_TEST(FaultSweepTest)

#include "FaultSweepTest.moc"
