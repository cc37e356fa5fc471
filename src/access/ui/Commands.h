// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace auth {

// The main window's functions of operators and identity: the operators window, the
// password change and the lock.
Commands commands();

} // namespace auth
