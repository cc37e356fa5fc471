// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Summary.h"

#include "store/Bulk.h"
#include "store/Database.h"
#include "store/Text.h"

#include <sqlite3.h>

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cstring>
#include <optional>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// An amount as whole fen, the way the history totals count it.
QString fen(const QString& amount) {
    return u"cast(round(%1*100) as integer)"_s.arg(amount);
}

const QString kOn = u"(SELECT kg FROM hzkg WHERE id=1)=1"_s;
// Counting the members of a range of last activity reads the index alone.
const QString kActivityIndex = u"CREATE INDEX hyhd_zhsj ON hyhd(zhsj, rs)"_s;
const QString kSpendIndex = u"CREATE INDEX hyhd_xfje ON hyhd(xfje)"_s;
const QString kReturn = u"'退货减积分'"_s;

// A goods line's share of its card's net spend.
QString netSpend(const QString& row) {
    const QString amount = fen(row + u".xfjer"_s);
    return u"(CASE WHEN %1.zjyy=%2 THEN -abs(%3) ELSE %3 END)"_s.arg(row, kReturn, amount);
}

// The last history time and the net spend of card number `card`, as two expressions.
QString cardActivity(const QString& card) {
    return u"coalesce((SELECT max(sj) FROM lsjl WHERE hykh=%1),''),"
           "coalesce((SELECT sum(%2) FROM xfjl x WHERE x.hykh=%1),0)"_s.arg(card, netSpend(u"x"_s));
}

QString cardRowAdd(const QString& r) {
    return u"INSERT OR IGNORE INTO hyhd(hykh,rs,zhsj,xfje) VALUES(%1.hykh,0,%2);"
           "UPDATE hyhd SET rs=rs+1 WHERE hykh=%1.hykh;"_s.arg(r, cardActivity(r + u".hykh"_s));
}

QString cardRowRemove(const QString& r) {
    return u"UPDATE hyhd SET rs=rs-1 WHERE hykh=%1.hykh;"
           "DELETE FROM hyhd WHERE hykh=%1.hykh AND rs<=0;"_s.arg(r);
}

QString categoryAdd(const QString& r) {
    return u"INSERT OR IGNORE INTO lbrs(klb,rs) VALUES(%1.klb,0);"
           "UPDATE lbrs SET rs=rs+1 WHERE klb=%1.klb;"_s.arg(r);
}

QString categoryRemove(const QString& r) {
    return u"UPDATE lbrs SET rs=rs-1 WHERE klb=%1.klb;"
           "DELETE FROM lbrs WHERE klb=%1.klb AND rs<=0;"_s.arg(r);
}

// Whether the card of history row `r` has another row (not `r` itself) in r's month, and
// whether it has one before that month. A time stamp is before the month exactly when it
// compares below the month's text; the rows of the month lie between the month's text and
// that text followed by the highest character, which the index (hykh, sj) finds.
QString otherInMonth(const QString& r) {
    return u"EXISTS(SELECT 1 FROM lsjl WHERE hykh=%1.hykh AND sj>=substr(%1.sj,1,7) AND "
           "sj<substr(%1.sj,1,7)||char(1114111) AND substr(sj,1,7)=substr(%1.sj,1,7) AND "
           "id<>%1.id)"_s.arg(r);
}

QString beforeMonth(const QString& r) {
    return u"EXISTS(SELECT 1 FROM lsjl WHERE hykh=%1.hykh AND sj<substr(%1.sj,1,7) AND "
           "id<>%1.id)"_s.arg(r);
}

// The first month of the card's other rows.
QString firstOtherMonth(const QString& r) {
    return u"(SELECT substr(min(sj),1,7) FROM lsjl WHERE hykh=%1.hykh AND id<>%1.id)"_s.arg(r);
}

