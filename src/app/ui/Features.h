// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace app {

// Every function of the menu bar and toolbar: the main window's own and those each feature
// declares. A new feature adds one line here.
auth::Commands featureCommands();

} // namespace app
