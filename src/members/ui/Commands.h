// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace members {

// The member functions: categories, members, queries and card loss.
auth::Commands commands();

} // namespace members
