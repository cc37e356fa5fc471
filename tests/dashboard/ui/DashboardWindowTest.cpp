// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/ui/DashboardWindow.h"
#include "access/ui/Command.h"
#include "dashboard/ui/Commands.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Three members; summary tables as the database would keep them for a small shop, and an
// audit log of `auditRows` rows.
struct Fixture {
    TempHome home;
    ScriptedPrompt prompt;

    explicit Fixture(int auditRows = 2) {
        exec(u"insert into hy(hykh,klb,hyxm,jf,qyrq,ktgsbz) values "
             "('A001','金卡','张三',0,?,0),('A002','银卡','李四',0,'2020-01-01',0),"
             "('A003','金卡','王五',0,'2020-01-01',0)"_s,
             {QDate::currentDate().toString(u"yyyy-MM-dd"_s)});
        for (const QString& table : {u"hyhd"_s, u"rjhz"_s, u"yhd"_s, u"lbrs"_s, u"czhz"_s})
            exec(u"delete from "_s + table);
        exec(u"update zhz set hys=3,jf=123456,czbj=10000,czzs=2050 where id=1"_s);
        exec(u"insert into hyhd(hykh,rs,zhsj,xfje) values ('A001',1,?,150000),('A002',1,'',0),"
             "('A003',1,'2020-01-01 10:00:00',98765)"_s,
             {QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)});
        exec(u"insert into lbrs(klb,rs) values ('金卡',2),('银卡',1)"_s);
        exec(u"insert into rjhz(rq,bs,jf,ff,kc) values (?,2,1000,1500,500)"_s,
             {QDate::currentDate().toString(u"yyyy-MM-dd"_s)});
        store::Transaction t(db());
        for (int i = 0; i < auditRows; ++i) {
            store::AuditEntry entry;
            entry.action = u"增加积分"_s;
            entry.table = u"hy"_s;
            entry.row = QString::number(i + 1);
            entry.card = u"A001"_s;
            if (!store::appendAudit(db(), entry))
                qFatal("fixture: audit row");
        }
        if (!t.commit())
            qFatal("fixture: commit");
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql, const store::Values& values = {}) {
        if (!db().execute(sql, values))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
};

template <typename W> void showActive(W& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        qFatal("the window did not become active");
}

} // namespace

class DashboardWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The window fits a 1024×768 screen and shows the tiles (money with two places), the five
    // charts, and the audit log's state once its walk ends; 刷新 reads the figures again.
    void showsFigures() {
        Fixture f;
        dashboard::DashboardWindow w(f.home.session());
        showActive(w);
        QCOMPARE(w.windowTitle(), u"经营看板"_s);
        QVERIFY(w.width() <= 1024 && w.height() <= 720);
        const QHash<QString, QString> expected{
            {u"会员总数"_s, u"3"_s},      {u"本月新会员"_s, u"1"_s}, {u"30天内活跃"_s, u"1"_s},
            {u"沉睡90天"_s, u"2"_s},      {u"沉睡180天"_s, u"2"_s},  {u"积分余额"_s, u"1234.56"_s},
            {u"储值余额"_s, u"120.50"_s}, {u"本周生日"_s, u"0"_s},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(child<QLabel>(&w, it.key() + u"数值标签"_s)->text(), it.value());
        QLabel* audit = child<QLabel>(&w, u"操作日志数值标签"_s);
        QTRY_COMPARE(audit->text(), u"完好（2条）"_s);

        QCOMPARE(w.pages()->count(), 5);
        for (int i = 1; i <= 5; ++i) {
            QChart* chart = child<QChartView>(&w, u"图表"_s + QString::number(i))->chart();
            QVERIFY2(!chart->series().isEmpty(), qPrintable(QString::number(i)));
        }
        // The top spenders, the largest first, named by rank.
        QChart* top = child<QChartView>(&w, u"图表5"_s)->chart();
        auto* names = qobject_cast<QBarCategoryAxis*>(top->axes(Qt::Horizontal).value(0));
        QVERIFY(names != nullptr);
        QCOMPARE(names->categories(), (QStringList{u"1 张三"_s, u"2 王五"_s}));

        f.exec(u"update zhz set hys=4 where id=1"_s);
        QTest::mouseClick(child<QPushButton>(&w, u"刷新超级按钮"_s), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&w, u"会员总数数值标签"_s)->text(), u"4"_s);
        QTRY_COMPARE(audit->text(), u"完好（2条）"_s);
        QVERIFY(f.prompt.entries.isEmpty());
    }

    // A row of the audit log changed behind the program's back: the tile names that row.
    void brokenAuditChain() {
        Fixture f(3);
        f.exec(u"drop trigger czrz_no_update"_s);
        f.exec(u"update czrz set dz='删除会员' where id=2"_s);
        dashboard::DashboardWindow w(f.home.session());
        showActive(w);
        QTRY_COMPARE(child<QLabel>(&w, u"操作日志数值标签"_s)->text(),
                     u"第 2 条的内容与校验值不符（记录被改动）"_s);
    }

    // Figures that cannot be read: the operator is told, the tiles stay empty.
    void unreadableFigures() {
        Fixture f;
        f.exec(u"drop table lbrs"_s);
        dashboard::DashboardWindow w(f.home.session());
        QCOMPARE(f.prompt.lastText(), u"读取经营数据失败!"_s);
        QCOMPARE(child<QLabel>(&w, u"会员总数数值标签"_s)->text(), u"—"_s);
    }

    // 导出图片 saves the chart of its page as PNG under the name chosen in the save dialog
    // (".png" added when missing); a cancelled dialog writes nothing, an unwritable place
    // says so and leaves no file.
    void exportsPicture() {
        Fixture f;
        QTemporaryDir dir;
        dashboard::DashboardWindow w(f.home.session());
        showActive(w);
        w.pages()->setCurrentIndex(2);

        f.prompt.files << dir.filePath(u"类别"_s);
        QTest::mouseClick(child<QPushButton>(&w, u"导出图片超级按钮3"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.entries.size(), 1);
        QCOMPARE(f.prompt.entries.first().kind, u"save"_s);
        QCOMPARE(f.prompt.entries.first().title, u"导出图片"_s);
        QFile png(dir.filePath(u"类别.png"_s));
        QVERIFY(png.open(QIODevice::ReadOnly));
        QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        png.close();
        const QImage image(png.fileName());
        QCOMPARE(image.size(), child<QChartView>(&w, u"图表3"_s)->size());

        // Another page's chart, straight from its page.
        f.prompt.files << dir.filePath(u"排行.PNG"_s);
        QVERIFY(w.exportChart(4));
        QCOMPARE(w.pages()->currentIndex(), 4);
        QVERIFY(!QImage(dir.filePath(u"排行.PNG"_s)).isNull());

        f.prompt.clear();
        QVERIFY(!w.exportChart(0)); // cancelled
        QCOMPARE(f.prompt.entries.size(), 1);

        f.prompt.clear();
        f.prompt.files << dir.filePath(u"没有的文件夹/积分.png"_s);
        QVERIFY(!w.exportChart(0));
        QCOMPARE(f.prompt.lastText(), dashboard::DashboardWindow::exportFailedMessage());
        QVERIFY(!QFile::exists(dir.filePath(u"没有的文件夹/积分.png"_s)));
    }

    // Esc closes the window.
    void escapeCloses() {
        Fixture f;
        dashboard::DashboardWindow w(f.home.session());
        showActive(w);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // The command asks for the dashboard right: refused without it, the window opens with it.
    void commandNeedsRight() {
        Fixture f;
        const auth::Commands commands = dashboard::commands();
        QCOMPARE(commands.size(), 1);
        const auth::Command& command = commands.first();
        QCOMPARE(command.caption, u"经营看板"_s);
        QVERIFY(command.right == auth::Right::Dashboard);
        QVERIFY(command.menu && command.menu->menu == auth::Menu::Reports);
        QVERIFY(command.toolbar && command.toolbar->picture == platform::Picture::Dashboard);
        addOperator(f.db(), u"甲"_s, {auth::Right::Reminders});
        addOperator(f.db(), u"乙"_s, {auth::Right::Dashboard});

        QWidget parent;
        QVERIFY(!auth::runCommand(command, auth::contextFor(f.home.session(u"甲"_s), &parent)));
        QString title;
        onNextModal([&](QWidget* window) {
            title = window->windowTitle();
            static_cast<QDialog*>(window)->reject();
        });
        QVERIFY(auth::runCommand(command, auth::contextFor(f.home.session(u"乙"_s), &parent)));
        QCOMPARE(title, u"经营看板"_s);
    }
};

HYJF_TEST(DashboardWindowTest)
#include "DashboardWindowTest.moc"
