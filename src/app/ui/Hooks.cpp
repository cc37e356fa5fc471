#include "app/ui/Hooks.h"

namespace app {

void openRemindersAtStartup(const store::Session&, QWidget*) {}

void openStockWarningAtStartup(const store::Session&, QWidget*) {}

void offerAutomaticBackup(const store::Session&, QWidget*) {}

} // namespace app
