// Placeholders so the program links until the access windows are written.
#include "access/ui/LockWindow.h"
#include "access/ui/LoginWindow.h"
#include "access/ui/OperatorsWindow.h"
#include "access/ui/PasswordWindow.h"
#include "access/ui/PermissionGuard.h"

namespace auth {
// Supplies bodies that build each access window as an empty QDialog, without widgets, connections
// or database reads. Constructor arguments other than the parent are ignored. The query methods
// and the permission check answer with constants, so nothing here depends on earlier calls.
LoginWindow::LoginWindow(const platform::DataHome&, const QByteArray&, QWidget* parent)
    : QDialog(parent) {}
LoginWindow::~LoginWindow() = default;
QString LoginWindow::loggedInUser() const { return QStringLiteral("Admin"); }
bool LoginWindow::tooManyFailures() const { return false; }
LockWindow::LockWindow(const store::Session&, QWidget* parent) : QDialog(parent) {}
LockWindow::~LockWindow() = default;
PasswordWindow::PasswordWindow(const store::Session&, QWidget* parent) : QDialog(parent) {}
PasswordWindow::~PasswordWindow() = default;
OperatorsWindow::OperatorsWindow(const store::Session&, QWidget* parent) : QDialog(parent) {}
OperatorsWindow::~OperatorsWindow() = default;
bool checkPermission(const store::Session&, int, QWidget*) { return true; }
} // namespace auth