// History row `r` joins the summaries (the table holds it already; other rows are told
// apart by id). When it is its card's only row in its month the month gains an active
// card, a returning one if the card has rows before; when the card had rows only after
// that month, its former first month now counts it as returning.
QString historyAdd(const QString& r) {
    const QString amount = fen(r + u".zjjf"_s);
    return u"UPDATE hyhd SET zhsj=%1.sj WHERE hykh=%1.hykh AND zhsj<%1.sj;"
           "INSERT OR IGNORE INTO rjhz(rq) VALUES(substr(%1.sj,1,10));"
           "UPDATE rjhz SET bs=bs+1,jf=jf+%2,ff=ff+max(%2,0),kc=kc+max(-%2,0) "
           "WHERE rq=substr(%1.sj,1,10);"
           "INSERT OR IGNORE INTO yhd(yf) VALUES(substr(%1.sj,1,7));"
           "UPDATE yhd SET hthd=hthd+1 WHERE NOT %3 AND NOT %4 AND yf=%5;"
           "UPDATE yhd SET hd=hd+1,hthd=hthd+(CASE WHEN %4 THEN 1 ELSE 0 END) "
           "WHERE yf=substr(%1.sj,1,7) AND NOT %3;"
           "DELETE FROM yhd WHERE yf=substr(%1.sj,1,7) AND hd<=0;"_s.arg(
               r, amount, otherInMonth(r), beforeMonth(r), firstOtherMonth(r));
}

// The reverse, computed as if row `r` were gone already (other rows are told apart by id).
QString historyRemove(const QString& r) {
    const QString amount = fen(r + u".zjjf"_s);
    return u"UPDATE hyhd SET zhsj=coalesce((SELECT max(sj) FROM lsjl WHERE hykh=%1.hykh AND "
           "id<>%1.id),'') WHERE hykh=%1.hykh AND zhsj=%1.sj;"
           "UPDATE rjhz SET bs=bs-1,jf=jf-%2,ff=ff-max(%2,0),kc=kc-max(-%2,0) "
           "WHERE rq=substr(%1.sj,1,10);"
           "DELETE FROM rjhz WHERE rq=substr(%1.sj,1,10) AND bs<=0;"
           "UPDATE yhd SET hthd=hthd-1 WHERE NOT %3 AND NOT %4 AND yf=%5;"
           "UPDATE yhd SET hd=hd-1,hthd=hthd-(CASE WHEN %4 THEN 1 ELSE 0 END) "
           "WHERE yf=substr(%1.sj,1,7) AND NOT %3;"
           "DELETE FROM yhd WHERE yf=substr(%1.sj,1,7) AND hd<=0;"_s.arg(
               r, amount, otherInMonth(r), beforeMonth(r), firstOtherMonth(r));
}

QString goodsChange(const QString& r, const QString& sign) {
    const QString amount = fen(r + u".xfjer"_s);
    return u"UPDATE hyhd SET xfje=xfje%2%3 WHERE hykh=%1.hykh;"
           "INSERT OR IGNORE INTO xfhz(rq) VALUES(substr(%1.sj,1,10));"
           "UPDATE xfhz SET bs=bs%2 1,je=je%2%4,"
           "gw=gw%2(CASE WHEN %1.zjyy=%5 THEN 0 ELSE %4 END),"
           "th=th%2(CASE WHEN %1.zjyy=%5 THEN abs(%4) ELSE 0 END) WHERE rq=substr(%1.sj,1,10);"
           "DELETE FROM xfhz WHERE rq=substr(%1.sj,1,10) AND bs<=0;"_s.arg(r, sign, netSpend(r),
                                                                           amount, kReturn);
}

QString ledgerAdd(const QString& r) {
    return u"INSERT OR IGNORE INTO czhz(rq) VALUES(substr(%1.sj,1,10));"
           "UPDATE czhz SET cz=cz+(CASE WHEN %1.lx IN ('充值','退款') THEN %1.bjbd ELSE 0 END),"
           "xf=xf+(CASE WHEN %1.lx IN ('消费','退货') THEN -(%1.bjbd+%1.zsbd) ELSE 0 END) "
           "WHERE rq=substr(%1.sj,1,10);"_s.arg(r);
}

// The members of hyhd row `r` join or leave the count of their card's last-activity day.
QString activityDay(const QString& r, const QString& sign) {
    return u"INSERT OR IGNORE INTO hdrs(rq) VALUES(substr(%1.zhsj,1,10));"
           "UPDATE hdrs SET rs=rs%2%1.rs WHERE rq=substr(%1.zhsj,1,10);"
           "DELETE FROM hdrs WHERE rq=substr(%1.zhsj,1,10) AND rs<=0;"_s.arg(r, sign);
}

QString trigger(const QString& name, const QString& event, const QString& when,
                const QString& body) {
    return u"CREATE TRIGGER %1 AFTER %2 WHEN %3%4 BEGIN %5 END"_s.arg(
        name, event, kOn, when.isEmpty() ? QString() : u" AND ("_s + when + u")"_s, body);
}

