// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace maintenance {

// How other windows reach the points maintenance. The caller has checked the permission
// (`Right::ClearPoints`).

// Recalculates every member's points from the points history, after its question, with
// progress, in one transaction, and reports the outcome.
void recalculatePoints(const auth::AppContext& context);

} // namespace maintenance
