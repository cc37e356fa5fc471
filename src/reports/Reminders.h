// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>

namespace store {
class Database;
}

namespace reports {

// A member whose birthday comes within the window.
struct BirthdayRow {
    qint64 id = 0;    // hy.id
    QString card;     // hykh
    QString name;     // hyxm
    QString kind;     // srlx: "公历" or "农历"
    QString birthday; // sr, yyyy-mm-dd
    QString points;   // jf as shown
    QString landline; // gddh
    QString mobile;   // sjhm
    int daysAway = 0; // 0 today
};

// A member without points activity in the period.
struct LostCustomer {
    qint64 id = 0;        // hy.id
    QString card;         // hykh
    QString name;         // hyxm
    QString lastActivity; // the latest lsjl.sj, or "从未消费"
    QString landline;     // gddh
    QString mobile;       // sjhm
};

// The customer-care lists: birthdays and lost customers.
class Reminders {
public:
    explicit Reminders(store::Database& db) : db_(db) {}

    // Members whose next birthday lies 0 to `days` days after `today`, nearest first. A solar
    // birthday counts in the solar calendar, a lunar one (month and day of sr are lunar) on
    // the solar day of that lunar month and day in the current or next lunar year. A
    // 29 February birthday counts on 28 February in other years; a lunar day 30 counts on
    // day 29 of a month that has only 29 days; a lunar birthday falls in the ordinary month,
    // not in a leap month of the same number.
    store::Fetched<QList<BirthdayRow>> birthdays(const QDate& today, int days);

    // Members with no points-history row (of any reason) since the day `months` months
    // before `today`, in register order, with the time of their last row.
    store::Fetched<QList<LostCustomer>> lostCustomers(const QDate& today, int months);

private:
    store::Database& db_;
};

// The lost customers of one period (as Reminders::lostCustomers) a page at a time, for a list
// that reads only what it shows. The last activity of every card is kept by the summary
// hyhd, so the count reads one index range and a page reads its own rows: the members in
// register order with their card's summary when many are lost, or the few lost cards from
// the index on the time of last activity when they are few.
class LostCustomerPages {
public:
    LostCustomerPages(store::Database& db, const QDate& today, int months);

    // The number of lost customers; also decides how the pages are read.
    store::Fetched<qint64> count();
    // Up to `limit` lost customers (-1: all) after the one of member id `afterId` (0: from
    // the start), the first `skip` of them left out.
    store::Fetched<QList<LostCustomer>> page(qint64 afterId, qint64 skip, qint64 limit);

private:
    store::Database& db_;
    QDate sinceDay_;
    QString since_;
    bool few_ = false;
};

// "从未消费": the last activity of a member who never had a points change.
QString neverText();

} // namespace reports
