// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace gifts {

// The gift functions: stock-in, stock, histories and the low-stock warning.
auth::Commands commands();

} // namespace gifts
