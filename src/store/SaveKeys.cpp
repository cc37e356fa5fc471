// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SaveKeys.h"

namespace store {

// mjh the key, dh the document number, lx the save (the counter's save names), sj its time
// stamp, jsr the operator.
QStringList saveKeySchema() {
    return {QStringLiteral("CREATE TABLE bcjl (mjh TEXT NOT NULL PRIMARY KEY, dh TEXT NOT NULL, "
                           "lx TEXT NOT NULL, sj TEXT NOT NULL, jsr TEXT NOT NULL DEFAULT '')")};
}

} // namespace store
