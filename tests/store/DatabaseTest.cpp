// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Database.h"
#include "store/Audit.h"
#include "store/Bulk.h"
#include "store/NewDatabase.h"
#include "store/SaveKeys.h"
#include "store/Schema.h"
#include "store/Summary.h"
#include "store/Text.h"
#include "store/Unique.h"
#include "store/Upgrade.h"
#include "store/WalletSchema.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace testing;

// Tests the storage layer from the file up: opening and encryption, the contents of a new
// database, transactions and bulk rewrites, text forms of values, and the duplicate check. Each
// test that needs a database makes its own home, so none relies on what another left behind.
class DatabaseTest : public QObject {
    Q_OBJECT
private slots:
    void fileIsEncrypted() {
        HYJF_FILE_ONLY();
        TempHome home;
        QFile file(home.home().databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A plain SQLite file starts with exactly this text in its first 16 bytes; an encrypted
        // one must not show it.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    }

    void wrongPasswordRefused() {
        HYJF_FILE_ONLY();
        TempHome home;
        store::Database other;
        QVERIFY(!other.open(home.home().databasePath(), "not the password"));
        // A refused open must leave the object closed and usable: the same one opens with the
        // right password next.
        QVERIFY(!other.isOpen());
        QVERIFY(other.open(home.home().databasePath(), store::defaultDatabasePassword()));
    }

    void missingFileNotCreated() {
        TempHome home;
        store::Database other;
        const QString path = home.path(QStringLiteral("Data/none.dat"));
        QVERIFY(!other.open(path, store::defaultDatabasePassword()));
        // SQLite can create a file that is missing when it opens it, so a mistyped path must not
        // leave an empty database behind.
        QVERIFY(!QFile::exists(path));
    }

    // A file opened to be read only is read as it lies, whatever its name holds: nothing is
    // written to it or created beside it, and the same key is asked for.
    void readOnlyOpeningLeavesTheFileAsItIs() {
        HYJF_FILE_ONLY();
        TempHome home;
        // Closed before copying, so that the copy is taken from a file no connection is working
        // on.
        home.db().close();
        // Characters a URI gives a meaning to ('?' is no name's on Windows).
#ifdef _WIN32
        const QString query = QStringLiteral("&");
#else
        const QString query = QStringLiteral("?");
#endif
        // Only %1 is filled in, being the lowest place marker; %20 stays as it stands. With "?"
        // the folder is named "备份 #1?a=%20". In a URI, # starts a fragment, ? a query and %20
        // means a space, so a path passed on unescaped would point elsewhere.
        const QString folder = home.path(QStringLiteral("备份 #1%1a=%20").arg(query));
        QVERIFY(QDir().mkpath(folder));
        const QString name = QStringLiteral("会员 #2%1.bak").arg(query);
        const QString copy = folder + QLatin1Char('/') + name;
        QVERIFY(QFile::copy(home.home().databasePath(), copy));
        const auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Read before any opening, to be compared byte for byte once the reader is closed.
        const QByteArray before = bytes(copy);

        store::Database reader;
        QVERIFY(!reader.openReadOnly(copy, "not the password"));
        // The path with an x added does not exist, so this one must fail for lack of a file, not
        // because of the key.
        QVERIFY(!reader.openReadOnly(copy + QStringLiteral("x"), store::defaultDatabasePassword()));
        QVERIFY(reader.openReadOnly(copy, store::defaultDatabasePassword()));
        QCOMPARE(reader.scalar(QStringLiteral("select count(*) from czygl"))->toInt(), 1);
        // Even with the right key, a write has to be refused on this connection.
        QVERIFY(!reader.execute(QStringLiteral("delete from czygl")));
        reader.close();
        QCOMPARE(bytes(copy), before);
        // Exactly one name in the folder: no journal or other side file may remain, and the failed
        // open with the x must not have created one.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
    }

    void createRefusesExistingFile() {
        HYJF_FILE_ONLY();
        TempHome home;
        const store::Result again =
            store::createDatabaseFile(home.home().databasePath(), store::defaultDatabasePassword());
        QVERIFY(!again.ok());
        // The Admin row is still there, so the refused creation did not empty the existing file.
        QCOMPARE(home.db().scalar(QStringLiteral("select count(*) from czygl"))->toInt(), 1);
    }

    void newDatabaseContents() {
        TempHome home;
        auto& db = home.db();
        // Counts the tables in the schema lists, skipping their other statements such as indexes.
        // A table added to one of those lists is then expected below without changing the number
        // 15, which stands for the remaining tables.
        int moreTables = 0;
        for (const QString& sql : store::storedValueSchema() + store::countCardSchema() +
                                      store::auditSchema() + store::summarySchema() +
                                      store::saveKeySchema())
            moreTables += sql.startsWith(QStringLiteral("CREATE TABLE")) ? 1 : 0;
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' "
                                          "and name not in ('sqlite_sequence','sjkbb')"))
                     ->toInt(),
                 15 + moreTables);
        const auto admin = db.query(QStringLiteral("select yhm,mm,zt,qx from czygl"));
        QVERIFY(admin && admin->size() == 1);
        QCOMPARE(admin->at(0).at(0).toString(), QStringLiteral("Admin"));
        QCOMPARE(admin->at(0).at(1).toString(), QString());
        QCOMPARE(admin->at(0).at(2).toString(), QStringLiteral("可用"));
        QVERIFY(admin->at(0).at(3).toString().contains(QStringLiteral("操作员管理")));
        // Builds one sum over all permission columns. With each column holding 0 or 1 and a single
        // operator row, the total equals the number of columns only if every permission is on.
        QString sum = QStringLiteral("select ");
        for (int i = 1; i <= store::permissionCount; ++i)
            sum += (i > 1 ? QStringLiteral("+") : QString()) + store::permissionColumn(i);
        QCOMPARE(db.scalar(sum + QStringLiteral(" from czygl"))->toInt(), store::permissionCount);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from xpsz where id=1"))->toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from zdbk where id=1"))->toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(xm) from zdbh"))->toString(),
                 QStringLiteral("消费单号,兑换单号,储值单号,计次单号"));
        QCOMPARE(db.scalar(QStringLiteral("select count(distinct bm) from lbsz"))->toInt(), 11);
        // The inner select sorts by bh first, so that group_concat sees the fields in list order.
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(zdm) from "
                                          "(select zdm from lbsz where bm='hy' order by bh)"))
                     ->toString(),
                 QStringLiteral("hykh,klb,hyxm,xb,sfzh,srlx,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz,bz,"
                                "tjrkh,tjrxm,tcbl"));
        const store::Fetched<bool> temp = store::hasTempTable(db);
        QVERIFY(temp && *temp);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version"))->toInt(), store::schemaVersion);
    }

    // Every lbsz row names a real column of its table, so the list loader never refuses a
    // row of a new database; the ledgers' list layouts name the columns their tables have.
    void listDefaultsNameRealColumns() {
        TempHome home;
        for (const store::TableDef& ledger : store::ledgerTables()) {
            const auto info =
                home.db().query(QStringLiteral("PRAGMA table_info(%1)").arg(ledger.name));
            QVERIFY(info);
            QStringList have;
            // In the rows of table_info, column 0 is the position and column 1 the name.
            for (const auto& column : *info)
                have << column.at(1).toString();
            for (const store::ColumnDef& column : ledger.columns)
                QVERIFY2(have.contains(column.name), qPrintable(ledger.name + u'.' + column.name));
        }
        const auto rows = home.db().query(QStringLiteral("select bm,zdm from lbsz"));
        QVERIFY(rows);
        for (const auto& row : *rows) {
            // The lookup gives null for a table it does not know; the check below tests that
            // before asking for the column.
            const store::TableDef* t = store::listTable(row.at(0).toString());
            QVERIFY2(t && t->hasColumn(row.at(1).toString()),
                     qPrintable(row.at(0).toString() + QLatin1Char('.') + row.at(1).toString()));
        }
    }

    void transactionRollsBackUnlessCommitted() {
        TempHome home;
        auto& db = home.db();
        {
            // The outer transaction commits A although the inner one, left without a commit, takes
            // B back. C shows that an outermost transaction ending without a commit undoes its
            // work as well. Only A remains.
            store::Transaction tx(db);
            QVERIFY(db.execute(QStringLiteral("insert into klb(klb) values(?)"),
                               {QStringLiteral("A")}));
            {
                store::Transaction inner(db);
                QVERIFY(db.execute(QStringLiteral("insert into klb(klb) values('B')")));
            } // inner part undone
            QVERIFY(tx.commit());
        }
        {
            store::Transaction tx(db);
            QVERIFY(db.execute(QStringLiteral("insert into klb(klb) values('C')")));
        } // never committed
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(klb) from klb"))->toString(),
                 QStringLiteral("A"));
        QVERIFY(!db.inTransaction());
    }

    // A bulk rewrite with the card indexes set aside: they come back, still unique, and a
    // rewrite that would break them, or that fails, leaves rows and indexes as they were.
    void rewriteWithoutIndexes() {
        TempHome home;
        auto& db = home.db();
        // Names sorted into one text, so the indexes before and after can be compared as a whole.
        const QString indexes = QStringLiteral(
            "select group_concat(name) from (select name from sqlite_master where type='index'"
            " and tbl_name='hy' and sql like '%hykh%' order by name)");
        const QString before = db.scalar(indexes)->toString();
        QVERIFY(before.contains(QStringLiteral("hy_hykh")));
        for (const char* card : {"a1", "a2", "a3"})
            QVERIFY(db.execute(QStringLiteral("insert into hy(hykh) values(?)"),
                               {QString::fromLatin1(card)}));
        // True only if the statement ran, the indexes were rebuilt and the commit went through. On
        // failure the && skips the commit, and the transaction undoes rows and dropped indexes
        // together when it ends.
        const auto rewrite = [&](const char* sql) {
            store::Transaction tx(db);
            return store::withoutIndexesOn(db, QStringLiteral("hy"), QStringLiteral("hykh"),
                                           [&] { return db.execute(QString::fromLatin1(sql)); }) &&
                   tx.commit();
        };
        QVERIFY(rewrite("update hy set hykh=upper(hykh)"));
        QVERIFY(!rewrite("update hy set hykh='same'")); // the unique rebuild refuses
        // Here the statement itself fails, before the indexes are rebuilt.
        QVERIFY(!rewrite("update hy set nonexistent=1"));
        // Only the first rewrite took effect: a1 became A1, and the two refused ones left no
        // trace.
        QCOMPARE(db.scalar(QStringLiteral(
                               "select group_concat(hykh) from (select hykh from hy order by id)"))
                     .value(),
                 QVariant(QStringLiteral("A1,A2,A3")));
        QCOMPARE(db.scalar(indexes)->toString(), before);
        // The card A1 exists by now and letter case does not count, so a1 must still be refused.
        // An index that came back under its old name but without being unique would let it in.
        QVERIFY(!db.execute(QStringLiteral("insert into hy(hykh) values('a1')")));
        // Outside a transaction nothing is dropped.
        QVERIFY(!store::withoutIndexesOn(db, QStringLiteral("hy"), QStringLiteral("hykh"),
                                         [] { return true; }));
        QCOMPARE(db.scalar(indexes)->toString(), before);
    }

    void boundValuesRoundTrip() {
        TempHome home;
        auto& db = home.db();
        // Holds both kinds of quote and a complete statement. Pasted into the SQL it would end the
        // string early; bound as a value it has to come back unchanged.
        const QString odd = QStringLiteral("O'Brien\"; drop table hy; --");
        QVERIFY(
            db.execute(QStringLiteral("insert into hy(hykh,hyxm,sr,jf,ktgsbz) values(?,?,?,?,?)"),
                       {QStringLiteral("001"), odd, QDate(2024, 3, 5), 9.5, true}));
        const auto rows = db.query(QStringLiteral("select hyxm,sr,jf,ktgsbz from hy where hykh=?"),
                                   {QStringLiteral("001")});
        QVERIFY(rows && rows->size() == 1);
        QCOMPARE(rows->at(0).at(0).toString(), odd);
        // A bound date is stored as ISO text, and a bool as the number 1, as the last check shows.
        QCOMPARE(rows->at(0).at(1).toString(), QStringLiteral("2024-03-05"));
        QCOMPARE(rows->at(0).at(2).toDouble(), 9.5);
        QCOMPARE(rows->at(0).at(3).toLongLong(), 1);
        // A statement that cannot be prepared is reported as a failure by both calls, with
        // execute() and with query().
        QVERIFY(!db.execute(QStringLiteral("select * from nosuchtable")));
        QVERIFY(!db.query(QStringLiteral("select * from nosuchtable")));
    }

    void timestampAndDocumentNumber() {
        const QString at = store::timestampText(QDate(2024, 3, 5), QTime(8, 7, 6));
        QCOMPARE(at, QStringLiteral("2024-03-05 08:07:06"));
        QCOMPARE(at.left(10), QStringLiteral("2024-03-05"));
        // Holds because each part is padded to a fixed width: "08" sorts before "18". Without the
        // zero, "8" would sort after "18" and stored times could not be compared as text.
        QVERIFY(at < store::timestampText(QDate(2024, 3, 5), QTime(18, 0, 0)));
        // Padded with zeros to ten digits, so 42 becomes 0000000042; a number that already has ten
        // digits is left as it is.
        QCOMPARE(store::documentNumber(0), QStringLiteral("0000000000"));
        QCOMPARE(store::documentNumber(42), QStringLiteral("0000000042"));
        QCOMPARE(store::documentNumber(1234567890), QStringLiteral("1234567890"));
    }

    void numberAndCellText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // The column type travels as an int and is turned back in the test.
        const int num = int(store::ColumnType::Number);
        QTest::newRow("half") << QVariant(9.5) << num << QStringLiteral("9.5");
        QTest::newRow("two places") << QVariant(3.33) << num << QStringLiteral("3.33");
        QTest::newRow("whole") << QVariant(100.0) << num << QStringLiteral("100");
        // In binary floating point this sum is 0.30000000000000004; the rounding error must not
        // reach the screen.
        QTest::newRow("noise") << QVariant(0.1 + 0.2) << num << QStringLiteral("0.3");
        QTest::newRow("negative") << QVariant(-12.25) << num << QStringLiteral("-12.25");
        QTest::newRow("yes") << QVariant(qint64(1)) << int(store::ColumnType::YesNo)
                             << QStringLiteral("是");
        QTest::newRow("no") << QVariant(qint64(0)) << int(store::ColumnType::YesNo)
                            << QStringLiteral("否");
        QTest::newRow("date") << QVariant(QStringLiteral("2024-03-05"))
                              << int(store::ColumnType::Date) << QStringLiteral("2024-03-05");
        // No value gives an empty cell, not "0".
        QTest::newRow("null") << QVariant() << num << QString();
    }
    void numberAndCellText() {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(store::cellText(value, store::ColumnType(type)), text);
    }

    void duplicateCheck() {
        TempHome home;
        auto& db = home.db();
        // The apostrophe shows that the name is not pasted into the SQL, where it would end the
        // string, and that the message quotes it unchanged.
        const QString name = QStringLiteral("金'卡");
        QVERIFY(db.execute(QStringLiteral("insert into klb(klb) values(?)"), {name}));
        const qint64 id = db.lastInsertId();
        const store::Result dup = store::checkUnique(
            db, QStringLiteral("卡类别名称"), QStringLiteral("klb"), QStringLiteral("klb"), name);
        QVERIFY(!dup.ok());
        QCOMPARE(dup.message(), QStringLiteral("卡类别名称重复,已经存在'金'卡',请重新输入!"));
        // With its own id passed in, a row is not its own duplicate, so a record can be saved
        // without changing its name.
        QVERIFY(store::checkUnique(db, QStringLiteral("卡类别名称"), QStringLiteral("klb"),
                                   QStringLiteral("klb"), name, id)
                    .ok());
        QVERIFY(store::checkUnique(db, QStringLiteral("卡类别名称"), QStringLiteral("klb"),
                                   QStringLiteral("klb"), QStringLiteral("银卡"))
                    .ok());
    }

    // Operator names, category names and card numbers differing only in the case of
    // ASCII letters are the same value, for the check and for the unique index; empty card
    // numbers and category names may repeat.
    void duplicatesIgnoreCase_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("emptyRepeats");
        QTest::newRow("operator") << u"czygl"_qs << u"yhm"_qs << u"zhang3"_qs << u"ZHANG3"_qs
                                  << false;
        QTest::newRow("category") << u"klb"_qs << u"klb"_qs << u"VIP金卡"_qs << u"vip金卡"_qs
                                  << true;
        QTest::newRow("card number")
            << u"hy"_qs << u"hykh"_qs << u"ab001"_qs << u"AB001"_qs << true;
    }
    void duplicatesIgnoreCase() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, emptyRepeats);
        TempHome home;
        auto& db = home.db();
        // Placeholders stand for values only, so the table and column names have to be part of the
        // statement text. They come from the fixed rows above.
        const QString insert = QStringLiteral("insert into %1(%2) values(?)").arg(table, column);
        QVERIFY(db.execute(insert, {stored}));
        // Fetched right after the insert it belongs to, since a later insert would replace it.
        const qint64 id = db.lastInsertId();

        const store::Result dup = store::checkUnique(db, u"名称"_qs, table, column, typed);
        QVERIFY(!dup.ok());
        // The message quotes the name as typed, not the stored spelling that it collides with:
        // ZHANG3, although zhang3 is in the table.
        QCOMPARE(dup.message(), u"名称重复,已经存在'"_qs + typed + u"',请重新输入!"_qs);
        QVERIFY(store::checkUnique(db, u"名称"_qs, table, column, typed, id).ok());
        // Bypasses the check, so it is the unique index itself that has to refuse the other
        // spelling.
        QVERIFY(!db.execute(insert, {typed}));
        // True only if two empty values can be stored one after the other, as for cards and
        // categories. Operator names do not allow it.
        QCOMPARE(db.execute(insert, {QString()}) && db.execute(insert, {QString()}), emptyRepeats);
    }

    // A check that cannot run reports that, not a duplicate and not a unique value.
    void duplicateCheckThatCannotRun() {
        TempHome home;
        auto& db = home.db();
        // Without its table the query behind the check fails, and that must be told apart from
        // both a duplicate and a free name.
        QVERIFY(db.execute(u"drop table klb"_qs));
        const store::Result r =
            store::checkUnique(db, u"卡类别名称"_qs, u"klb"_qs, u"klb"_qs, u"金卡"_qs);
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), u"读取数据失败，无法检查卡类别名称是否重复。"_qs);
    }

    // Closing and reopening the connection under a live transaction: the transaction
    // ends quietly, and later saves on the new connection work and nest as before.
    void transactionAcrossReopen() {
        TempHome home;
        auto& db = home.db();
        {
            // Outlives the connection it began on. Closing the database ends the engine's
            // transaction and with it the row 'lost', but this object is still there when the new
            // connection starts to work.
            store::Transaction stale(db);
            QVERIFY(stale.ok());
            QVERIFY(db.execute(u"insert into klb(klb) values('lost')"_qs));
            db.close();
            QVERIFY(store::openHomeDatabase(db, home.home(), store::defaultDatabasePassword()));
            {
                // Must count as an outermost transaction on the new connection, not as nested in
                // the stale one; otherwise its commit would wait for an outer commit that does not
                // come.
                store::Transaction tx(db);
                QVERIFY(db.execute(u"insert into klb(klb) values('kept')"_qs));
                QVERIFY(tx.commit());
            }
            // Its work is gone, so the commit must report failure instead of claiming that the row
            // was saved.
            QVERIFY(!stale.commit());
        } // the stale one ends here
        {
            // Run after the stale object has ended, to show that its end did not upset the
            // nesting: the inner commit joins the outer one, and the outer one makes it last.
            store::Transaction outer(db);
            QVERIFY(outer.ok());
            {
                store::Transaction inner(db);
                QVERIFY(inner.ok());
                QVERIFY(db.execute(u"insert into klb(klb) values('later')"_qs));
                QVERIFY(inner.commit());
            }
            QVERIFY(outer.commit());
        }
        QVERIFY(!db.inTransaction());
        // 'lost' went with the old connection, while 'kept' survived the end of the stale
        // transaction, which therefore rolled back nothing on the new one.
        QCOMPARE(db.scalar(u"select group_concat(klb) from klb"_qs)->toString(), u"kept,later"_qs);
    }
};

HYJF_TEST(DatabaseTest)
#include "DatabaseTest.moc"
