// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/ui/Commands.h"

namespace dashboard {

auth::Commands commands() {
    return {};
}

} // namespace dashboard
