// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/Command.h"
#include "access/ui/LockWindow.h"
#include "access/ui/LoginWindow.h"
#include "access/ui/PermissionNotice.h"
#include "app/ShopSettings.h"
#include "app/ui/BackupNotice.h"
#include "app/ui/Features.h"
#include "app/ui/MainWindow.h"
#include "counter/CounterService.h"
#include "counter/ui/GiftPickerWindow.h"
#include "help/ui/HelpKey.h"
#include "help/ui/HelpWindow.h"
#include "help/ui/Pages.h"
#include "members/ui/CategoryEditWindow.h"
#include "members/ui/ImportWindow.h"
#include "members/ui/LossRecordsWindow.h"
#include "members/ui/MemberEditor.h"
#include "reports/ui/Entry.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/ui/ColumnChooser.h"
#include "store/ui/ExportWindow.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The page each command of the menu bar and toolbar opens a window for.
const QHash<QString, QString>& commandPages() {
    static const QHash<QString, QString> table{
        {u"操作员及权限管理"_s, u"operators"_s},
        {u"修改密码"_s, u"password"_s},
        {u"店铺名称及小票打印设置"_s, u"shop-settings"_s},
        {u"历史数据清理"_s, u"cleanup"_s},
        {u"会员卡类别自动升级及积分规则设置"_s, u"level-rules"_s},
        {u"会员卡类别设置"_s, u"categories"_s},
        {u"新增修改会员信息"_s, u"members"_s},
        {u"会员信息查询"_s, u"member-query"_s},
        {u"全部会员信息"_s, u"all-members"_s},
        {u"会员卡口头挂失及取消"_s, u"verbal-loss"_s},
        {u"会员卡正式挂失"_s, u"formal-loss"_s},
        {u"增加积分"_s, u"purchase"_s},
        {u"退/换货减积分"_s, u"return"_s},
        {u"积分兑换"_s, u"redemption"_s},
        {u"会员积分增减历史记录"_s, u"points-history"_s},
        {u"会员消费记录"_s, u"consumption"_s},
        {u"口头挂失记录"_s, u"loss-records"_s},
        {u"全部挂失记录"_s, u"loss-records"_s},
        {u"会员生日及客户流失提醒"_s, u"reminders"_s},
        {u"礼品入库"_s, u"stock-in"_s},
        {u"礼品库存查询"_s, u"stock-query"_s},
        {u"礼品入库历史记录"_s, u"gift-histories"_s},
        {u"礼品使用历史记录"_s, u"gift-histories"_s},
        {u"礼品库存警戒提醒"_s, u"stock-warning"_s},
        {u"Android短信猫"_s, u"messages"_s},
        {u"会员充值"_s, u"stored-value"_s},
        {u"充值赠送规则设置"_s, u"stored-value"_s},
        {u"计次卡售卡及消费"_s, u"count-cards"_s},
        {u"计次卡项目设置"_s, u"count-cards"_s},
        {u"储值明细"_s, u"wallet-lists"_s},
        {u"充值记录"_s, u"wallet-lists"_s},
        {u"储值消费记录"_s, u"wallet-lists"_s},
        {u"计次卡售卡记录"_s, u"wallet-lists"_s},
        {u"计次卡消费记录"_s, u"wallet-lists"_s},
        {u"储值及计次卡负债"_s, u"wallet-lists"_s},
        {u"经营看板"_s, u"dashboard"_s},
        {u"操作日志"_s, u"audit-log"_s},
        {u"关于"_s, u"about"_s},
    };
    return table;
}

// Commands that open no window of their own (they ask through message boxes and file
// dialogs over the main window, or close it), the help itself, and the lock window, which
// stays until unlocked and is opened directly below.
const QStringList& commandsWithoutWindow() {
    static const QStringList list{u"数据备份"_s,     u"数据恢复"_s,   u"数据恢复[自动备份的文件]"_s,
                                  u"积分手工清零"_s, u"数据初始化"_s, u"退出系统"_s,
                                  u"帮助"_s,         u"暂时离开"_s};
    return list;
}

