// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"
#include "store/Background.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class SingleInstance;
}

namespace app {

class MainWindow;

// The whole program: command line, start-up sequence, main window, exit code.
int run(int argc, char** argv);

// The start-up sequence: single copy, screen size, database, shop settings, login,
// operator in the status bar, the windows Config.ini asks for, version check, then the
// audit log's check in the background. Messages go through the installed prompt.
class Startup {
public:
    // Logs in; answers the operator's user name, or an empty text when nobody did.
    using LoginStep =
        std::function<QString(const platform::DataHome& home, const QByteArray& password)>;

    explicit Startup(const platform::DataHome& home);
    ~Startup();

    LoginStep login;                   // the login window unless replaced
    std::function<QSize()> screenSize; // the primary screen unless replaced

    // Runs the sequence. True when the main window is up; false when the program is to
    // end with exitCode().
    bool start();
    int exitCode() const { return exitCode_; }
    MainWindow* mainWindow() const { return window_.get(); }
    // The audit log's check after the last login (not valid when none was started).
    const store::Job& auditCheck() const { return auditCheck_; }

    // The login window. With `quitOnceShown` it closes as soon as it has been painted
    // once and nobody is logged in (for timing the start of the program).
    static QString loginWithWindow(const platform::DataHome& home, const QByteArray& password,
                                   bool quitOnceShown = false);

private:
    // After a restore: the login window again; the program ends without a login.
    void loginAgain(const QByteArray& password);
    // The audit log's chain checked in the background for the operator now logged in.
    void checkAuditLog();

    platform::DataHome home_;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<MainWindow> window_;
    store::Job auditCheck_;
    int exitCode_ = 0;
};

} // namespace app
