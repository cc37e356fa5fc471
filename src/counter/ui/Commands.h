// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace counter {

// The counter functions: purchase, return, redemption, card level rules and shop settings.
auth::Commands commands();

} // namespace counter
