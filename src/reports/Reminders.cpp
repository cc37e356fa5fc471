// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/Reminders.h"

#include "platform/Lunar.h"
#include "store/Database.h"
#include "store/Text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

QString monthDay(int month, int day) {
    return u"%1-%2"_s.arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
}

// The stored month-days ("mm-dd" of sr) whose solar birthday falls on each day of the
// window, with its distance in days.
QHash<QString, int> solarMonthDays(const QDate& today, int days) {
    QHash<QString, int> out;
    for (int k = days; k >= 0; --k) {
        const QDate day = today.addDays(k);
        out.insert(monthDay(day.month(), day.day()), k);
        if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year()))
            out.insert(monthDay(2, 29), k);
    }
    return out;
}

// The same for lunar birthdays: the lunar month-day of each day of the window (a day of a
// leap month is no birthday), and day 30 on the last day of a 29-day month.
QHash<QString, int> lunarMonthDays(const QDate& today, int days) {
    QHash<QString, int> out;
    for (int k = days; k >= 0; --k) {
        const std::optional<platform::LunarDate> lunar = platform::toLunar(today.addDays(k));
        if (!lunar || lunar->leap)
            continue;
        out.insert(monthDay(lunar->month, lunar->day), k);
        if (lunar->day == 29 && platform::monthDays(lunar->year, lunar->month) == 29)
            out.insert(monthDay(lunar->month, 30), k);
    }
    return out;
}

QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << u"?"_s;
    return marks.join(u',');
}

} // namespace

QString neverText() {
    return u"从未消费"_s;
}

store::Fetched<QList<BirthdayRow>> Reminders::birthdays(const QDate& today, int days) {
    const auto failed = store::Fetched<QList<BirthdayRow>>::failure(u"读取会员生日失败!"_s);
    const QHash<QString, int> solar = solarMonthDays(today, days);
    const QHash<QString, int> lunar = lunarMonthDays(today, days);

    // The index on the month-day of sr finds the few month-days of the window.
    const QString select =
        u"select id,hykh,hyxm,srlx,sr,jf,gddh,sjhm from hy where srlx=? and substr(sr, 6, 5) in (%1)"_s;
    QList<BirthdayRow> out;
    bool ok = true;
    const auto run = [&](const QString& kind, const QHash<QString, int>& keys) {
        if (keys.isEmpty() || !ok)
            return;
        store::Values values{kind};
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            values << it.key();
        ok = db_.forEach(select.arg(placeholders(keys.size())), values, [&](const store::Row& r) {
            BirthdayRow row;
            row.id = r.value(0).toLongLong();
            row.card = r.value(1).toString();
            row.name = r.value(2).toString();
            row.kind = r.value(3).toString();
            row.birthday = r.value(4).toString();
            row.points = store::numberText(r.value(5));
            row.landline = r.value(6).toString();
            row.mobile = r.value(7).toString();
            row.daysAway = keys.value(row.birthday.mid(5, 5));
            out << row;
        });
    };
    run(u"公历"_s, solar);
    run(u"农历"_s, lunar);
    if (!ok)
        return failed;
    std::stable_sort(out.begin(), out.end(), [](const BirthdayRow& a, const BirthdayRow& b) {
        return a.daysAway != b.daysAway ? a.daysAway < b.daysAway : a.id < b.id;
    });
    return out;
}

store::Fetched<QList<LostCustomer>> Reminders::lostCustomers(const QDate& today, int months) {
    LostCustomerPages pages(db_, today, months);
    if (const store::Fetched<qint64> counted = pages.count(); !counted)
        return store::Fetched<QList<LostCustomer>>::failure(counted.message());
    return pages.page(0, 0, -1);
}

LostCustomerPages::LostCustomerPages(store::Database& db, const QDate& today, int months)
    // Any row since the first day of the period is activity, a later-dated one included: the
    // card's last row is before that day.
    : db_(db), since_(store::timestampText(today.addMonths(-months), QTime(0, 0, 0))) {}

store::Fetched<qint64> LostCustomerPages::count() {
    const auto failed = store::Fetched<qint64>::failure(u"读取流失客户失败!"_s);
    // rs is the number of members holding the card: one, except an empty card number that
    // older files may repeat.
    const std::optional<store::Rows> rows =
        db_.query(u"select (select coalesce(sum(rs),0) from hyhd where zhsj<?), "
                  "(select hys from zhz where id=1)"_s,
                  {since_});
    if (!rows || rows->isEmpty())
        return failed;
    const qint64 lost = rows->first().value(0).toLongLong();
    const qint64 members = rows->first().value(1).toLongLong();
    // One member in fifty or more: a page of 200 in register order steps over some 10,000
    // members at most. Fewer: their cards are read from the index and put in order.
    few_ = lost * 50 < members;
    return lost;
}

store::Fetched<QList<LostCustomer>> LostCustomerPages::page(qint64 afterId, qint64 skip,
                                                            qint64 limit) {
    const auto failed = store::Fetched<QList<LostCustomer>>::failure(u"读取流失客户失败!"_s);
    // CROSS JOIN keeps the order of the tables as written.
    const QString from = few_ ? u"hyhd d cross join hy h on h.hykh=d.hykh"_s
                              : u"hy h cross join hyhd d on d.hykh=h.hykh"_s;
    const QString sql = u"select h.id,h.hykh,h.hyxm,h.gddh,h.sjhm,d.zhsj from "_s + from +
                        u" where d.zhsj<? and h.id>? order by h.id limit ? offset ?"_s;
    QList<LostCustomer> out;
    if (!db_.forEach(sql, {since_, afterId, limit, skip}, [&](const store::Row& r) {
            const QString last = r.value(5).toString();
            out.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                        last.isEmpty() ? neverText() : last, r.value(3).toString(),
                        r.value(4).toString()});
        }))
        return failed;
    return out;
}

} // namespace reports
