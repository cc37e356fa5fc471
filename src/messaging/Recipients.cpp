// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/Recipients.h"

#include "store/Database.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace messaging {

namespace {
// Well below the 999 bound values one statement may carry.
constexpr qsizetype kChunk = 500;
} // namespace

// Turns member ids into mobile numbers, and a typed list into clean lines. mobilesOf queries the
// ids in chunks and collects the rows in a hash, since the database may return them in any order;
// a second pass over ids restores the caller's order. One failed chunk fails the whole call.
store::Fetched<QStringList> mobilesOf(store::Database& db, const QList<qint64>& ids) {
    QHash<qint64, QString> byId;
    byId.reserve(ids.size());
    for (qsizetype start = 0; start < ids.size(); start += kChunk) {
        // The last chunk takes what is left: 1200 ids give 500, 500 and 200.
        const qsizetype count = std::min(kChunk, ids.size() - start);
        QString marks = u"?"_s;
        // count is at least 1 here, so one mark is already right; three ids give "?,?,?".
        for (qsizetype i = 1; i < count; ++i)
            marks += u",?"_s;
        store::Values values;
        values.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            values.append(ids.at(start + i));
        const bool read = db.forEach(u"select id,sjhm from hy where id in ("_s + marks + u")"_s,
                                     values, [&](const store::Row& row) {
                                         byId.insert(row.value(0).toLongLong(),
                                                     row.value(1).toString().trimmed());
                                     });
        if (!read)
            return store::Fetched<QStringList>::failure(u"读取会员手机号码失败!"_s);
    }
    QStringList mobiles;
    for (const qint64 id : ids) {
        // An id without a row yields an empty string and is skipped like an empty number. An id
        // given twice yields its number twice.
        const QString mobile = byId.value(id);
        if (!mobile.isEmpty())
            mobiles.append(mobile);
    }
    return mobiles;
}

QStringList recipientLines(const QString& list) {
    QStringList lines;
    for (const QString& line : list.split(QLatin1Char('\n'))) {
        const QString mobile = line.trimmed(); // also a '\r' of a Windows line end
        if (!mobile.isEmpty())
            lines.append(mobile);
    }
    return lines;
}

} // namespace messaging
