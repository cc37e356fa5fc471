// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/AuditLog.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/Summary.h"
#include "store/Upgrade.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Row n of the log is stamped with this time plus its day offset plus n seconds: row 3 reads
// 2026-03-05 09:00:03, row 5 reads 2026-03-06 09:00:05. The list test takes its first day from
// here as well, which keeps its date ranges in step with the rows.
const QDateTime kMorning(QDate(2026, 3, 5), QTime(9, 0, 0));

// A log of five rows written as the saves write them, each in its own transaction: two
// operators, three actions, two cards, on two days.
struct SmallLog {
    // db() returns a reference into this member, so a test keeps its SmallLog alive for as long as
    // it uses the database.
    TempHome home;

    // The tests count on ids 1 to 5 in the order of this table. A row added, moved or reworded
    // here changes the expected ids, the tampered rows and the drop-down texts.
    SmallLog() {
        const struct {
            const char16_t* who;
            const char16_t* action;
            const char16_t* card;
            int day;
        } rows[] = {
            {u"Admin", u"增加积分", u"A001", 0}, {u"小王", u"修改会员", u"A001", 0},
            {u"小王", u"增加积分", u"B002", 0},  {u"Admin", u"删除会员", u"B002", 1},
            {u"小王", u"增加积分", u"A001", 1},
        };
        // One counter feeds the row text, the jf values and the seconds. For n = 3 the entry is
        // row "3", jf goes from 30 to 35 and the time is three seconds past nine, so no two rows
        // have the same content.
        int n = 0;
        for (const auto& r : rows) {
            store::Transaction tx(db());
            store::AuditEntry entry;
            entry.action = QString::fromUtf16(r.action);
            entry.table = u"hy"_s;
            entry.row = QString::number(++n);
            entry.card = QString::fromUtf16(r.card);
            entry.before = {{u"jf"_s, n * 10}};
            entry.after = {{u"jf"_s, n * 10 + 5}};
            entry.operatorName = QString::fromUtf16(r.who);
            // The conditions run left to right, so nothing is appended without a working
            // transaction or committed after a failed append. A constructor can't return a
            // failure, and a half-filled log would make later results misleading, so qFatal ends
            // the run.
            if (!tx.ok() || !store::appendAudit(db(), entry, kMorning.addDays(r.day).addSecs(n)) ||
                !tx.commit())
                qFatal("fixture: %s", qPrintable(db().lastError()));
        }
    }
    store::Database& db() { return home.db(); }
    // Tampering needs the triggers out of the way, as someone editing the file would have.
    void dropTriggers() {
        // Both triggers go, since the tampering cases delete rows as well as update them.
        for (const QString& t : {u"czrz_no_update"_s, u"czrz_no_delete"_s})
            QVERIFY(db().execute(u"drop trigger "_s + t));
    }
    QString hashOf(qint64 id) {
        return db().scalar(u"select hx from czrz where id=?"_s, {id})->toString();
    }
    // The hash a forger computes for row `id` with the columns as they now are.
    QString forgedHash(qint64 id, const QString& previous) {
        // The columns are picked by position below, so this select list and the argument order of
        // auditHash must agree. The link qhx isn't read here: the caller passes it in as
        // `previous`.
        const store::Rows r =
            *db().query(u"select sj,czy,dz,bm,jl,hykh,qz,hz,yy from czrz where id=?"_s, {id});
        const store::Row& c = r.first();
        // The id is hashed along with the content, so a row moved to another id no longer fits its
        // old hash even if its columns are untouched.
        return store::auditHash(previous, id, c[0].toString(), c[1].toString(), c[2].toString(),
                                c[3].toString(), c[4].toString(), c[5].toString(), c[6].toString(),
                                c[7].toString(), c[8].toString());
    }
};

} // namespace

// Lets AuditFilter be a column type for QTest::addColumn and QFETCH. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(audit::AuditFilter)