QStringList summaryTriggers() {
    return {
        trigger(u"hz_hy_ai"_s, u"INSERT ON hy"_s, {},
                cardRowAdd(u"new"_s) + categoryAdd(u"new"_s) +
                    u"UPDATE zhz SET hys=hys+1,jf=jf+%1 WHERE id=1;"_s.arg(fen(u"new.jf"_s))),
        trigger(u"hz_hy_ad"_s, u"DELETE ON hy"_s, {},
                cardRowRemove(u"old"_s) + categoryRemove(u"old"_s) +
                    u"UPDATE zhz SET hys=hys-1,jf=jf-%1 WHERE id=1;"_s.arg(fen(u"old.jf"_s))),
        trigger(u"hz_hy_au_hykh"_s, u"UPDATE OF hykh ON hy"_s, u"old.hykh IS NOT new.hykh"_s,
                cardRowRemove(u"old"_s) + cardRowAdd(u"new"_s)),
        trigger(u"hz_hy_au_klb"_s, u"UPDATE OF klb ON hy"_s, u"old.klb IS NOT new.klb"_s,
                categoryRemove(u"old"_s) + categoryAdd(u"new"_s)),
        trigger(
            u"hz_hy_au_jf"_s, u"UPDATE OF jf ON hy"_s,
            u"%1<>%2"_s.arg(fen(u"old.jf"_s), fen(u"new.jf"_s)),
            u"UPDATE zhz SET jf=jf-%1+%2 WHERE id=1;"_s.arg(fen(u"old.jf"_s), fen(u"new.jf"_s))),
        trigger(u"hz_lsjl_ai"_s, u"INSERT ON lsjl"_s, {}, historyAdd(u"new"_s)),
        trigger(u"hz_lsjl_ad"_s, u"DELETE ON lsjl"_s, {}, historyRemove(u"old"_s)),
        trigger(u"hz_lsjl_au"_s, u"UPDATE OF hykh,sj,zjjf ON lsjl"_s,
                u"old.hykh IS NOT new.hykh OR old.sj IS NOT new.sj OR old.zjjf IS NOT new.zjjf"_s,
                historyRemove(u"old"_s) + historyAdd(u"new"_s)),
        trigger(u"hz_xfjl_ai"_s, u"INSERT ON xfjl"_s, {}, goodsChange(u"new"_s, u"+"_s)),
        trigger(u"hz_xfjl_ad"_s, u"DELETE ON xfjl"_s, {}, goodsChange(u"old"_s, u"-"_s)),
        trigger(u"hz_xfjl_au"_s, u"UPDATE OF hykh,xfjer,zjyy,sj ON xfjl"_s,
                u"old.hykh IS NOT new.hykh OR old.xfjer IS NOT new.xfjer OR "
                "old.zjyy IS NOT new.zjyy OR old.sj IS NOT new.sj"_s,
                goodsChange(u"old"_s, u"-"_s) + goodsChange(u"new"_s, u"+"_s)),
        trigger(u"hz_czye_ai"_s, u"INSERT ON czye"_s, {},
                u"UPDATE zhz SET czbj=czbj+new.bj,czzs=czzs+new.zs WHERE id=1;"_s),
        trigger(u"hz_czye_ad"_s, u"DELETE ON czye"_s, {},
                u"UPDATE zhz SET czbj=czbj-old.bj,czzs=czzs-old.zs WHERE id=1;"_s),
        trigger(u"hz_czye_au"_s, u"UPDATE OF bj,zs ON czye"_s,
                u"old.bj IS NOT new.bj OR old.zs IS NOT new.zs"_s,
                u"UPDATE zhz SET czbj=czbj-old.bj+new.bj,czzs=czzs-old.zs+new.zs WHERE id=1;"_s),
        trigger(u"hz_czmx_ai"_s, u"INSERT ON czmx"_s, {}, ledgerAdd(u"new"_s)),
    };
}

// From the stored card rows, also when checking, so that a fault in them is named once, there.
QString countActivityDays(const QString& target) {
    return u"INSERT INTO %1(rq,rs) SELECT substr(zhsj,1,10),sum(rs) FROM main.hyhd "
           "GROUP BY substr(zhsj,1,10) HAVING sum(rs)>0"_s.arg(target);
}

