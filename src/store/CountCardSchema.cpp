// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/WalletSchema.h"

namespace store {

QStringList countCardSchema() {
    return {};
}

} // namespace store
