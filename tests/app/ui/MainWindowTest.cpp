// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MainWindow.h"
#include "access/ui/OperatorsWindow.h"
#include "access/ui/PasswordWindow.h"
#include "app/ui/AboutWindow.h"
#include "app/ui/BackupNotice.h"
#include "app/ui/Features.h"
#include "help/ui/HelpWindow.h"
#include "members/ui/CategoryWindow.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A main window on a fresh data home for `user`, an operator holding no permission
// unless he is Admin.
struct Fixture {
    // A failed QVERIFY returns from this constructor alone, so the test goes on with a marked
    // failure. The user argument decides only which operator is stored in the database. It does
    // not change operatorName, so a test that runs as Admin has to set that field before open().
    explicit Fixture(const QString& user = u"clerk"_s, const QString& shopName = QString()) {
        if (user != u"Admin"_s)
            testing::addOperator(home.db(), user);
        // The name goes into the settings row before open() runs, because open() reads the shop
        // settings once and hands them to the window.
        QVERIFY(home.db().execute(u"update xpsz set mc=? where id=1"_s, {shopName}));
    }
    // Builds the window on its own connection to the database file of home, while home.db() stays
    // available to the test for setup. A test that wants other settings must write them before
    // this call.
    app::MainWindow& open(const auth::Commands& commands = app::featureCommands()) {
        auto db = std::make_unique<store::Database>();
        // The function returns a reference, so QVERIFY, which returns nothing, cannot be used
        // here. qFatal ends the run instead.
        if (!db->open(home.home().databasePath(), store::defaultDatabasePassword()))
            qFatal("cannot open the test database");
        // The settings must be read before the next line, which moves the connection into the
        // window and leaves db null.
        app::ShopSettings settings = app::readShopSettings(*db);
        window = std::make_unique<app::MainWindow>(std::move(db), home.home(), settings, commands);
        window->setDatabaseKey(store::defaultDatabasePassword());
        // The operator is set from operatorName, so the permission checks run against whatever
        // that field holds now, clerk by default.
        window->setOperator(user());
        window->show();
        return *window;
    }
    QString user() const { return operatorName; }

    // Members are destroyed in reverse order, so the window and its connection go before the
    // desktop, the prompt and the temporary folder they use. Keep window declared after these
    // three.
    testing::TempHome home;
    // The window is never handed this object or the desktop, yet its commands use them:
    // aFeatureCommandPlugsIn checks that the context points to exactly these two. They must
    // therefore exist before the window does.
    testing::ScriptedPrompt prompt;
    testing::RecordingDesktop desktop;
    std::unique_ptr<app::MainWindow> window;
    QString operatorName = u"clerk"_s;
};

// Watches the top-level windows while an action runs: records the class of every dialog
// and the objectName of every other window that shows, and closes dialogs at once so a
// modal window cannot hold the test.
class WindowWatch : public QObject {
public:
    // A modal dialog blocks the caller in its own event loop, but timers still fire in that loop.
    // This is how look() gets to run while runCommand() has not yet returned.
    explicit WindowWatch(const QWidget* mainWindow) : main_(mainWindow) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &WindowWatch::look);
        timer_.start();
    }
    // Runs on each timer tick and is also called directly by tests, because a window that does not
    // block may be up before the first tick has had a chance to fire.
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == main_ || !w->isVisible())
                continue;
            // A dialog is known by its class with its namespace, such as app::AboutWindow, and any
            // other window by its objectName, such as 权限提示.
            const QString name = qobject_cast<QDialog*>(w) != nullptr
                                     ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
            // A window that stays open is met again on later ticks, so a name is noted only once
            // and the tests can compare the whole list.
            if (!seen.contains(name))
                seen << name;
            // Only dialogs are closed. The permission notice is no QDialog and stays up, which
            // lets refusedFunctionsOpenNothing watch it go by itself.
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        }
    }
    // Names in the order they were first met.
    QStringList seen;

private:
    // The main window is visible throughout and would otherwise be recorded as a result of the
    // action.
    const QWidget* main_;
    QTimer timer_;
};

