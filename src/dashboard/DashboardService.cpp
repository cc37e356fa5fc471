// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard/DashboardService.h"

#include "platform/Lunar.h"
#include "store/Database.h"
#include "store/Summary.h"
#include "store/Text.h"

#include <QHash>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace dashboard {

namespace {

// Gathers the dashboard's numbers from the summary tables and from counts over hy, and puts the
// audit check's result into words. figures() runs its readers one after another and stops at the
// first that fails, so the caller gets either a complete Figures or one failure message. The
// months are read first, and the tile for new members is copied from the last of them at the end.
// Months and days travel as zero-padded text, year first, so that comparing texts in SQL gives the
// same order as comparing dates. Amounts arrive as whole hundredths.
QString monthText(const QDate& firstDay) {
    return firstDay.toString(u"yyyy-MM"_s);
}

// The first seven characters of this text equal monthText() of the same day, which is why the
// queries can group by substr(rq,1,7) and still match the month keys.
QString dayText(const QDate& day) {
    return day.toString(u"yyyy-MM-dd"_s);
}

// 3 gives "?,?,?". 0 gives an empty text, which countBirthdays() avoids by returning before it
// builds a query without keys.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << u"?"_s;
    return marks.join(u',');
}

// 12345 becomes 123.45. A null value converts to 0, so an empty sum counts as nothing.
store::Money money(const QVariant& hundredths) {
    return store::Money::fromHundredths(hundredths.toLongLong());
}

} // namespace

store::Fetched<Figures> DashboardService::figures(const QDate& today) {
    Figures out;
    if (!readMonths(today, out.months) || !readTiles(today, out.tiles) ||
        !readCategories(out.categories) || !readTopMembers(out.topMembers))
        return store::Fetched<Figures>::failure(u"读取经营数据失败!"_s);
    // last() needs a filled list. After readMonths() succeeds there are kMonths entries with the
    // current month at the end, so the tile and the chart show the same count.
    out.tiles.newThisMonth = out.months.last().newMembers;
    return out;
}

// Without the row in zhz the totals stay at zero and the read still succeeds; only a failed query,
// or a sum that can't be formed, returns false.
bool DashboardService::readTiles(const QDate& today, Tiles& tiles) {
    const std::optional<store::Rows> totals =
        db_.query(u"select hys,jf,czbj,czzs from zhz where id=1"_s);
    if (!totals)
        return false;
    if (!totals->isEmpty()) {
        const store::Row& r = totals->first();
        tiles.members = r.value(0).toLongLong();
        tiles.points = money(r.value(1));
        // plus() returns an optional. When it holds no sum the whole read fails rather than
        // showing a wrong balance.
        const std::optional<store::Money> owed = money(r.value(2)).plus(money(r.value(3)));
        if (!owed)
            return false;
        tiles.storedValue = *owed;
    }
    // Every member's card has its row in the summaries, '' for one without any history, so the
    // dormant are the members less the active.
    const auto activeSince = [&](int days) -> std::optional<qint64> {
        // Counts back whole days: for 2026-03-31 and 30 days the start is 2026-03-01.
        const store::Fetched<qint64> n = store::membersActiveSince(db_, today.addDays(-days));
        return n ? std::optional<qint64>(*n) : std::nullopt;
    };
    const std::optional<qint64> active30 = activeSince(30);
    const std::optional<qint64> active90 = activeSince(90);
    const std::optional<qint64> active180 = activeSince(180);
    if (!active30 || !active90 || !active180)
        return false;
    tiles.active30 = *active30;
    // The total and the active count come from separate queries. Should the active count be the
    // larger, the tile shows 0 and not a negative number.
    tiles.dormant90 = std::max<qint64>(0, tiles.members - *active90);
    tiles.dormant180 = std::max<qint64>(0, tiles.members - *active180);
    return countBirthdays(today, tiles.birthdays);
}

