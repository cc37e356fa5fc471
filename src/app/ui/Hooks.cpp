#include "app/ui/Hooks.h"

#include "access/Permissions.h"
#include "app/ui/BackupNotice.h"
#include "gifts/ui/StockWarningWindow.h"
#include "maintenance/ui/Actions.h"
#include "reports/ui/RemindersWindow.h"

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
    // Not modal: the main window comes up beside it.
    auto* window = new gifts::StockWarningWindow(session, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void offerAutomaticBackup(const store::Session& session, QWidget* parent) {
    // The notice has no parent: it outlives the main window by its short life.
    if (maintenance::offerAutomaticBackup(session, parent))
        BackupNotice::popUp(nullptr);
}

} // namespace app
