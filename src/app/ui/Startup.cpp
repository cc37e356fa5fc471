// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Startup.h"

#include "access/ui/LoginWindow.h"
#include "app/DatabaseOpening.h"
#include "app/ShopSettings.h"
#include "app/ui/Hooks.h"
#include "app/ui/MainWindow.h"
#include "audit/ui/ChainCheck.h"
#include "help/ui/HelpKey.h"
#include "maintenance/ui/Actions.h"
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/SingleInstance.h"
#include "platform/ui/DialogPrompt.h"
#include "platform/ui/QtPrinter.h"
#include "platform/ui/Translations.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// Ends a dialog right after its first paint.
class EndAfterFirstPaint : public QObject {
public:
    explicit EndAfterFirstPaint(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Paint && !ending_) {
            ending_ = true;
            QPointer<QDialog> dialog = dialog_;
            QTimer::singleShot(0, this, [dialog] {
                if (dialog)
                    dialog->done(QDialog::Rejected);
            });
        }
        return false;
    }

private:
    QDialog* dialog_;
    bool ending_ = false;
};

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize();
}

// Chinese texts need a font that has the glyphs; prefer a CJK family when the default
// one is not one.
void chooseChineseFont(QApplication& qapp) {
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QFont font = qapp.font();
    if (chinese.contains(font.family()))
        return;
    for (const QString& family : {u"Noto Sans CJK SC"_s, u"Noto Sans SC"_s,
                                  u"WenQuanYi Micro Hei"_s, u"Microsoft YaHei"_s, u"SimSun"_s}) {
        if (chinese.contains(family)) {
            font.setFamilies({family});
            qapp.setFont(font);
            return;
        }
    }
}

QString versionText() {
    return u"hyjf %1\n"
           u"会员积分管理系统\n"
           u"许可证：GNU 通用公共许可证第 3 版或更高版本（GPL-3.0-or-later）\n"_s.arg(
               QStringLiteral(HYJF_VERSION));
}

QString helpText() {
#ifdef _WIN32
    // One program for both: the installer leaves its mark beside it.
    const QString home =
        u"%LOCALAPPDATA%\\hyjf（安装版，首次启动时建立）；便携版为程序所在的文件夹"_s;
#else
    const QString home =
        platform::DataHome::builtLayout() == platform::DataHome::Layout::Installed
            ? u"$XDG_DATA_HOME/hyjf（未设置时为 ~/.local/share/hyjf，首次启动时建立）"_s
            : u"程序所在的文件夹"_s;
#endif
    return u"用法：hyjf [选项]\n"
           u"会员积分管理系统 %1\n"
           u"\n"
           u"选项：\n"
           u"  --home DIR          使用 DIR 作为数据目录（数据库、Config.ini、备份）\n"
           u"  --create-database   在数据目录中新建数据库后退出\n"
           u"  --version           显示版本号后退出\n"
           u"  --help              显示本帮助后退出\n"
           u"\n"
           u"数据目录：--home 指定的文件夹；否则为环境变量 HYJF_HOME 指定的文件夹；\n"
           u"否则为 %2。\n"_s.arg(QStringLiteral(HYJF_VERSION), home);
}

} // namespace

Startup::Startup(const platform::DataHome& home) : home_(home) {
    login = [](const platform::DataHome& h, const QByteArray& password) {
        return loginWithWindow(h, password);
    };
    screenSize = primaryScreenSize;
}

Startup::~Startup() {
    if (window_)
        maintenance::installProgramHooks({});
}

void Startup::loginAgain(const QByteArray& password) {
    // Nothing the operator before opened stays at hand for the next one, who opens what
    // their own rights allow.
    // Closing one window may delete others: each is looked at only while it lives.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget>& w : std::as_const(windows)) {
        if (w.isNull() || w == window_.get() || !w->isVisible())
            continue;
        w->close();
        if (w && w->isVisible())
            w->hide();
    }
    const QString user = login ? login(home_, password) : QString();
    if (user.isEmpty()) {
        QCoreApplication::exit(0);
        return;
    }
    window_->setOperator(user);
    upgradeIfOld(window_->database());
    checkAuditLog();
}

void Startup::checkAuditLog() {
    auditCheck_.cancel(); // the check of an earlier login, on a database since replaced
    auditCheck_ = audit::checkChainAfterLogin(window_->session(), window_.get());
}

QString Startup::loginWithWindow(const platform::DataHome& home, const QByteArray& password,
                                 bool quitOnceShown) {
    auth::LoginWindow window(home, password);
    if (quitOnceShown) {
        new EndAfterFirstPaint(&window);
        window.exec();
        return {};
    }
    if (window.exec() != QDialog::Accepted)
        return {};
    return window.loggedInUser();
}