// A main window over a fresh data home with a few members, for Admin, with the program's F1
// handler in place.
struct Fixture {
    Fixture() {
        help::installHelpKey(*qApp);
        store::Database& db = home.db();
        QVERIFY(db.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('金卡',1,1,1,0,100000)"_s,
                           {}));
        const QList<QStringList> members{
            {u"8000001"_s, u"张伟"_s, u"男"_s, u"13800000001"_s, u"1250"_s},
            {u"8000002"_s, u"王芳"_s, u"女"_s, u"13900000002"_s, u"388.5"_s},
            {u"8000003"_s, u"李娜"_s, u"女"_s, u"13700000003"_s, u"20"_s},
        };
        for (const QStringList& m : members)
            QVERIFY(db.execute(u"insert into hy(hykh,klb,hyxm,xb,sjhm,jf,qyrq,srlx,sr) "
                               "values(?,'金卡',?,?,?,?,'2026-01-05','公历','1990-06-18')"_s,
                               {m[0], m[1], m[2], m[3], m[4].toDouble()}));
        QVERIFY(db.execute(u"update xpsz set mc=? where id=1"_s, {u"示例店"_s}));
    }
    app::MainWindow& open() {
        auto db = std::make_unique<store::Database>();
        if (!db->open(home.home().databasePath(), store::defaultDatabasePassword()))
            qFatal("cannot open the test database");
        app::ShopSettings settings = app::readShopSettings(*db);
        window = std::make_unique<app::MainWindow>(std::move(db), home.home(), settings,
                                                   app::featureCommands());
        window->setDatabaseKey(store::defaultDatabasePassword());
        window->setOperator(u"Admin"_s);
        window->resize(1024, 768);
        window->show();
        return *window;
    }
    auth::AppContext context(QWidget* parent) {
        return auth::contextFor(window->session(), parent);
    }

    testing::TempHome home;
    testing::ScriptedPrompt prompt;
    testing::RecordingDesktop desktop;
    std::unique_ptr<app::MainWindow> window;
};

// What is done with each window: the window, how it was opened and the page it must have.
using Visit = std::function<void(QWidget* window, const QString& how, const QString& page)>;

// Opens every window of the program the way the operator does (the commands of the menu bar
// and toolbar from the main window, the windows that windows open over themselves, the login
// and lock windows), visits each while it shows and closes it again.
void everyWindow(Fixture& f, const Visit& visit) {
    app::MainWindow& main = f.open();
    visit(&main, u"主窗口"_s, u"main"_s);

    for (const auth::Command& command : app::featureCommands()) {
        if (commandsWithoutWindow().contains(command.caption))
            continue;
        const QString page = commandPages().value(command.caption);
        QVERIFY2(!page.isEmpty(),
                 qPrintable(command.caption + u": a command whose window has no help page"_s));
        bool visited = false;
        // The message window is not modal: it stays open beside the main window.
        const bool modeless = command.caption == u"Android短信猫"_s;
        if (!modeless) {
            testing::onNextModal([&](QWidget* window) {
                visit(window, command.caption, page);
                visited = true;
                window->close();
            });
        }
        auth::runCommand(command, f.context(&main));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (modeless && !visited && w->isVisible() && w->windowTitle() == command.caption) {
                visit(w, command.caption, page);
                visited = true;
                w->close();
            }
        }
        QTRY_VERIFY2(visited, qPrintable(command.caption));
        if (QTest::currentTestFailed())
            return;
    }

    // Windows that windows open over themselves; each on its own, as its opener does.
    const store::Session session = main.session();
    const auto direct = [&](QWidget* window, const QString& how, const QString& page) {
        // The notices close and delete themselves after a moment.
        QPointer<QWidget> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        visit(window, how, page);
        delete guard.data();
    };
    direct(new auth::LoginWindow(f.home.home(), store::defaultDatabasePassword()), u"登录"_s,
           u"login"_s);
    direct(new auth::LockWindow(session, &main), u"暂时离开"_s, u"login"_s);
    direct(new members::MemberEditor(session, members::MemberEditor::Mode::Add, -1, &main),
           u"新增会员"_s, u"members"_s);
    direct(new members::ImportWindow(session, &main), u"导入会员"_s, u"member-import"_s);
    const store::Fetched<QVariant> category = f.home.db().scalar(u"select min(id) from klb"_s);
    QVERIFY(category);
    direct(new members::CategoryEditWindow(session, (*category).toLongLong(), &main),
           u"修改卡类别"_s, u"categories"_s);
    counter::CounterService counterService(f.home.db());
    direct(new counter::GiftPickerWindow(counterService, &main), u"选择礼品"_s, u"redemption"_s);
    direct(new members::LossRecordsWindow(session, members::LossRecordsWindow::Kind::VerbalLosses,
                                          std::nullopt, &main),
           u"口头挂失记录"_s, u"loss-records"_s);
    direct(new store::ColumnChooser(f.home.db(), u"hy"_s, &main), u"选择显示列"_s, u"lists"_s);
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({u"会员卡号"_s, u"会员姓名"_s});
    QTableView list;
    list.setModel(&model);
    direct(new store::ExportWindow(f.home.home(), &list, u"全部会员信息"_s, u"hy"_s, &main),
           u"导出Excel"_s, u"lists"_s);
    direct(new app::BackupNotice(&main), u"自动备份"_s, u"backup"_s);
    direct(new auth::PermissionNotice(&main), u"没有权限"_s, u"operators"_s);
}