class AuditLogTest : public QObject {
    Q_OBJECT
private slots:
    // Each kind of tampering is found at its place: the first row whose link no longer holds,
    // with what is wrong there; the untouched log holds.
    void tamperingIsFoundAtItsPlace_data() {
        QTest::addColumn<QString>("tamper");
        // 0 means that no row is bad, and goes with an empty problem text.
        QTest::addColumn<qint64>("firstBad");
        QTest::addColumn<QString>("problem");
        // The triggers are dropped in this case too, so it also shows that their absence alone
        // doesn't count as a broken chain.
        QTest::newRow("untouched") << u"none"_s << qint64(0) << QString();
        // Row 3 keeps its old hx while hz changes, so the row contradicts itself and is named
        // directly.
        QTest::newRow("a row changed")
            << u"change"_s << qint64(3) << u"第 3 条的内容与校验值不符（记录被改动）"_s;
        // Row 3 now agrees with its new hx, but row 4 still carries the old one in qhx. The break
        // therefore shows one row after the change.
        QTest::newRow("a row changed, its hash made again")
            << u"change and rehash"_s << qint64(4)
            << u"第 4 条与上一条接不上（上一条被改动、删除或有记录被插入）"_s;
        // Ids run 1, 2, 4, 5. Row 4 doesn't link to row 2 either, yet the expected text is the one
        // for the gap, so a missing id has to be told ahead of a wrong link.
        QTest::newRow("a row deleted")
            << u"delete"_s << qint64(4) << u"第 4 条之前缺少记录（记录被删除）"_s;
        // The old row 4 now has id 5 and fails twice: its qhx isn't the hash of the new row 4, and
        // its own hash was made with id 4. The expected text requires the link to be reported
        // ahead of the content.
        QTest::newRow("a row inserted, the later ones moved up")
            << u"insert"_s << qint64(5)
            << u"第 5 条与上一条接不上（上一条被改动、删除或有记录被插入）"_s;
        // The first row has no row before it, so only its own content can give the change away.
        QTest::newRow("the first row changed")
            << u"change first"_s << qint64(1) << u"第 1 条的内容与校验值不符（记录被改动）"_s;
    }
    void tamperingIsFoundAtItsPlace() {
        QFETCH(QString, tamper);
        QFETCH(qint64, firstBad);
        QFETCH(QString, problem);
        SmallLog log;
        store::Database& db = log.db();
        log.dropTriggers();
        if (tamper == u"change"_s || tamper == u"change and rehash"_s) {
            QVERIFY(db.execute(u"update czrz set hz='{\"jf\":\"3500\"}' where id=3"_s));
            // The hash is made after the update above, because forgedHash reads the columns back
            // from the table. Row 2's hash is the link that row 3 already holds.
            if (tamper == u"change and rehash"_s)
                QVERIFY(db.execute(u"update czrz set hx=? where id=3"_s,
                                   {log.forgedHash(3, log.hashOf(2))}));
        } else if (tamper == u"change first"_s) {
            QVERIFY(db.execute(u"update czrz set czy='小王' where id=1"_s));
        } else if (tamper == u"delete"_s) {
            QVERIFY(db.execute(u"delete from czrz where id=3"_s));
        } else if (tamper == u"insert"_s) {
            // A row slipped in after row 3 whose own link and hash are right; the rows after
            // it move up one id, and the first of them no longer links.
            QVERIFY(db.execute(u"update czrz set id=id+100 where id>3"_s));
            // Going through ids above 100 keeps moved rows clear of those not yet moved: 4 becomes
            // 104 and then 5, 5 becomes 105 and then 6. A plain id+1 would put row 4 on id 5 while
            // the old row 5 still had it.
            QVERIFY(db.execute(u"update czrz set id=id-99 where id>100"_s));
            const QString previous = log.hashOf(3);
            // hx goes in empty and is filled by the next statement, since forgedHash needs the row
            // in the table before it can read its columns.
            QVERIFY(db.execute(u"insert into czrz(id,sj,czy,dz,bm,jl,hykh,qz,hz,yy,qhx,hx) "
                               "values(4,'2026-03-05 09:00:03','Admin','增加积分','hy','9',"
                               "'A001','','','',?,'')"_s,
                               {previous}));
            QVERIFY(
                db.execute(u"update czrz set hx=? where id=4"_s, {log.forgedHash(4, previous)}));
        }
        const store::Fetched<store::AuditChain> chain = store::checkAuditChain(db);
        // This asks only whether the check could run. A broken chain is still a fetched result,
        // and its verdict is in the fields.
        QVERIFY(chain);
        QCOMPARE(chain->firstBadId, firstBad);
        QCOMPARE(chain->problem, problem);
        QCOMPARE(chain->intact(), firstBad == 0);
        // The count covers the whole table even when the break comes early: 5 rows with row 1
        // changed, 4 after the deletion, 6 after the insertion.
        QCOMPARE(chain->rows, db.scalar(u"select count(*) from czrz"_s)->toLongLong());
        QCOMPARE(audit::brokenChainText(*chain),
                 problem.isEmpty() ? QString() : u"操作日志校验失败："_s + problem);
    }

