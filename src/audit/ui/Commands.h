// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace audit {

auth::Commands commands();

} // namespace audit