// One summary table as the recount and the comparison see it.
struct Summed {
    QString table;
    QString title;
    QString key;
    QString keyTitle;
    QStringList values;
};

const QList<Summed>& summedTables() {
    static const QList<Summed> all{
        {u"hyhd"_s, u"会员活动汇总"_s, u"hykh"_s, u"会员卡号"_s, {u"rs"_s, u"zhsj"_s, u"xfje"_s}},
        {u"hdrs"_s, u"最后活动日人数"_s, u"rq"_s, u"日期"_s, {u"rs"_s}},
        {u"rjhz"_s, u"积分日汇总"_s, u"rq"_s, u"日期"_s, {u"bs"_s, u"jf"_s, u"ff"_s, u"kc"_s}},
        {u"xfhz"_s, u"消费日汇总"_s, u"rq"_s, u"日期"_s, {u"bs"_s, u"je"_s, u"gw"_s, u"th"_s}},
        {u"yhd"_s, u"月活跃会员"_s, u"yf"_s, u"月份"_s, {u"hd"_s, u"hthd"_s}},
        {u"lbrs"_s, u"类别人数"_s, u"klb"_s, u"卡类别"_s, {u"rs"_s}},
        {u"czhz"_s, u"储值日汇总"_s, u"rq"_s, u"日期"_s, {u"cz"_s, u"xf"_s}},
        {u"zhz"_s, u"总汇总"_s, u"id"_s, u"行"_s, {u"hys"_s, u"jf"_s, u"czbj"_s, u"czzs"_s}},
    };
    return all;
}

// Months active per card in one pass over the index (hykh, sj): a card's months come in
// order, the first of them new, every later one returning.
bool countActiveMonths(Database& db, const QString& target) {
    // The server counts them in one statement of its own: a card's first month is new.
    if (db.isServer())
        return db.execute(
            u"INSERT INTO %1(yf,hd,hthd) SELECT m.yf,count(*),"
            "sum(CASE WHEN m.yf>f.yf THEN 1 ELSE 0 END) FROM "
            "(SELECT hykh,substr(sj,1,7) yf FROM lsjl GROUP BY hykh,substr(sj,1,7)) m JOIN "
            "(SELECT hykh,min(substr(sj,1,7)) yf FROM lsjl GROUP BY hykh) f ON f.hykh=m.hykh "
            "GROUP BY m.yf"_s.arg(target));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT hykh, substr(sj,1,7) FROM lsjl ORDER BY hykh, sj",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
    QMap<QByteArray, std::pair<qint64, qint64>> months; // yf → (hd, hthd)
    QByteArray card;
    QByteArray month;
    bool first = true;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* cardBytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        const int cardSize = sqlite3_column_bytes(stmt, 0);
        const auto* monthBytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const int monthSize = sqlite3_column_bytes(stmt, 1);
        const bool sameCard =
            !first && card.size() == cardSize &&
            (cardSize == 0 || std::memcmp(card.constData(), cardBytes, size_t(cardSize)) == 0);
        if (sameCard && month.size() == monthSize &&
            (monthSize == 0 || std::memcmp(month.constData(), monthBytes, size_t(monthSize)) == 0))
            continue;
        month = QByteArray(monthBytes, monthSize);
        auto& counts = months[month];
        ++counts.first;
        if (sameCard)
            ++counts.second;
        else
            card = QByteArray(cardBytes, cardSize);
        first = false;
    }
    if (rc != SQLITE_DONE)
        return false;
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        if (!db.execute(u"INSERT INTO %1(yf,hd,hthd) VALUES(?,?,?)"_s.arg(target),
                        {QString::fromUtf8(it.key()), it->first, it->second}))
            return false;
    return true;
}