// Looks a button up by its visible text and returns null when no action has it. The caller must
// check before use.
QAction* toolbarAction(app::MainWindow& window, const QString& caption) {
    auto* bar = testing::child<QToolBar>(&window, u"工具条1"_s);
    for (QAction* a : bar->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Presses a toolbar button with the mouse or chooses a menu item.
void runCommand(app::MainWindow& window, const QString& where, const QString& caption) {
    // The caption means different things on the two paths: on the toolbar it is the visible text,
    // in the menu it is the objectName of the action. Any value other than toolbar takes the menu
    // path.
    if (where == u"toolbar"_s) {
        QAction* action = toolbarAction(window, caption);
        // A failure here leaves only this helper. The test is marked as failed, but its following
        // lines still run.
        QVERIFY2(action != nullptr, qPrintable(caption));
        auto* bar = testing::child<QToolBar>(&window, u"工具条1"_s);
        // The click goes to the button widget, not to the action, so the route a user takes with
        // the mouse is tested too.
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    } else {
        auto* action = window.findChild<QAction*>(caption);
        QVERIFY2(action != nullptr, qPrintable(caption));
        // The trigger is a direct call, so it returns only after a modal window opened by the
        // command has closed. A WindowWatch or an onNextModal handler must be in place beforehand.
        action->trigger();
    }
}

// Gives the button texts from left to right with a dash for each separator, so a test can compare
// order and grouping in one step.
QStringList toolbarLayout(app::MainWindow& window) {
    QStringList buttons;
    for (QAction* a : testing::child<QToolBar>(&window, u"工具条1"_s)->actions())
        buttons << (a->isSeparator() ? u"-"_s : a->text());
    return buttons;
}

// Gives one string per top-level menu, for instance 帮助(&H): 帮助|-|关于, where the dash is a
// separator. Every entry of the menu bar is taken to have a submenu.
QStringList menuLayout(app::MainWindow& window) {
    QStringList out;
    for (QAction* menuAction : window.menuBar()->actions()) {
        QStringList items;
        for (QAction* a : menuAction->menu()->actions())
            items << (a->isSeparator() ? u"-"_s : a->text());
        out << menuAction->text() + u": "_s + items.join(u'|');
    }
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once for each row of the
// slot with the same name plus _data. The window tests build a new Fixture for each run, so no
// database state passes from one row to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void menusAndToolbarAreInTheirOrder() {
        Fixture f;
        app::MainWindow& window = f.open();
        // The whole layout is compared, so an item that is added, dropped, renamed or moved across
        // a separator fails here and the list must be changed with it.
        QCOMPARE(menuLayout(window),
                 (QStringList{
                     u"系统设置(&U): 操作员及权限管理|修改密码|店铺名称及小票打印设置|-|数据备份|"
                     u"数据恢复|数据恢复[自动备份的文件]|-|积分手工清零|历史数据清理|数据初始化|"
                     u"操作日志|退出系统"_s,
                     u"会员卡管理(&P): 会员卡类别自动升级及积分规则设置|会员卡类别设置|"
                     u"新增修改会员信息|会员信息查询|全部会员信息|会员卡口头挂失及取消|"
                     u"会员卡正式挂失|-|充值赠送规则设置|计次卡项目设置"_s,
                     u"基本业务(&D): 增加积分|退/换货减积分|积分兑换|-|会员充值|计次卡售卡及消费"_s,
                     u"查询报表(&R): 会员积分增减历史记录|会员消费记录|口头挂失记录|"
                     u"全部挂失记录|会员生日及客户流失提醒|-|储值明细|充值记录|储值消费记录|"
                     u"计次卡售卡记录|计次卡消费记录|储值及计次卡负债|-|经营看板"_s,
                     u"礼品管理(&S): 礼品入库|礼品库存查询|礼品入库历史记录|礼品使用历史记录|"
                     u"礼品库存警戒提醒"_s,
                     u"短信(&E): Android短信猫"_s,
                     u"帮助(&H): 帮助|-|关于"_s,
                 }));
        auto* bar = testing::child<QToolBar>(&window, u"工具条1"_s);
        // The buttons show their text under an icon, so each action that is not a separator must
        // bring one.
        for (QAction* a : bar->actions())
            QVERIFY(a->isSeparator() || !a->icon().isNull());
        QCOMPARE(
            toolbarLayout(window),
            (QStringList{u"刷卡消费/增加积分"_s, u"退/换货减积分"_s, u"积分兑换"_s, u"会员管理"_s,
                         u"会员查询"_s, u"生日提醒"_s, u"会员充值"_s, u"计次卡消费"_s,
                         u"经营看板"_s, u"-"_s, u"系统帮助"_s, u"暂时离开"_s, u"退出"_s}));
        QCOMPARE(bar->iconSize(), QSize(48, 48));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // The fixture stored no shop name, so the title is the program name alone. With a name the
        // title starts with it, as StartupTest checks.
        QCOMPARE(window.windowTitle(), u"会员积分管理系统"_s);
    }

    // A feature brings a new command in its own table: it appears where its places say, and
    // it opens only after the permission check.
    void aFeatureCommandPlugsIn_data() {
        // The two users and the two places are crossed, because the permission check must hold on
        // both routes to the same command.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("menu, without the right") << u"clerk"_s << u"menu"_s << false;
        QTest::newRow("toolbar, without the right") << u"clerk"_s << u"toolbar"_s << false;
        QTest::newRow("menu, with the right") << u"Admin"_s << u"menu"_s << true;
        QTest::newRow("toolbar, with the right") << u"Admin"_s << u"toolbar"_s << true;
    }
    void aFeatureCommandPlugsIn() {
        QFETCH(QString, user);
        QFETCH(QString, where);
        QFETCH(bool, allowed);
        Fixture f(user);
        // Without this the window would run as clerk even in the Admin rows.
        f.operatorName = user;
        // Collects the context of each call to the new command, so the test sees both whether it
        // ran and what it was given.
        QList<auth::AppContext> opened;
        // This is a copy, so the command added below exists only for this window.
        auth::Commands commands = app::featureCommands();
        // The last number of a place sets the order within its group. With 25 the menu item lands
        // between 礼品库存查询 and 礼品入库历史记录, and with 35 the button lands between 积分兑换 and 会员管理, as the
        // two layouts below show.
        commands << auth::Command{.caption = u"礼品盘点"_s,
                                  .right = auth::Right::GiftStock,
                                  .menu = auth::MenuPlace{auth::Menu::Gifts, 1, 25},
                                  .toolbar =
                                      auth::ToolPlace{u"盘点"_s, platform::Picture::Redeem, 1, 35},
                                  .open = [&opened](const auth::AppContext& c) { opened << c; }};
        app::MainWindow& window = f.open(commands);

        QVERIFY(
            menuLayout(window).contains(u"礼品管理(&S): 礼品入库|礼品库存查询|礼品盘点|"
                                        u"礼品入库历史记录|礼品使用历史记录|礼品库存警戒提醒"_s));
        QCOMPARE(toolbarLayout(window),
                 (QStringList{u"刷卡消费/增加积分"_s, u"退/换货减积分"_s, u"积分兑换"_s, u"盘点"_s,
                              u"会员管理"_s, u"会员查询"_s, u"生日提醒"_s, u"会员充值"_s,
                              u"计次卡消费"_s, u"经营看板"_s, u"-"_s, u"系统帮助"_s, u"暂时离开"_s,
                              u"退出"_s}));

        WindowWatch watch(&window);
        // The menu item carries the full caption, while the button has the shorter text given in
        // its ToolPlace.
        runCommand(window, where, where == u"menu"_s ? u"礼品盘点"_s : u"盘点"_s);
        // A refused command returns without blocking, so the timer may not have fired yet and the
        // watch is asked directly.
        watch.look();
        if (!allowed) {
            // The check comes before the command's open function, so a refusal must leave no
            // recorded call at all.
            QVERIFY(opened.isEmpty());
            QCOMPARE(watch.seen, QStringList{u"权限提示"_s});
            return;
        }
        // The command's open function only records its call, so a permitted run shows no window.
        QVERIFY(watch.seen.isEmpty());
        QCOMPARE(opened.size(), 1);
        const auth::AppContext& c = opened.first();
        QCOMPARE(c.parent, static_cast<QWidget*>(&window));
        QCOMPARE(c.session.operatorName, user);
        // The addresses are compared: the command must work on the window's own connection, not on
        // another one to the same file.
        QCOMPARE(c.session.db, &window.database());
        // The casts give both sides of QCOMPARE the same pointer type.
        QCOMPARE(c.prompt, static_cast<platform::Prompt*>(&f.prompt));
        QCOMPARE(c.desktop, static_cast<platform::Desktop*>(&f.desktop));
    }

    void refusedFunctionsOpenNothing_data() {
        // The rows mix both routes and several functions. The clerk of the default Fixture holds
        // no permission, so each of them must be refused.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("caption");
        QTest::newRow("toolbar 刷卡消费/增加积分 (a15)") << u"toolbar"_s << u"刷卡消费/增加积分"_s;
        QTest::newRow("menu 会员卡类别设置 (a9)") << u"menu"_s << u"会员卡类别设置"_s;
        QTest::newRow("menu 操作员及权限管理 (a1)") << u"menu"_s << u"操作员及权限管理"_s;
        QTest::newRow("toolbar 会员管理 (a10)") << u"toolbar"_s << u"会员管理"_s;
    }
    void refusedFunctionsOpenNothing() {
        QFETCH(QString, where);
        QFETCH(QString, caption);
        Fixture f;
        app::MainWindow& window = f.open();
        WindowWatch watch(&window);

        runCommand(window, where, caption);
        watch.look();
        // The notice must be the one window that appears. A function window that opened, even for
        // a moment in its own loop, would be in the list as well.
        QCOMPARE(watch.seen, QStringList{u"权限提示"_s});
        // The refusal is told by the notice alone and does not go through the prompt, so the user
        // has nothing to confirm.
        QVERIFY(f.prompt.entries.isEmpty());
        // The notice goes by itself.
        QPointer<QWidget> notice;
        // The test has no handle to the notice, so it is looked up among the top-level windows by
        // its objectName.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"权限提示"_s)
                notice = w;
        QVERIFY(notice);
        // The QPointer turns null only when the notice is deleted, so hiding it would not be
        // enough. The macro keeps the event loop running while it waits, which lets the notice's
        // own timing work.
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 5000);
    }

    void allowedFunctionsOpenTheirWindow_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("caption");
        // Holds the class name as the meta-object reports it, namespace included, because that is
        // what WindowWatch records for a dialog.
        QTest::addColumn<QString>("window");
        // The clerk holds no permission, so his two rows show that these commands ask for none.
        // The Admin rows repeat functions that refusedFunctionsOpenNothing sees refused.
        QTest::newRow("关于, no permission needed")
            << u"clerk"_s << u"menu"_s << u"关于"_s << u"app::AboutWindow"_s;
        QTest::newRow("修改密码, no permission needed")
            << u"clerk"_s << u"menu"_s << u"修改密码"_s << u"auth::PasswordWindow"_s;
        QTest::newRow("会员卡类别设置 with a9")
            << u"Admin"_s << u"menu"_s << u"会员卡类别设置"_s << u"members::CategoryWindow"_s;
        QTest::newRow("操作员及权限管理 with a1")
            << u"Admin"_s << u"menu"_s << u"操作员及权限管理"_s << u"auth::OperatorsWindow"_s;
    }
    void allowedFunctionsOpenTheirWindow() {
        QFETCH(QString, user);
        QFETCH(QString, where);
        QFETCH(QString, caption);
        QFETCH(QString, window);
        Fixture f(user);
        f.operatorName = user;
        app::MainWindow& main = f.open();
        WindowWatch watch(&main);

        runCommand(main, where, caption);
        // No direct look() is needed here: the dialog holds runCommand() until the watch has
        // recorded and rejected it. A window that did not block could leave the list empty and
        // fail.
        QCOMPARE(watch.seen, QStringList{window});
    }

    // The shop's help.chm opens through the desktop; without it the program's own help
    // opens at its index.
    void helpOpensTheHelpFileOrTheHelpWindow_data() {
        QTest::addColumn<bool>("helpPresent");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("caption");
        QTest::newRow("menu, missing") << false << u"menu"_s << u"帮助"_s;
        QTest::newRow("toolbar, missing") << false << u"toolbar"_s << u"系统帮助"_s;
        QTest::newRow("menu, present") << true << u"menu"_s << u"帮助"_s;
        QTest::newRow("toolbar, present") << true << u"toolbar"_s << u"系统帮助"_s;
    }
    void helpOpensTheHelpFileOrTheHelpWindow() {
        QFETCH(bool, helpPresent);
        QFETCH(QString, where);
        QFETCH(QString, caption);
        Fixture f;
        if (helpPresent) {
            // A stub of four bytes is enough, since the test only checks that the path reaches the
            // desktop. The file is closed at the end of this block, before the window is opened.
            QFile help(f.home.home().helpPath());
            QVERIFY(help.open(QIODevice::WriteOnly));
            help.write("ITSF");
        }
        app::MainWindow& window = f.open();

        QString shown;
        if (!helpPresent) {
            // The handler must be set before the command runs, because the help window then blocks
            // until it is closed. It is set only where a modal window is expected.
            testing::onNextModal([&shown](QWidget* modal) {
                // If some other window comes up, shown stays empty and the comparison with index
                // fails, while the window is still closed so that the test can end.
                if (auto* helpWindow = qobject_cast<help::HelpWindow*>(modal))
                    shown = helpWindow->currentPage();
                modal->close();
            });
        }
        runCommand(window, where, caption);
        QVERIFY(f.prompt.entries.isEmpty());
        if (helpPresent) {
            // The desktop must be given this one path and nothing else.
            QCOMPARE(f.desktop.opened, QStringList{f.home.home().helpPath()});
        } else {
            QVERIFY(f.desktop.opened.isEmpty());
            QCOMPARE(shown, u"index"_s);
        }
    }

    void exitAsksFirst_data() {
        // The value close calls the window's close(), while menu and toolbar are passed on to
        // runCommand() as the place.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close box, No") << u"close"_s << false;
        QTest::newRow("退出系统, No") << u"menu"_s << false;
        QTest::newRow("toolbar 退出, No") << u"toolbar"_s << false;
        QTest::newRow("close box, Yes") << u"close"_s << true;
        QTest::newRow("toolbar 退出, Yes") << u"toolbar"_s << true;
    }
    void exitAsksFirst() {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        Fixture f;
        app::MainWindow& window = f.open();
        // The question comes up inside the call that closes the window, so its answer has to be
        // queued first.
        f.prompt.answer(yes);

        if (how == u"close"_s)
            window.close();
        else
            runCommand(window, how, how == u"menu"_s ? u"退出系统"_s : u"退出"_s);

        // There is one question even after Yes, because clerk may not back up and so is not
        // offered the automatic backup.
        QCOMPARE(f.prompt.entries.size(), 1);
        QCOMPARE(f.prompt.entries.first().kind, u"ask"_s);
        QCOMPARE(f.prompt.entries.first().title, u"询问"_s);
        QCOMPARE(f.prompt.entries.first().text, u"确定要退出本系统吗？"_s);
        // The window stays visible exactly when the answer was No.
        QCOMPARE(window.isVisible(), !yes);
        // Answering No leaves everything as it was: the connection still works.
        if (!yes)
            QCOMPARE(window.database().scalar(u"select count(*) from czygl"_s)->toInt(), 2);
    }

    void backgroundPicture_data() {
        // bjtp is the path stored in the settings, files is the one file created in the data home,
        // and shown tells whether a picture must result.
        QTest::addColumn<QString>("bjtp");
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nothing named, no logo") << QString() << QString() << false;
        QTest::newRow("nothing named, logo.jpg") << QString() << u"logo.jpg"_s << true;
        QTest::newRow("named file") << u"pictures/shop.png"_s << u"pictures/shop.png"_s << true;
        // logo.jpg is used only when nothing is named. A named file that is not there leaves the
        // box empty, even with a logo present.
        QTest::newRow("named file missing, logo present")
            << u"pictures/gone.png"_s << u"logo.jpg"_s << false;
        QTest::newRow("unreadable file") << u"broken.jpg"_s << u"broken.jpg"_s << false;
    }
    void backgroundPicture() {
        QFETCH(QString, bjtp);
        QFETCH(QString, files);
        QFETCH(bool, shown);
        Fixture f;
        if (!files.isEmpty()) {
            // A path such as pictures/shop.png needs its folder first. For logo.jpg the folder is
            // the data home itself and mkpath has nothing to do.
            QDir(f.home.home().dir()).mkpath(QFileInfo(f.home.path(files)).path());
            if (files == u"broken.jpg"_s) {
                QFile broken(f.home.path(files));
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write("not a picture");
            } else {
                // The image format follows from the file's suffix when saving, so the same image
                // serves the jpg and png rows.
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                QVERIFY(image.save(f.home.path(files)));
            }
        }
        // Must come before open(), which reads the settings.
        QVERIFY(f.home.db().execute(u"update xpsz set bjtp=? where id=1"_s, {bjtp}));
        app::MainWindow& window = f.open();

        auto* box = window.findChild<app::PictureBox*>(u"图片框1"_s);
        QVERIFY(box != nullptr);
        QCOMPARE(!box->picture().isNull(), shown);
        // A picture that cannot be shown is passed over quietly, so the user gets no message in
        // any row.
        QVERIFY(f.prompt.entries.isEmpty());
        // The box fills the space between toolbar and status bar.
        window.resize(900, 700);
        // QRect::bottom() is the last row inside the rectangle. A box with top 100 and height 500
        // has bottom 599, so the status bar must start at 600. The layout may follow the resize
        // later, hence the retry.
        QTRY_COMPARE(box->geometry().bottom() + 1, window.statusBar()->geometry().top());
        QVERIFY(box->geometry().top() >=
                testing::child<QToolBar>(&window, u"工具条1"_s)->geometry().bottom());
    }

    void statusBarRunsClockAndScrollingText() {
        Fixture f;
        QVERIFY(f.home.db().execute(u"update xpsz set zm=? where id=1"_s, {u"欢迎光临"_s}));
        app::MainWindow& window = f.open();
        auto* clock = testing::child<QLabel>(&window, u"时钟面板"_s);
        // The text is checked right after opening, so the clock must be filled in by then and not
        // only at its first tick a second later.
        QVERIFY(QRegularExpression(
                    u"^\\d{4}-\\d\\d-\\d\\d 星期[日一二三四五六] \\d\\d:\\d\\d:\\d\\d$"_s)
                    .match(clock->text())
                    .hasMatch());
        auto* label = testing::child<QLabel>(&window, u"移动标签"_s);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        const int x = label->x();
        // The label must move by itself. The retry runs the event loop, which the label's timer
        // needs.
        QTRY_VERIFY(label->x() != x);
        // The clock advances once a second, while the text moves every 20 milliseconds to look
        // smooth.
        QCOMPARE(testing::child<QTimer>(&window, u"时钟1"_s)->interval(), 1000);
        QCOMPARE(testing::child<QTimer>(&window, u"时钟2"_s)->interval(), 20);
    }

    void backupNoticeClosesItself() {
        // The caller does not own the notice, which deletes itself, so it is held by a QPointer
        // that notices the deletion.
        QPointer<app::BackupNotice> notice = app::BackupNotice::popUp();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->size(), QSize(299, 80));
        // The notice must be visible above the main window, and without a frame it has no close
        // button, so it has to go by itself.
        QVERIFY(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(notice->windowFlags().testFlag(Qt::FramelessWindowHint));
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 5000);
    }

    void aboutLinkOpensThroughTheDesktop() {
        // Declared before the window and never passed to it: the link handler finds this desktop
        // by itself, and nothing is opened for real.
        testing::RecordingDesktop desktop;
        app::AboutWindow about;
        about.show();
        QCOMPARE(about.size(), QSize(421, 233));
        auto* link = about.findChild<QLabel*>(u"网址标签"_s);
        QVERIFY(link != nullptr);
        // The signal is sent directly, which spares the test from finding the link's position
        // inside the label.
        emit link->linkActivated(app::AboutWindow::webAddress());
        QCOMPARE(desktop.opened.size(), 1);
        QVERIFY(desktop.opened.first().contains(app::AboutWindow::webAddress()));
    }
};

HYJF_TEST(MainWindowTest)
#include "MainWindowTest.moc"
