// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Hooks.h"

#include "access/Permissions.h"
#include "app/ui/BackupNotice.h"
#include "gifts/ui/StockWarningWindow.h"
#include "maintenance/ui/Actions.h"
#include "reports/ui/RemindersWindow.h"

#include <QEventLoop>
#include <QPointer>

namespace app {

void openRemindersAtStartup(const store::Session& session, QWidget* parent) {
    // Only for an operator who may open it from the menu; quietly, at start-up.
    if (!auth::hasPermission(*session.db, session.operatorName, auth::Right::Reminders))
        return;
    // Not modal: the main window comes up beside it.
    auto* window = new reports::RemindersWindow(session, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void openStockWarningAtStartup(const store::Session& session, QWidget* parent) {
    // Only for an operator who may open it from the menu; quietly, at start-up.
    if (!auth::hasPermission(*session.db, session.operatorName, auth::Right::GiftStockWarning))
        return;
    // Not modal: the main window comes up beside it.
    auto* window = new gifts::StockWarningWindow(session, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void offerAutomaticBackup(const store::Session& session, QWidget* parent) {
    if (!maintenance::offerAutomaticBackup(session, parent))
        return;
    // The program ends as soon as the main window has closed, and a tool window does not
    // keep it going: the notice is shown for its whole time before the closing goes on.
    // The operator's clicks and keys wait meanwhile.
    const QPointer<BackupNotice> notice = BackupNotice::popUp(nullptr);
    QEventLoop waiting;
    QObject::connect(notice, &QObject::destroyed, &waiting, &QEventLoop::quit);
    if (notice)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace app
