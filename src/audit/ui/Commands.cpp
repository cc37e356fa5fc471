// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/ui/Commands.h"

namespace audit {

auth::Commands commands() {
    return {};
}

} // namespace audit
