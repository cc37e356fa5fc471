#pragma once

#include "access/ui/Command.h"

namespace app {

// The main window's own functions: help, "关于" and exit.
auth::Commands commands();

} // namespace app