bool DashboardService::readMonths(const QDate& today, QList<MonthFigures>& months) {
    const QDate thisMonth(today.year(), today.month(), 1);
    // For today = 2026-03-15 the range runs from 2025-04-01 up to, but not including, 2026-04-01:
    // eleven months back plus the current one.
    const QDate first = thisMonth.addMonths(-(kMonths - 1));
    const QDate end = thisMonth.addMonths(1);
    // Maps a month's text to its place in the list. All twelve months are entered with zeros
    // first, so a month without rows still has its place on the charts.
    QHash<QString, qsizetype> at;
    months.clear();
    for (int i = 0; i < kMonths; ++i) {
        MonthFigures m;
        m.month = monthText(first.addMonths(i));
        at.insert(m.month, months.size());
        months << m;
    }
    const store::Values days{dayText(first), dayText(end)};
    // Runs one query and hands each row to the month named in its first column, so every query
    // used here must select the month first. Rows with a month outside the list are skipped. The
    // && chain below stops at the first query that fails.
    const auto each = [&](const QString& sql, const store::Values& values, auto&& put) {
        return db_.forEach(sql, values, [&](const store::Row& r) {
            const auto it = at.constFind(r.value(0).toString());
            if (it != at.cend())
                put(months[*it], r);
        });
    };
    // A year of day rows (or month rows) read by their key.
    const bool summed =
        each(u"select substr(rq,1,7),sum(ff),sum(kc) from rjhz where rq>=? and rq<? "
             "group by substr(rq,1,7)"_s,
             days,
             [](MonthFigures& m, const store::Row& r) {
                 m.pointsIssued = money(r.value(1));
                 m.pointsTaken = money(r.value(2));
             }) &&
        each(u"select yf,hthd from yhd where yf>=? and yf<?"_s, {monthText(first), monthText(end)},
             [](MonthFigures& m, const store::Row& r) {
                 m.returningMembers = r.value(1).toLongLong();
             }) &&
        each(u"select substr(rq,1,7),sum(cz),sum(xf) from czhz where rq>=? and rq<? "
             "group by substr(rq,1,7)"_s,
             days, [](MonthFigures& m, const store::Row& r) {
                 m.recharged = money(r.value(1));
                 m.spent = money(r.value(2));
             });
    if (!summed)
        return false;
    // New members: one count of the qyrq index per month. Grouping the year's range by month
    // instead sorts every row of it (70 ms for 100,000 members against 6 ms).
    for (int i = 0; i < kMonths; ++i) {
        // Each month's end is the next month's start and is excluded, so a joining date on the
        // first of a month is counted once, in that month.
        const QDate start = first.addMonths(i);
        const store::Fetched<QVariant> n =
            db_.scalar(u"select count(*) from hy where qyrq>=? and qyrq<?"_s,
                       {dayText(start), dayText(start.addMonths(1))});
        if (!n)
            return false;
        months[i].newMembers = n->toLongLong();
    }
    return true;
}

// Categories of equal size are ordered by name, which keeps the bars in the same order from one
// refresh to the next.
bool DashboardService::readCategories(QList<CategoryCount>& categories) {
    categories.clear();
    return db_.forEach(u"select klb,rs from lbrs where rs>0 order by rs desc,klb"_s, {},
                       [&](const store::Row& r) {
                           categories.append({r.value(0).toString(), r.value(1).toLongLong()});
                       });
}

// A card without a member gives a null name, which arrives as an empty text; the chart then shows
// the card number instead.
bool DashboardService::readTopMembers(QList<TopMember>& members) {
    members.clear();
    // Walks the spend index from its top; one lookup of the name per row shown.
    return db_.forEach(
        u"select d.hykh,(select hyxm from hy where hykh=d.hykh limit 1),d.xfje "
        "from hyhd d where d.xfje>0 order by d.xfje desc limit ?"_s,
        {kTopMembers}, [&](const store::Row& r) {
            members.append({r.value(0).toString(), r.value(1).toString(), money(r.value(2))});
        });
}

bool DashboardService::countBirthdays(const QDate& today, qint64& count) {
    count = 0;
    // The index hy_birthday on the month-day of sr and srlx counts the few month-days of
    // each calendar without reading a member row.
    const QString sql = u"select count(*) from hy where srlx=? and substr(sr, 6, 5) in (%1)"_s;
    // Counts one calendar's birthdays. The values must follow the order of the question marks: the
    // calendar kind first, then the keys. Seven keys make eight values. Keys of a hash are unique,
    // and their order does not matter inside "in".
    const auto run = [&](const QString& kind, const QHash<QString, int>& keys) {
        if (keys.isEmpty())
            return true;
        store::Values values{kind};
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            values << it.key();
        const store::Fetched<QVariant> n = db_.scalar(sql.arg(placeholders(keys.size())), values);
        if (!n)
            return false;
        count += n->toLongLong();
        return true;
    };
    // One day less than kBirthdayDays is passed because today is already the first: 6 means today
    // and six more. Both calendars add to the same count.
    return run(u"公历"_s, platform::birthdayMonthDays(today, kBirthdayDays - 1, false)) &&
           run(u"农历"_s, platform::birthdayMonthDays(today, kBirthdayDays - 1, true));
}

// The failed walk must be handled first, since the chain can be looked into only when there is
// one.
QString auditText(const store::Fetched<store::AuditChain>& chain) {
    if (!chain)
        return chain.message();
    if (!chain->intact())
        return chain->problem;
    return u"完好（%1条）"_s.arg(chain->rows);
}

} // namespace dashboard
