// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MainWindow.h"
#include "app/ui/Startup.h"
#include "maintenance/BackupService.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the paintings of the widgets with one object name.
class PaintCounter : public QObject {
public:
    // The filter sits on the application because the notice does not exist yet when counting
    // starts. There it sees the events of all widgets and picks them out by name.
    explicit PaintCounter(QString name) : name_(std::move(name)) {
        QApplication::instance()->installEventFilter(this);
    }
    int paints = 0;

protected:
    // Returns false for every event, so the widgets still receive their paintings and the counting
    // changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == name_)
            ++paints;
        return false;
    }

private:
    QString name_;
};

} // namespace

// These tests follow steps that cross several objects: closing with its backup, and restoring with
// its new login. Questions and files are queued in the ScriptedPrompt beforehand, because each
// step runs to its end inside one call.
class RestoreAndExitTest : public QObject {
    Q_OBJECT
private slots:
    // Closing offers the automatic backup only to an operator allowed to back up.
    void automaticBackupOnlyWithTheRight_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("holds 数据备份") << true;
        QTest::newRow("without it") << false;
    }
    void automaticBackupOnlyWithTheRight() {
        QFETCH(bool, allowed);
        testing::TempHome home;
        testing::ScriptedPrompt prompt;
        // The refused clerk holds Restore, so the row shows that the offer depends on the Backup
        // right itself and not on holding some right.
        testing::addOperator(home.db(), u"clerk"_s,
                             allowed ? QList<auth::Right>{auth::Right::Backup}
                                     : QList<auth::Right>{auth::Right::Restore});
        auto db = std::make_unique<store::Database>();
        QVERIFY(db->open(home.home().databasePath(), store::defaultDatabasePassword()).ok());
        app::MainWindow window(std::move(db), home.home(), app::ShopSettings{});
        window.setDatabaseKey(store::defaultDatabasePassword());
        window.setOperator(u"clerk"_s);
        window.show();
        // Answers are taken in the order of the questions. Without the right the second one is
        // simply left over.
        prompt.answer(true); // leave
        prompt.answer(true); // back up
        // The notice appears and goes within close(), so the counter must be there before it.
        PaintCounter notice(u"备份提示"_s);
        window.close();
        QStringList expected{u"确定要退出本系统吗？"_s};
        if (allowed)
            expected << u"是否进行数据备份 ？\r\n强烈建议每天至少做一次数据备份。"_s;
        // The order counts too: the backup is offered only after the question about leaving.
        QCOMPARE(prompt.texts(), expected);
        // The list is empty when the folder does not exist, so the row without the right needs no
        // folder.
        const QStringList archives = QDir(home.path(u"Backup"_s)).entryList(QDir::Files);
        QCOMPARE(archives.size(), allowed ? 1 : 0);
        if (allowed)
            QVERIFY(archives.first().startsWith(u"会员积分自动备份_"_s));
        // The program ends right after the closing: the notice has been seen by then, and
        // it is gone.
        QCOMPARE(notice.paints > 0, allowed);
        // The paint count shows that the notice was seen, and this list shows that it is no longer
        // visible.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.begin(), windows.end(), [](const QWidget* w) {
            return w->objectName() == u"备份提示"_s && w->isVisible();
        }));
    }

    // After a restore the operators are those of the backup, and the next operator is the
    // one who logs in against them.
    void restoreAsksForANewLogin() {
        testing::TempHome home;
        testing::addOperator(home.db(), u"old"_s);
        const QString bak = home.path(u"b.bak"_s);
        QVERIFY(maintenance::BackupService(home.db(), store::defaultDatabasePassword())
                    .backUp(bak)
                    .ok());
        // Deleted after the backup, so the live file now holds Admin alone and the backup holds
        // Admin and old. This difference tells later which file is in place.
        QVERIFY(home.db().execute(u"delete from czygl where yhm='old'"_s));
        home.db().close();

        testing::ScriptedPrompt prompt;
        app::Startup startup(home.home());
        startup.screenSize = [] { return QSize(1280, 1024); };
        // One name for each login: Admin at the start, old after the restore.
        QStringList logins{u"Admin"_s, u"old"_s};
        QStringList operatorsSeen;
        startup.login = [&](const platform::DataHome& h, const QByteArray& key) {
            // The login opens the file itself with the key it is given, so the names it reads show
            // the state of the database at that moment.
            store::Database db;
            if (db.open(h.databasePath(), key))
                operatorsSeen << db.scalar(u"select group_concat(yhm) from czygl"_s)->toString();
            return logins.takeFirst();
        };
        QVERIFY(startup.start());
        // The pointer is used again after the restore, so the same window must go on with the new
        // operator.
        app::MainWindow* window = startup.mainWindow();
        // Windows the first operator left open (a message window, say) are closed before
        // the next one logs in.
        const QPointer<QDialog> child = new QDialog(window);
        child->show();
        // This dialog has no parent, so closing the children of the main window alone would miss
        // it.
        QDialog alone;
        alone.show();
        QStringList openAtLogin;
        // A copy of the first login function. The new one captures by reference, so calling
        // startup.login from it would call itself without end.
        const auto recordOperators = startup.login;
        startup.login = [&](const platform::DataHome& h, const QByteArray& key) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != window)
                    openAtLogin << QString::fromLatin1(w->metaObject()->className());
            return recordOperators(h, key);
        };
        // Confirms the restore. This and the file must be queued before the trigger, which returns
        // only after the new login.
        prompt.answer(true);
        prompt.files << bak;
        window->findChild<QAction*>(u"数据恢复"_s)->trigger();
        // An empty list alone would also fit a login that never ran. The two entries in
        // operatorsSeen below rule that out.
        QCOMPARE(openAtLogin, QStringList());
        QVERIFY(!child || !child->isVisible());
        QVERIFY(!alone.isVisible());
        QCOMPARE(prompt.lastText(), u"恢复成功!请重新登录。"_s);
        // The second entry has old again, so the login came after the file was replaced.
        QCOMPARE(operatorsSeen, (QStringList{u"Admin"_s, u"Admin,old"_s}));
        QCOMPARE(window->session().operatorName, u"old"_s);
        QCOMPARE(window->findChild<QLabel*>(u"操作员面板"_s)->text(), u" 操作员：old"_s);
        QVERIFY(window->database().isOpen());
    }
};

HYJF_TEST(RestoreAndExitTest)
#include "RestoreAndExitTest.moc"