// Sums `source` day by day into `target`: each day is one range of the index on sj, found
// from the day before by one seek, so the rows are read in index order and never sorted.
// A day is substr(sj,1,10); a shorter time stamp is a day of its own (then the range is
// narrowed to it by the substr condition and the next day is the next value).
bool sumPerDay(Database& db, const QString& source, const QString& target, const QString& columns,
               const QString& sums) {
    const QString insert =
        u"INSERT INTO %1(%2) SELECT ?,%3 FROM %4 WHERE sj>=? AND "
        "sj<?||char(1114111) AND substr(sj,1,10)=?"_s.arg(target, columns, sums, source);
    const QString after =
        u"SELECT substr(min(sj),1,10) FROM %1 WHERE sj>=?||char(1114111)"_s.arg(source);
    const QString afterShort = u"SELECT substr(min(sj),1,10) FROM %1 WHERE sj>?"_s.arg(source);
    Fetched<QVariant> day = db.scalar(u"SELECT substr(min(sj),1,10) FROM %1"_s.arg(source));
    while (day && !day->isNull()) {
        const QString d = day->toString();
        if (!db.execute(insert, {d, d, d, d}))
            return false;
        const bool whole = d.size() == 10 && std::none_of(d.cbegin(), d.cend(),
                                                          [](QChar c) { return c.isSurrogate(); });
        day = db.scalar(whole ? after : afterShort, {d});
    }
    return day.ok();
}

// Recounts every summary into the tables `prefix` + name, which are empty.
bool recount(Database& db, const QString& prefix) {
    const auto t = [&prefix](const char16_t* name) { return prefix + QString::fromUtf16(name); };
    const QString zjjf = fen(u"zjjf"_s);
    const QString xfjer = fen(u"xfjer"_s);
    const QStringList statements{
        u"INSERT INTO %1(hykh,rs,zhsj,xfje) SELECT h.hykh,h.n,"
        "coalesce((SELECT max(sj) FROM lsjl WHERE hykh=h.hykh),''),coalesce(g.je,0) "
        "FROM (SELECT hykh,count(*) n FROM hy GROUP BY hykh) h LEFT JOIN "
        "(SELECT hykh,sum(%2) je FROM xfjl x GROUP BY hykh) g ON g.hykh=h.hykh"_s.arg(
            t(u"hyhd"), netSpend(u"x"_s)),
        countActivityDays(t(u"hdrs")),
        u"INSERT INTO %1(klb,rs) SELECT klb,count(*) FROM hy GROUP BY klb"_s.arg(t(u"lbrs")),
        u"INSERT INTO %1(rq,cz,xf) SELECT substr(sj,1,10),"
        "sum(CASE WHEN lx IN ('充值','退款') THEN bjbd ELSE 0 END),"
        "sum(CASE WHEN lx IN ('消费','退货') THEN -(bjbd+zsbd) ELSE 0 END) "
        "FROM czmx GROUP BY substr(sj,1,10)"_s.arg(t(u"czhz")),
        u"INSERT INTO %1(id,hys,jf,czbj,czzs) SELECT 1,(SELECT count(*) FROM hy),"
        "(SELECT coalesce(sum(%2),0) FROM hy),(SELECT coalesce(sum(bj),0) FROM czye),"
        "(SELECT coalesce(sum(zs),0) FROM czye)"_s.arg(t(u"zhz"), fen(u"jf"_s)),
    };
    for (const QString& sql : statements)
        if (!db.execute(sql))
            return false;
    return sumPerDay(db, u"lsjl"_s, t(u"rjhz"), u"rq,bs,jf,ff,kc"_s,
                     u"count(*),sum(%1),sum(max(%1,0)),sum(max(-%1,0))"_s.arg(zjjf)) &&
           sumPerDay(db, u"xfjl"_s, t(u"xfhz"), u"rq,bs,je,gw,th"_s,
                     u"count(*),sum(%1),sum(CASE WHEN zjyy=%2 THEN 0 ELSE %1 END),"
                     "sum(CASE WHEN zjyy=%2 THEN abs(%1) ELSE 0 END)"_s.arg(xfjer, kReturn)) &&
           countActiveMonths(db, t(u"yhd"));
}

QString described(const Summed& s, const Row& row, int from) {
    if (row.value(from).isNull())
        return u"无此行"_s;
    QStringList parts;
    for (int i = 0; i < s.values.size(); ++i)
        parts << s.values.at(i) + u"="_s + row.value(from + 1 + i).toString();
    return parts.join(u' ');
}

} // namespace

