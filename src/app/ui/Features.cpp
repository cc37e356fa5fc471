// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Features.h"

#include "access/ui/Commands.h"
#include "app/ui/Commands.h"
#include "audit/ui/Commands.h"
#include "counter/ui/Commands.h"
#include "dashboard/ui/Commands.h"
#include "gifts/ui/Commands.h"
#include "maintenance/ui/Commands.h"
#include "members/ui/Commands.h"
#include "messaging/ui/Commands.h"
#include "reports/ui/Commands.h"
#include "wallet/ui/Commands.h"

namespace app {

// The order of this list matters where places tie: the main window sorts stably by group and
// order, so commands with equal values appear in the order joined here, the window's own first and
// the dashboard's last.
auth::Commands featureCommands() {
    auth::Commands all;
    all << app::commands() << auth::commands() << counter::commands() << members::commands()
        << reports::commands() << gifts::commands() << maintenance::commands()
        << messaging::commands() << wallet::commands() << audit::commands()
        << dashboard::commands();
    return all;
}

} // namespace app