bool Startup::start() {
    exitCode_ = 0;
    // The installed program's first start makes the user's data folder; a folder that
    // cannot be made is named by the next step.
    if (home_.isUserDataFolder())
        (void)home_.makeUserDataFolder();

    // 1. One copy per data home, in a data home that exists and takes the mark.
    instance_ = std::make_unique<platform::SingleInstance>(home_.dir());
    const platform::SingleInstance::Outcome marked = instance_->acquire();
    if (marked != platform::SingleInstance::Outcome::Acquired) {
        instance_.reset();
        if (marked == platform::SingleInstance::Outcome::HeldByOther)
            platform::say(u"会员积分管理系统 已经运行了！"_s, u"警告"_s,
                          platform::MessageIcon::Warning);
        else
            platform::say(platform::dataHomeProblem(marked, home_.dir()), u"错误信息"_s,
                          platform::MessageIcon::Critical);
        exitCode_ = 1;
        return false;
    }

    // 2. Screen size: advice only.
    const QSize screen = screenSize ? screenSize() : QSize();
    if (screen.isValid() && (screen.width() < 1024 || screen.height() < 768))
        platform::say(u"建议：使用本系统的最佳屏幕分辨率为1024*768或更高，请重新调整。"_s);

    // 3. The database, kept open by the main window for the whole run.
    const store::Fetched<QByteArray> password =
        store::databasePassword(platform::IniFile(home_.configPath()));
    if (!password) {
        platform::say(password.message(), u"错误信息"_s, platform::MessageIcon::Critical);
        exitCode_ = 1;
        return false;
    }
    // The installed program creates the database of the user's data folder on its first
    // start, as the folder build's start script does.
    if (home_.isUserDataFolder() && !store::homeUsesServer(home_) &&
        !QFileInfo::exists(home_.databasePath())) {
        const store::Result made = store::createDatabaseFile(home_.databasePath(), *password);
        if (!made) {
            platform::say(made.message(), u"错误信息"_s, platform::MessageIcon::Critical);
            exitCode_ = 1;
            return false;
        }
    }
    auto db = std::make_unique<store::Database>();
    if (!openAtStartup(*db, home_, *password)) {
        exitCode_ = 1;
        return false;
    }

    // 4. The shop settings.
    const ShopSettings settings = readShopSettings(*db);

    // 5. Login.
    const QString user = login ? login(home_, *password) : QString();
    if (user.isEmpty())
        return false;

    window_ = std::make_unique<MainWindow>(std::move(db), home_, settings);
    // 6. The operator.
    window_->setOperator(user);
    window_->setDatabaseKey(*password);
    // A restore brings back the operators of the backup: a new login follows, and the
    // program ends when nobody logs in or the database is lost.
    maintenance::installProgramHooks({.relogin = [this, key = *password] { loginAgain(key); },
                                      .end = [] { QCoreApplication::exit(1); }});

    // 7. The windows Config.ini asks for at start-up.
    const platform::IniFile config(home_.configPath());
    if (config.value(u"tx"_s, u"sr"_s) == u"1"_s)
        openRemindersAtStartup(window_->session(), window_.get());
    if (config.value(u"tx"_s, u"kc"_s) == u"1"_s)
        openStockWarningAtStartup(window_->session(), window_.get());

    // 8. Version check.
    upgradeIfOld(window_->database());

    // 9. The audit log's chain, in the background.
    checkAuditLog();

    window_->showMaximized();
    return true;
}

int run(int argc, char** argv) {
    bool createDatabase = false;
    bool exitAtLogin = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // Answered before anything else is made: they need no display and no data home.
        if (arg == "--version" || arg == "--help") {
            QTextStream(stdout) << (arg == "--version" ? versionText() : helpText());
            return 0;
        }
        if (arg == "--home") {
            ++i; // the folder's name is no option
            continue;
        }
        createDatabase = createDatabase || arg == "--create-database";
        exitAtLogin = exitAtLogin || arg == "--exit-at-login";
    }

    if (createDatabase) {
        // Works without a display: no windows are made.
        QCoreApplication qapp(argc, argv);
        const platform::DataHome home =
            platform::DataHome::resolve(qapp.arguments(), QCoreApplication::applicationDirPath());
        if (home.isUserDataFolder())
            (void)home.makeUserDataFolder();
        const store::Fetched<QByteArray> password =
            store::databasePassword(platform::IniFile(home.configPath()));
        const store::Result made =
            password ? store::createHomeDatabase(home, *password) : password.result();
        QTextStream(made.ok() ? stdout : stderr)
            << (made.ok() ? store::homeDatabaseName(home) : made.message()) << Qt::endl;
        return made.ok() ? 0 : 1;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(u"hyjf"_s);
    QApplication::setApplicationVersion(QStringLiteral(HYJF_VERSION));
    // Start-up dialogs come and go before the main window shows.
    QApplication::setQuitOnLastWindowClosed(false);
    chooseChineseFont(qapp);
    // F1 in any window, the login included, opens that window's help page.
    help::installHelpKey(qapp);
    // Without the files the standard texts stay English; the program works the same.
    (void)platform::loadQtChineseTranslations();

    platform::DialogPrompt dialogPrompt;
    platform::DesktopServices desktopServices;
    platform::Prompt* previousPrompt = platform::installPrompt(&dialogPrompt);
    platform::Desktop* previousDesktop = platform::installDesktop(&desktopServices);
    platform::QtPrinter qtPrinter;
    platform::Printer* previousPrinter = platform::installPrinter(&qtPrinter);

    int code = 0;
    {
        Startup startup(
            platform::DataHome::resolve(qapp.arguments(), QCoreApplication::applicationDirPath()));
        if (exitAtLogin) {
            startup.login = [](const platform::DataHome& home, const QByteArray& password) {
                return Startup::loginWithWindow(home, password, true);
            };
        }
        if (startup.start()) {
            QApplication::setQuitOnLastWindowClosed(true);
            code = qapp.exec();
        } else {
            code = startup.exitCode();
        }
    }

    platform::installPrompt(previousPrompt);
    platform::installDesktop(previousDesktop);
    platform::installPrinter(previousPrinter);
    return code;
}

} // namespace app