QStringList summarySchema() {
    return QStringList{
               u"CREATE TABLE hyhd (hykh TEXT PRIMARY KEY, zhsj TEXT NOT NULL DEFAULT '', "
               "xfje INTEGER NOT NULL DEFAULT 0, rs INTEGER NOT NULL DEFAULT 0)"_s,
               // Counting the members of a range of last activity reads the index alone.
               kActivityIndex,
               kSpendIndex,
               u"CREATE TABLE rjhz (rq TEXT PRIMARY KEY, bs INTEGER NOT NULL DEFAULT 0, "
               "jf INTEGER NOT NULL DEFAULT 0, ff INTEGER NOT NULL DEFAULT 0, "
               "kc INTEGER NOT NULL DEFAULT 0)"_s,
               u"CREATE TABLE xfhz (rq TEXT PRIMARY KEY, bs INTEGER NOT NULL DEFAULT 0, "
               "je INTEGER NOT NULL DEFAULT 0, gw INTEGER NOT NULL DEFAULT 0, "
               "th INTEGER NOT NULL DEFAULT 0)"_s,
               u"CREATE TABLE yhd (yf TEXT PRIMARY KEY, hd INTEGER NOT NULL DEFAULT 0, "
               "hthd INTEGER NOT NULL DEFAULT 0)"_s,
               u"CREATE TABLE lbrs (klb TEXT PRIMARY KEY, rs INTEGER NOT NULL DEFAULT 0)"_s,
               u"CREATE TABLE czhz (rq TEXT PRIMARY KEY, cz INTEGER NOT NULL DEFAULT 0, "
               "xf INTEGER NOT NULL DEFAULT 0)"_s,
               u"CREATE TABLE zhz (id INTEGER PRIMARY KEY, hys INTEGER NOT NULL DEFAULT 0, "
               "jf INTEGER NOT NULL DEFAULT 0, czbj INTEGER NOT NULL DEFAULT 0, "
               "czzs INTEGER NOT NULL DEFAULT 0)"_s,
               u"INSERT INTO zhz(id) VALUES(1)"_s,
               u"CREATE TABLE hzkg (id INTEGER PRIMARY KEY, kg INTEGER NOT NULL DEFAULT 1)"_s,
               u"INSERT INTO hzkg(id, kg) VALUES(1, 1)"_s,
           } +
           summaryTriggers() + activityDaysSchema();
}

QStringList activityDaysSchema() {
    return {
        u"CREATE TABLE hdrs (rq TEXT PRIMARY KEY, rs INTEGER NOT NULL DEFAULT 0)"_s,
        trigger(u"hz_hyhd_ai"_s, u"INSERT ON hyhd"_s, {}, activityDay(u"new"_s, u"+"_s)),
        trigger(u"hz_hyhd_ad"_s, u"DELETE ON hyhd"_s, {}, activityDay(u"old"_s, u"-"_s)),
        trigger(u"hz_hyhd_au"_s, u"UPDATE OF zhsj,rs ON hyhd"_s,
                u"old.zhsj IS NOT new.zhsj OR old.rs IS NOT new.rs"_s,
                activityDay(u"old"_s, u"-"_s) + activityDay(u"new"_s, u"+"_s)),
        countActivityDays(u"hdrs"_s),
    };
}

bool pauseSummaries(Database& db) {
    return db.inTransaction() && db.execute(u"UPDATE hzkg SET kg=0 WHERE id=1"_s);
}

bool rebuildSummaries(Database& db, const std::function<void()>& tick) {
    std::optional<EngineTicks> ticking;
    if (tick)
        ticking.emplace(db, tick);
    // Emptying the tables must not run the triggers that keep one from another.
    if (!pauseSummaries(db))
        return false;
    for (const Summed& s : summedTables())
        if (!db.execute(u"DELETE FROM "_s + s.table))
            return false;
    return recount(db, QString()) && db.execute(u"UPDATE hzkg SET kg=1 WHERE id=1"_s);
}

bool rebuildMemberTotals(Database& db) {
    return db.inTransaction() &&
           db.execute(u"UPDATE zhz SET hys=(SELECT count(*) FROM hy),"
                      "jf=(SELECT coalesce(sum(%1),0) FROM hy) WHERE id=1"_s.arg(fen(u"jf"_s))) &&
           db.changes() == 1 && db.execute(u"UPDATE hzkg SET kg=1 WHERE id=1"_s);
}

