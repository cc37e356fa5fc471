// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/Reminders.h"

#include "platform/Lunar.h"
#include "store/Database.h"
#include "store/Summary.h"
#include "store/Text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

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
    const QHash<QString, int> solar = platform::birthdayMonthDays(today, days, false);
    const QHash<QString, int> lunar = platform::birthdayMonthDays(today, days, true);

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
    : db_(db), sinceDay_(today.addMonths(-months)),
      since_(store::timestampText(sinceDay_, QTime(0, 0, 0))) {}

store::Fetched<qint64> LostCustomerPages::count() {
    const auto failed = store::Fetched<qint64>::failure(u"读取流失客户失败!"_s);
    // Every member's card has its summary row: the lost are the members less the active.
    const store::Fetched<QVariant> all = db_.scalar(u"select hys from zhz where id=1"_s);
    const store::Fetched<qint64> active = store::membersActiveSince(db_, sinceDay_);
    if (!all || all->isNull() || !active)
        return failed;
    const qint64 members = all->toLongLong();
    const qint64 lost = std::max<qint64>(0, members - *active);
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