    // The log refuses every change and removal, whoever asks.
    void triggersRefuseUpdateAndDelete_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("update") << u"update czrz set hz='' where id=2"_s << u"操作日志不能修改"_s;
        QTest::newRow("delete") << u"delete from czrz where id=5"_s << u"操作日志不能删除"_s;
        // A delete without a condition is tried separately because SQLite has a shortcut for
        // emptying a table, which it uses only when the table has no triggers.
        QTest::newRow("delete all") << u"delete from czrz"_s << u"操作日志不能删除"_s;
    }
    void triggersRefuseUpdateAndDelete() {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        SmallLog log;
        QVERIFY(!log.db().execute(sql));
        // The trigger's text is searched for within the error, as the database layer may put words
        // of its own around it.
        QVERIFY2(log.db().lastError().contains(refusal), qPrintable(log.db().lastError()));
        // A refused statement must leave nothing half done: all five rows are still there, and the
        // chain check after this shows their content is unchanged.
        QCOMPARE(log.db().scalar(u"select count(*) from czrz"_s)->toInt(), 5);
        QVERIFY(store::checkAuditChain(log.db())->intact());
    }

    // The list's conditions, each alone and together, and its order: newest first.
    void listFiltersAndOrder_data() {
        QTest::addColumn<audit::AuditFilter>("filter");
        QTest::addColumn<QList<qint64>>("ids");
        const QDate first = kMorning.date();
        // Starts from a default filter and lets the callback set just the fields a case is about,
        // so the other conditions stay off.
        const auto filter = [](const std::function<void(audit::AuditFilter&)>& set) {
            audit::AuditFilter f;
            set(f);
            return f;
        };
        const auto days = [&filter](QDate from, QDate to) {
            return filter([&](audit::AuditFilter& f) {
                f.byDate = true;
                f.from = from;
                f.to = to;
            });
        };
        QTest::newRow("everything") << audit::AuditFilter{} << QList<qint64>{5, 4, 3, 2, 1};
        // Both ends are the same day, and rows written after nine that morning must still be
        // found, so the last day counts in full.
        QTest::newRow("first day") << days(first, first) << QList<qint64>{3, 2, 1};
        QTest::newRow("days without rows")
            << days(first.addDays(2), first.addDays(9)) << QList<qint64>{};
        QTest::newRow("operator") << filter([](auto& f) { f.operatorName = u"小王"_s; })
                                  << QList<qint64>{5, 3, 2};
        QTest::newRow("action") << filter([](auto& f) { f.action = u"增加积分"_s; })
                                << QList<qint64>{5, 3, 1};
        // Rows 3 and 4 hold B002 without spaces, so the typed card has to be trimmed before it is
        // compared.
        QTest::newRow("card, spaces around")
            << filter([](auto& f) { f.card = u" B002 "_s; }) << QList<qint64>{4, 3};
        // Each condition removes something the others leave. The two days cover all five rows, the
        // card leaves 5, 2 and 1, the operator 5 and 2, and the action only 5.
        audit::AuditFilter all = days(first, first.addDays(1));
        all.operatorName = u"小王"_s;
        all.action = u"增加积分"_s;
        all.card = u"A001"_s;
        QTest::newRow("all together") << all << QList<qint64>{5};
        // Typed text is a value, never SQL or a pattern.
        QTest::newRow("quote and wildcard")
            << filter([](auto& f) { f.operatorName = u"小%' or 1=1 --"_s; }) << QList<qint64>{};
    }
    void listFiltersAndOrder() {
        QFETCH(audit::AuditFilter, filter);
        QFETCH(QList<qint64>, ids);
        SmallLog log;
        store::ListModel model(log.db());
        // The number of rows is compared right after load, so the model must not put off counting.
        model.setCounting(store::ListModel::Counting::AtOnce);
        const store::Fetched<qint64> rows = model.load(audit::auditQuery(filter));
        QVERIFY2(rows, qPrintable(rows.message()));
        QCOMPARE(*rows, qint64(ids.size()));
        QCOMPARE(listedIds(model), ids);
    }

    // The drop-downs offer each operator and action once, in text order.
    void loggedOperatorsAndActions() {
        SmallLog log;
        // Admin wrote two rows and 小王 three, yet each name comes once. The inner parentheses keep
        // the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(*audit::loggedOperators(log.db()), (QStringList{u"Admin"_s, u"小王"_s}));
        QCOMPARE(*audit::loggedActions(log.db()),
                 (QStringList{u"修改会员"_s, u"删除会员"_s, u"增加积分"_s}));
        // A file without log entries gives an empty list, not a failure, so the drop-downs can
        // still be filled.
        TempHome empty;
        QCOMPARE(*audit::loggedOperators(empty.db()), QStringList());
    }

    // A new file and one brought up from version 5 show the same columns: the readable ones,
    // with the two hashes offered by the column chooser only.
    void listColumnsOfNewAndUpgradedFiles() {
        const QStringList shown{u"时间"_s,     u"操作员"_s, u"操作"_s,   u"表"_s,  u"记录"_s,
                                u"会员卡号"_s, u"修改前"_s, u"修改后"_s, u"原因"_s};
        TempHome fresh;
        // Begins as a new file and is taken back to version 5 below, so the upgrade has to rebuild
        // what was removed.
        TempHome upgraded;
        store::Database& old = upgraded.db();
        // Version 5 had neither the log, nor the summary tables (nor what keeps them), nor
        // their list settings.
        static const QRegularExpression created(u"^CREATE (TABLE|TRIGGER) (\\w+)"_s);
        // The captured kind and name turn each create statement into its drop. Statements of other
        // kinds are passed over, as indexes go with their table. So do triggers, which is why "if
        // exists" is needed.
        for (const QString& sql : store::auditSchema() + store::summarySchema()) {
            const QRegularExpressionMatch m = created.match(sql);
            if (m.hasMatch())
                QVERIFY(old.execute(u"drop "_s + m.captured(1) + u" if exists "_s + m.captured(2)));
        }
        QVERIFY(old.execute(u"delete from lbsz where bm='czrz'"_s));
        // Set last, once the content matches that version, so that the upgrade starts from 5 and
        // runs the later steps.
        QVERIFY(old.execute(u"PRAGMA user_version = 5"_s));
        const store::Result up = store::upgradeDatabase(old);
        QVERIFY2(up, qPrintable(up.message() + old.lastError()));

        for (store::Database* db : {&fresh.db(), &old}) {
            store::ListModel model(*db);
            QVERIFY(model.load(audit::auditQuery({})));
            QStringList titles;
            for (const store::ListColumn& c : model.columns())
                titles << c.title;
            QCOMPARE(titles, shown);
            // The titles above show only that the hashes are absent from the list. This shows that
            // they still have settings rows, with xs=0, which a missing setting would not give.
            QCOMPARE(db->scalar(u"select group_concat(zdm) from lbsz where bm='czrz' and xs=0"_s)
                         ->toString(),
                     u"qhx,hx"_s);
        }
    }
};

HYJF_TEST(AuditLogTest)

#include "AuditLogTest.moc"
