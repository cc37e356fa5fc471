#pragma once

#include "access/ui/Command.h"

namespace members {

// The member functions: categories, members, queries and card loss.
auth::Commands commands();

} // namespace members