bool moveCards(Database& db, const QString& leaving, const std::function<bool()>& move) {
    if (!pauseSummaries(db))
        return false;
    // A million card rows go and come: their indexes are made again afterwards, in one
    // sorted pass each.
    const QStringList before{
        u"DROP INDEX hyhd_zhsj"_s,
        u"DROP INDEX hyhd_xfje"_s,
        u"DELETE FROM hyhd WHERE hykh IN (%1)"_s.arg(leaving),
    };
    const QStringList after{
        // Every number a member holds has its row: those moved to, and those left behind by
        // some members but held by others.
        u"INSERT INTO hyhd(hykh,rs,zhsj,xfje) SELECT h.hykh,count(*),%1 FROM hy h "
        "WHERE NOT EXISTS(SELECT 1 FROM hyhd WHERE hykh=h.hykh) GROUP BY h.hykh"_s.arg(
            cardActivity(u"h.hykh"_s)),
        kActivityIndex,
        kSpendIndex,
        u"DELETE FROM hdrs"_s,
        countActivityDays(u"hdrs"_s),
        u"UPDATE hzkg SET kg=1 WHERE id=1"_s,
    };
    const auto run = [&db](const QStringList& statements) {
        for (const QString& sql : statements)
            if (!db.execute(sql))
                return false;
        return true;
    };
    return run(before) && move() && run(after);
}

Fetched<qint64> membersActiveSince(Database& db, const QDate& day) {
    // The days after `day` from their rows; `day` itself from its cards, since a time stamp
    // cut short to the bare day falls before its midnight.
    const QString midnight = timestampText(day, QTime(0, 0, 0));
    const Fetched<QVariant> n = db.scalar(
        u"SELECT (SELECT coalesce(sum(rs),0) FROM hdrs WHERE rq>?)+"
        "(SELECT coalesce(sum(rs),0) FROM hyhd WHERE zhsj>=? AND zhsj<?||char(1114111))"_s,
        {midnight.left(10), midnight, midnight.left(10)});
    if (!n)
        return Fetched<qint64>::failure(u"读取汇总表失败!"_s);
    return n->toLongLong();
}

Fetched<QStringList> summaryMismatches(Database& db) {
    const auto failed = Fetched<QStringList>::failure(u"读取汇总表失败!"_s);
    const QString prefix = u"temp.hzjc_"_s;
    const auto dropAll = [&] {
        bool ok = true;
        for (const Summed& s : summedTables())
            ok = db.execute(u"DROP TABLE IF EXISTS "_s + prefix + s.table) && ok;
        return ok;
    };
    if (!dropAll())
        return failed;
    for (const Summed& s : summedTables())
        if (!db.execute(
                u"CREATE TABLE %1%2 AS SELECT * FROM main.%2 WHERE 0"_s.arg(prefix, s.table)))
            return failed;
    QStringList found;
    bool ok = recount(db, prefix);
    if (const Fetched<QVariant> on = db.scalar(u"SELECT kg FROM hzkg WHERE id=1"_s); !on)
        ok = false;
    else if (on->toLongLong() != 1)
        found << u"汇总表的触发器已关闭（hzkg.kg=%1）"_s.arg(on->toLongLong());
    for (const Summed& s : summedTables()) {
        if (!ok)
            break;
        QStringList differs;
        for (const QString& v : s.values)
            differs << u"s.%1 IS NOT r.%1"_s.arg(v);
        const QString stored = u"s."_s + s.key + u",s."_s + s.values.join(u",s."_s);
        const QString recounted = u"r."_s + s.key + u",r."_s + s.values.join(u",r."_s);
        const QString sql =
            u"SELECT %1,%2 FROM main.%3 s LEFT JOIN %4%3 r ON r.%5=s.%5 WHERE r.%5 IS NULL OR %6 "
            "UNION ALL SELECT %7,%2 FROM %4%3 r WHERE NOT EXISTS "
            "(SELECT 1 FROM main.%3 s WHERE s.%5=r.%5) ORDER BY 1"_s.arg(
                stored, recounted, s.table, prefix, s.key, differs.join(u" OR "_s),
                QStringList(s.values.size() + 1, u"NULL"_s).join(u','));
        ok = db.forEach(sql, {}, [&](const Row& row) {
            const int half = int(s.values.size()) + 1;
            const QVariant key = row.value(0).isNull() ? row.value(half) : row.value(0);
            found << u"汇总与明细不符：%1（%2）%3 %4，汇总表为 %5，重新合计为 %6"_s.arg(
                s.title, s.table, s.keyTitle, key.toString(), described(s, row, 0),
                described(s, row, half));
        });
    }
    if (!dropAll() || !ok)
        return failed;
    return found;
}

} // namespace store
