// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/Points.h"

#include "members/Cards.h"
#include "store/Bulk.h"
#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

using store::Money;
using Total = store::Fetched<Money>;

// From this many rewritten members on, the member indexes that hold the points are dropped
// and built again in one sorted pass: cheaper than moving each member's index entry.
constexpr qsizetype kRebuildFrom = 50000;

// The page cache of clearing and recalculating a large register.
constexpr int kLargeWriteMiB = 512;

// Relative writes: a purchase saved by another counter since the member was read is kept.
// The stored value is rounded to hundredths, as every value the program writes is.
const QString kAdd = u"update hy set jf=round(jf+?,2) where id=?"_s;
// Rounded before comparing, so that binary noise of a stored value (0.30000000000000004)
// does not decide whether the member holds enough.
const QString kTake = u"update hy set jf=round(jf-?,2) where id=? and round(jf,2)>=?"_s;

// Each member's sum of history next to his points, only those who differ. Sums of many
// two-place values pick up binary noise (0.1 + 0.2): they are rounded to hundredths. Members
// without history are not among them.
const QString kDiffering = u"(select hykh,round(sum(zjjf),2) as jf from lsjl group by hykh) s "
                           "join hy on hy.hykh=s.hykh where hy.jf<>s.jf"_s;

} // namespace

store::Fetched<Money> PointsOwner::points(qint64 memberId) {
    const std::optional<store::Rows> rows =
        db_.query(u"select jf from hy where id=?"_s, {memberId});
    if (!rows)
        return Total::failure(kPointsFailed);
    if (rows->isEmpty())
        return Total::failure(kPointsMemberGone);
    const std::optional<Money> held = Money::fromStored(rows->first().value(0));
    if (!held)
        return Total::failure(kPointsFailed);
    return *held;
}

store::Fetched<Money> PointsOwner::post(qint64 memberId, Money change) {
    const Total held = points(memberId);
    if (!held)
        return held;
    const std::optional<Money> total = held->plus(change);
    if (!total || !total->fitsStored())
        return Total::failure(kPointsTooLarge);
    if (!db_.execute(kAdd, {change.toStored(), memberId}) || db_.changes() != 1)
        return Total::failure(kPointsFailed);
    return *total;
}

store::Fetched<Money> PointsOwner::debit(qint64 memberId, Money taken) {
    if (taken.isNegative() || !taken.fitsStored())
        return Total::failure(kPointsFailed);
    const Total held = points(memberId);
    if (!held)
        return held;
    if (*held < taken)
        return Total::failure(kPointsNotEnough);
    const std::optional<Money> total = held->minus(taken);
    if (!total || !total->fitsStored())
        return Total::failure(kPointsTooLarge);
    if (!db_.execute(kTake, {taken.toStored(), memberId, taken.toStored()}))
        return Total::failure(kPointsFailed);
    if (db_.changes() != 1)
        return Total::failure(kPointsNotEnough);
    return *total;
}

store::Fetched<std::optional<PostedToCard>> PointsOwner::postToCard(const QString& card,
                                                                    Money change) {
    using Out = store::Fetched<std::optional<PostedToCard>>;
    const store::Fetched<QString> now = currentCard(db_, card);
    if (!now)
        return Out::failure(kPointsFailed);
    const std::optional<store::Rows> rows =
        db_.query(u"select id,hyxm from hy where hykh=? order by id limit 1"_s, {*now});
    if (!rows)
        return Out::failure(kPointsFailed);
    if (rows->isEmpty())
        return std::optional<PostedToCard>();
    PostedToCard posted;
    posted.memberId = rows->first().value(0).toLongLong();
    posted.card = *now;
    posted.name = rows->first().value(1).toString();
    const Total total = post(posted.memberId, change);
    if (!total)
        return Out::failure(total.message());
    posted.total = *total;
    return std::optional<PostedToCard>(std::move(posted));
}

