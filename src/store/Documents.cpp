// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Documents.h"

#include "store/Database.h"
#include "store/Text.h"

#include <limits>

namespace store {

// Scans every zdbh row for the highest number and returns the one above it. Nothing is reserved:
// until recordDocument stores that number, another call can yield it again.
std::optional<QString> nextDocument(Database& db) {
    qint64 last = 0;
    const bool ran = db.forEach(QStringLiteral("select nr from zdbh"), {}, [&last](const Row& r) {
        bool ok = false;
        const qint64 n = r.value(0).toString().trimmed().toLongLong(&ok);
        // Text that does not parse is passed over: 0000000007, abc and 0000000012 leave last at
        // 12.
        if (ok && n > last)
            last = n;
    });
    if (!ran || last == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return documentNumber(last + 1);
}

bool recordDocument(Database& db, const QString& counter, const QString& number) {
    if (!db.execute(QStringLiteral("update zdbh set nr=? where xm=?"), {number, counter}))
        return false;
    return db.changes() > 0 ||
           db.execute(QStringLiteral("insert into zdbh(xm,nr) values(?,?)"), {counter, number});
}

} // namespace store