// Presses F1 in `window` and answers the page the help window then shows.
QString pageShownOnF1(QWidget* window) {
    QString shown = u"(no help window)"_s;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown, &poll] {
        if (auto* helpWindow = qobject_cast<help::HelpWindow*>(QApplication::activeModalWidget())) {
            poll.stop();
            shown = helpWindow->currentPage();
            helpWindow->close();
        }
    });
    poll.start(10);
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_F1);
    return shown;
}

QStringList resourcePages() {
    QStringList names;
    QDirIterator it(u":/help/pages"_s, {u"*.html"_s});
    while (it.hasNext())
        names << QFileInfo(it.next()).completeBaseName();
    names.sort();
    return names;
}

QString pageSource(const QString& name) {
    QFile file(help::pageFile(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    // F1 in every window of the program opens that window's own page, never the index in
    // its place, and the page is there.
    void f1OpensEachWindowsOwnPage() {
        Fixture f;
        QStringList wrong;
        everyWindow(f, [&wrong](QWidget* window, const QString& how, const QString& page) {
            const QString own = help::pageForWindow(window);
            const QString shown = pageShownOnF1(window);
            if (own != page || shown != page || !help::pageExists(page))
                wrong << how + u": "_s + own + u" / "_s + shown + u", wanted "_s + page;
        });
        if (!wrong.isEmpty())
            qWarning() << wrong;
        QCOMPARE(wrong, QStringList());
    }

    // A message box or file dialog asked by a window brings that window's page; the file
    // dialogs of the backup and restores bring the backup's page; a window the help does not
    // know brings the index.
    void f1OverAQuestionOpensTheAskingWindowsPage_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("page");
        QTest::newRow("question over a window") << u"积分兑换"_s << u"询问"_s << u"redemption"_s;
        QTest::newRow("backup's file dialog")
            << u"会员积分管理系统"_s << u"数据备份"_s << u"backup"_s;
        QTest::newRow("restore's file dialog")
            << u"会员积分管理系统"_s << u"数据恢复[自动备份的文件]"_s << u"backup"_s;
        QTest::newRow("unknown window") << QString() << u"别的窗口"_s << u"index"_s;
    }
    void f1OverAQuestionOpensTheAskingWindowsPage() {
        QFETCH(QString, owner);
        QFETCH(QString, dialog);
        QFETCH(QString, page);
        help::installHelpKey(*qApp);
        QDialog ownerWindow;
        ownerWindow.setWindowTitle(owner);
        ownerWindow.show();
        QMessageBox box(QMessageBox::Question, dialog, u"确定要保存吗？"_s,
                        QMessageBox::Yes | QMessageBox::No,
                        owner.isEmpty() ? nullptr : &ownerWindow);
        box.show();
        QCOMPARE(pageShownOnF1(&box), page);
    }

    // A window that goes away by itself while its help is open (the notices close after a
    // moment) takes the help window with it; nothing is left behind or deleted twice.
    void theHelpGoesWithAWindowThatCloses() {
        help::installHelpKey(*qApp);
        auto* notice = new QDialog;
        notice->setObjectName(u"备份提示"_s);
        notice->show();
        QTimer::singleShot(100, notice, &QObject::deleteLater);
        QPointer<QDialog> guard(notice);
        QTest::keyClick(notice, Qt::Key_F1);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Every page is listed in the index, every link of a page leads to a page and every
    // picture a page shows is among the resources.
    void pagesLinksAndPicturesExist() {
        QStringList listed;
        for (const help::Page& p : help::pages())
            listed << p.name;
        std::sort(listed.begin(), listed.end());
        QCOMPARE(resourcePages(), listed);

        const QString index = pageSource(u"index"_s);
        static const QRegularExpression link(u"href=\"([^\"#]+)\\.html"_s);
        static const QRegularExpression picture(u"<img[^>]*src=\"([^\"]+)\""_s);
        QStringList missing;
        for (const help::Page& p : help::pages()) {
            if (p.name != u"index"_s && !index.contains(u"href=\""_s + p.name + u".html\""_s))
                missing << u"index lacks "_s + p.name;
            const QString source = pageSource(p.name);
            QVERIFY2(source.contains(u"<h2>"_s + p.title + u"</h2>"_s), qPrintable(p.name));
            for (const QRegularExpressionMatch& m : link.globalMatch(source))
                if (!help::pageExists(m.captured(1)))
                    missing << p.name + u" links to "_s + m.captured(1);
            for (const QRegularExpressionMatch& m : picture.globalMatch(source))
                if (QImage(u":/help/pages/"_s + m.captured(1)).isNull())
                    missing << p.name + u" shows "_s + m.captured(1);
        }
        QCOMPARE(missing, QStringList());
    }

    // The search box: Enter lists the pages holding the words and shows the first; a word
    // on no page says so.
    void searchFindsWordsOfThePages_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("firstHit");
        QTest::newRow("a message") << u"增加积分失败"_s << u"purchase"_s;
        QTest::newRow("two words") << u"口头挂失 取消"_s << u"verbal-loss"_s;
        QTest::newRow("latin, any case") << u"excel"_s << u"member-import"_s;
        QTest::newRow("nowhere") << u"不存在的字词xyz"_s << QString();
    }
    void searchFindsWordsOfThePages() {
        QFETCH(QString, words);
        QFETCH(QString, firstHit);
        help::HelpWindow window(u"index"_s);
        window.show();
        auto* box = window.findChild<QLineEdit*>(u"搜索编辑框"_s);
        auto* results = window.findChild<QListWidget*>(u"搜索结果列表框"_s);
        QVERIFY(box && results);
        box->setFocus();
        box->setText(words);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(window.isVisible());
        if (firstHit.isEmpty()) {
            QCOMPARE(results->count(), 1);
            QCOMPARE(results->item(0)->text(), u"没有找到"_s);
            QCOMPARE(window.currentPage(), u"index"_s);
            return;
        }
        QVERIFY(help::search(words).contains(firstHit));
        const QString first = help::search(words).first();
        QCOMPARE(window.currentPage(), first);
        QCOMPARE(results->count(), help::search(words).size());
        const QString marked =
            window.findChild<QTextBrowser*>(u"页面浏览框"_s)->textCursor().selectedText();
        QCOMPARE(marked.toLower(), words.split(u' ').first().toLower());
    }

    // Keyboard: F1 in the help window shows how to use it, Alt+Left goes back, Esc closes.
    void helpWindowKeys() {
        help::installHelpKey(*qApp);
        help::HelpWindow window(u"purchase"_s);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.currentPage(), u"purchase"_s);
        auto* view = window.findChild<QTextBrowser*>(u"页面浏览框"_s);
        QTest::keyClick(view, Qt::Key_F1);
        QCOMPARE(window.currentPage(), u"usage"_s);
        QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window.currentPage(), u"purchase"_s);
        QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window.currentPage(), u"usage"_s);
        window.showPage(u"no-such-page"_s);
        QCOMPARE(window.currentPage(), u"index"_s);
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // Not a test of the program: with HYJF_HELP_PICTURES naming a folder, saves each
    // window's picture for its page there (scripts/help-pictures).
    void savePictures() {
        const QString folder = qEnvironmentVariable("HYJF_HELP_PICTURES");
        if (folder.isEmpty())
            QSKIP("HYJF_HELP_PICTURES names no folder");
        QVERIFY(QDir().mkpath(folder));
        // The font the program chooses for its windows.
        const QFont before = QApplication::font();
        QFont font = before;
        font.setFamilies({u"Noto Sans CJK SC"_s});
        QApplication::setFont(font);
        const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
        Fixture f;
        QStringList saved;
        everyWindow(f, [&](QWidget* window, const QString& how, const QString& page) {
            // The notices only flash by; the pages describe them in words.
            if (saved.contains(page) || how == u"自动备份"_s || how == u"没有权限"_s)
                return;
            QCoreApplication::processEvents();
            QTest::qWait(200);
            const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB888);
            QVERIFY(image.save(folder + u"/"_s + page + u".png"_s, "PNG", 9));
            saved << page;
        });
        help::HelpWindow helpWindow(u"index"_s);
        helpWindow.show();
        QTest::qWait(200);
        QVERIFY(helpWindow.grab()
                    .toImage()
                    .convertToFormat(QImage::Format_RGB888)
                    .save(folder + u"/usage.png"_s, "PNG", 9));
    }
};

HYJF_TEST(HelpTest)
#include "HelpTest.moc"