store::Result PointsOwner::reverseHistory(qint64 historyId) {
    // Card numbers of the history and the register are compared as stored.
    const std::optional<store::Rows> rows = db_.query(
        u"select h.id,l.zjjf from lsjl l join hy h on h.hykh=l.hykh where l.id=?"_s, {historyId});
    if (!rows)
        return store::Result::failure(kPointsFailed);
    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(kPointsFailed);
    for (const store::Row& row : *rows) {
        const std::optional<Money> change = Money::fromStored(row.value(1));
        if (!change)
            return store::Result::failure(kPointsFailed);
        const Total total = post(row.value(0).toLongLong(), -*change);
        if (!total)
            return total.result();
    }
    if (!tx.commit())
        return store::Result::failure(kPointsFailed);
    return store::Result::success();
}

store::Result PointsOwner::clearAll() {
    const store::Result failed = store::Result::failure(u"清零失败!"_s);
    const store::LargeWriteCache cache(db_, kLargeWriteMiB);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    const store::Fetched<QVariant> holders = db_.scalar(u"select count(*) from hy where jf<>0"_s);
    if (!holders)
        return failed;
    const auto clear = [this] { return db_.execute(u"update hy set jf=0 where jf<>0"_s); };
    const bool cleared = holders->toLongLong() >= kRebuildFrom
                             ? store::withoutIndexesOn(db_, u"hy"_s, u"jf"_s, clear)
                             : clear();
    if (!cleared || !tx.commit())
        return failed;
    return store::Result::success(u"积分清零成功!"_s);
}

store::Result PointsOwner::recalculateAll() {
    const auto failed = [](const char* step) {
        return store::Result::failure(u"校正现有积分失败! "_s + QLatin1String(step));
    };
    const store::LargeWriteCache cache(db_, kLargeWriteMiB);
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"delete from temp"_s))
        return failed("01 ");
    // The members who differ (kDiffering) are kept by row number with their sum, in a table
    // of this connection's memory (it never reaches the disk); members without history keep
    // their points. The scratch table of the data file is only emptied: writing every member's sum
    // into it and back out would double the work. Ten million history rows leave no time for
    // summing them one by one outside the database.
    if (!db_.execute(u"create temp table if not exists recalculation"
                     "(id integer primary key, jf real)"_s) ||
        !db_.execute(u"delete from temp.recalculation"_s) ||
        !db_.execute(u"insert into temp.recalculation(id,jf) select hy.id,s.jf from "_s +
                     kDiffering))
        return failed("02");
    const int changed = db_.changes();
    // One statement rewrites them in row order: a statement per member costs several
    // times as much.
    const auto write = [this] {
        return db_.execute(u"update hy set jf=(select r.jf from temp.recalculation r "
                           "where r.id=hy.id) where id in (select id from temp.recalculation)"_s);
    };
    const bool written =
        changed >= kRebuildFrom ? store::withoutIndexesOn(db_, u"hy"_s, u"jf"_s, write) : write();
    if (!written || !db_.execute(u"drop table temp.recalculation"_s) || !tx.commit())
        return failed("03");
    return store::Result::success(u"现有积分校成完成！"_s);
}

store::Fetched<QList<PointsMismatch>> PointsOwner::mismatches() {
    QList<PointsMismatch> out;
    bool readable = true;
    const bool ran = db_.forEach(
        u"select hy.hykh,hy.hyxm,hy.jf,s.jf from "_s + kDiffering + u" order by hy.hykh"_s, {},
        [&](const store::Row& r) {
            const std::optional<Money> held = Money::fromStored(r.value(2));
            const std::optional<Money> sum = Money::fromStored(r.value(3));
            if (!held || !sum) {
                readable = false;
                return;
            }
            out.append({r.value(0).toString(), r.value(1).toString(), *held, *sum});
        });
    if (!ran || !readable)
        return store::Fetched<QList<PointsMismatch>>::failure(kPointsFailed);
    return out;
}

} // namespace members
