// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace messaging {

// The text messages through the phone modem app.
auth::Commands commands();

} // namespace messaging
