// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace maintenance {

// The maintenance functions: backup, restore, clearing, clean-up and initialisation.
auth::Commands commands();

} // namespace maintenance
