// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

namespace wallet {

// The functions of stored value and count cards: recharge and the count-card counter (the
// Business menu and the toolbar), the bonus rules and the count-card plans (the Cards
// menu), the ledger lists and the liability (the Reports menu).
auth::Commands commands();

} // namespace wallet
