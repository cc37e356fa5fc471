// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace app {

// The main window's own functions: help, "关于" and exit.
auth::Commands commands();

} // namespace app
