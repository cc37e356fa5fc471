// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace dashboard {

auth::Commands commands();

} // namespace dashboard
