// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Audit.h"
#include "store/Money.h"
#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>

namespace store {
class Database;
}

namespace dashboard {

// The figures along the top of the dashboard.
struct Tiles {
    qint64 members = 0;      // 会员总数
    qint64 newThisMonth = 0; // 本月新会员: joined (qyrq) since the first of this month
    qint64 active30 = 0;     // 30天内活跃: points history since the start of today − 30 days
    qint64 dormant90 = 0;  // 沉睡90天: none since the start of today − 90 days, never included
    qint64 dormant180 = 0; // 沉睡180天
    store::Money points;   // 积分余额: the members' points
    store::Money storedValue; // 储值余额: principal and bonus owed
    qint64 birthdays = 0;     // 本周生日: birthdays today and in the six days after
};

// One month of the series.
struct MonthFigures {
    QString month;               // yyyy-MM
    store::Money pointsIssued;   // points earned (positive history rows)
    store::Money pointsTaken;    // points redeemed, taken back by returns or deducted
    qint64 newMembers = 0;       // members who joined in the month
    qint64 returningMembers = 0; // members active in the month who were active before it
    store::Money recharged;      // stored value paid in, less refunds
    store::Money spent;          // stored value spent, less give-backs
};

struct CategoryCount {
    QString category; // card category (klb), empty for members without one
    qint64 members = 0;
};

struct TopMember {
    QString card;       // hykh
    QString name;       // hyxm, empty when the card belongs to no member any more
    store::Money spend; // net spend: purchases less returns
};

// Everything the dashboard window shows but the audit log's state.
struct Figures {
    Tiles tiles;
    QList<MonthFigures> months;      // the last kMonths months, oldest first, this month last
    QList<CategoryCount> categories; // categories with members, most members first
    QList<TopMember> topMembers;     // at most kTopMembers with a spend above zero, most first
};

// The owner's overview. Reads only the summary tables (store/Summary.h) and indexed counts
// of hy, never the member rows or the points history themselves, so that it costs the same
// few milliseconds at a million members as at ten.
class DashboardService {
public:
    static constexpr int kMonths = 12;
    static constexpr int kTopMembers = 20;
    static constexpr int kBirthdayDays = 7; // today and the six days after

    explicit DashboardService(store::Database& db) : db_(db) {}

    // "读取经营数据失败!" when a read fails.
    store::Fetched<Figures> figures(const QDate& today);

private:
    bool readTiles(const QDate& today, Tiles& tiles);
    bool readMonths(const QDate& today, QList<MonthFigures>& months);
    bool readCategories(QList<CategoryCount>& categories);
    bool readTopMembers(QList<TopMember>& members);
    bool countBirthdays(const QDate& today, qint64& count);

    store::Database& db_;
};

// The text of the audit tile for a walk of the chain: "完好（N条）", the first break's
// problem, or the message of a walk that could not be done.
QString auditText(const store::Fetched<store::AuditChain>& chain);

} // namespace dashboard
