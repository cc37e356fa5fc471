// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/BackupService.h"
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/Spreadsheet.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList cards(store::Database& db) {
    QStringList out;
    db.forEach(u"select hykh from hy order by hykh"_s, {},
               [&out](const store::Row& r) { out << r.value(0).toString(); });
    return out;
}

} // namespace

// A shop's folders carry Chinese names (a user folder named after its user, 会员积分):
// every library that opens a file by its name reaches it there. On Windows the name goes to
// SQLite, minizip, libxlsxwriter and FreeXL as UTF-8, which the ANSI code page could not carry.
class ChineseNamesTest : public QObject {
    Q_OBJECT
private slots:
    void everyLibraryReachesAChineseFolder() {
        QTemporaryDir dir;
        const platform::DataHome home(dir.filePath(u"张三/会员积分"_s));
        const QByteArray password = store::defaultDatabasePassword();
        QVERIFY(QDir().mkpath(home.dir()));

        // The settings file and the database.
        QVERIFY(platform::IniFile(home.configPath()).setValue(u"dl"_s, u"yh"_s, u"店长"_s));
        QCOMPARE(platform::IniFile(home.configPath()).value(u"dl"_s, u"yh"_s), u"店长"_s);
        QVERIFY(store::createDatabaseFile(home.databasePath(), password).ok());
        store::Database db;
        QVERIFY(db.open(home.databasePath(), password).ok());
        QVERIFY(
            db.execute(u"insert into hy(hykh,hyxm,jf) values(?,?,1)"_s, {u"A001"_s, u"李四"_s}));

        // A backup file and an archive (minizip), each restored (the file copied and
        // checked, read only).
        maintenance::BackupService service(db, password);
        QVERIFY(QDir().mkpath(home.path(u"备份"_s)));
        const QString bak = home.path(u"备份/周一备份.bak"_s);
        const store::Result backedUp = service.backUp(bak);
        QVERIFY2(backedUp.ok(), qPrintable(backedUp.message() + service.lastError()));
        const store::Result archived =
            service.backUpAutomatically(home, QDateTime::currentDateTime());
        QVERIFY2(archived.ok(), qPrintable(archived.message() + service.lastError()));
        for (const QString& source : {bak, archived.message()}) {
            QVERIFY(db.execute(u"delete from hy"_s));
            const store::Result restored =
                source == bak ? service.restore(source) : service.restoreArchive(source);
            QVERIFY2(restored.ok(), qPrintable(source + u": "_s + service.lastError()));
            QCOMPARE(cards(db), QStringList{u"A001"_s});
        }

        // A workbook written (libxlsxwriter) and read back, and an .xls file read (FreeXL).
        const QString xlsx = home.path(u"会员档案.xlsx"_s);
        platform::SheetTable table;
        table.titles = {u"会员卡号"_s, u"会员姓名"_s};
        table.rows = 1;
        table.cell = [](qint64, int c) { return c == 0 ? u"A001"_s : u"李四"_s; };
        QCOMPARE(platform::writeSheet(xlsx, table), QString());
        QString why;
        const std::unique_ptr<platform::Sheet> written = platform::openSheet(xlsx, &why);
        QVERIFY2(written, qPrintable(why));
        QCOMPARE(written->text(1, 1), u"李四"_s);
        const QString xls = home.path(u"会员资料.xls"_s);
        QVERIFY(QFile::copy(QFINDTESTDATA("../data/members-libreoffice.xls"), xls));
        const std::unique_ptr<platform::Sheet> old = platform::openSheet(xls, &why);
        QVERIFY2(old, qPrintable(why));
        QVERIFY(old->rowCount() > 1);
        // Nothing was left beside the files under another name.
        QCOMPARE(QDir(home.dir()).entryList(QDir::Files),
                 (QStringList{u"Config.ini"_s, u"会员档案.xlsx"_s, u"会员资料.xls"_s}));
    }
};

HYJF_TEST(ChineseNamesTest)
#include "ChineseNamesTest.moc"
