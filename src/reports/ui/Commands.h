// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace reports {

// The reports: points history, consumption records and the reminders.
auth::Commands commands();

} // namespace reports
