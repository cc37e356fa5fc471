#include "app/ui/Hooks.h"

#include "gifts/ui/StockWarningWindow.h"

namespace app {

void openRemindersAtStartup(const store::Session&, QWidget*) {}

void openStockWarningAtStartup(const store::Session& session, QWidget* parent) {
    // Not modal: the main window comes up beside it.
    auto* window = new gifts::StockWarningWindow(session, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void offerAutomaticBackup(const store::Session&, QWidget*) {}

} // namespace app
