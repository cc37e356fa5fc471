#include "maintenance/PointsService.h"

#include "store/Bulk.h"
#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

PointsService::PointsService(store::Database& db) : db_(db) {}

namespace {

// From this many rewritten members on, the member indexes that hold the points are dropped
// and built again in one sorted pass: cheaper than moving each member's index entry.
constexpr qsizetype kRebuildFrom = 50000;

} // namespace

store::Result PointsService::clearAll() {
    const store::LargeWriteCache cache(db_, 512);
    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(u"清零失败!"_s);
    const store::Fetched<QVariant> holders = db_.scalar(u"select count(*) from hy where jf<>0"_s);
    if (!holders)
        return store::Result::failure(u"清零失败!"_s);
    const auto clear = [this] { return db_.execute(u"update hy set jf=0 where jf<>0"_s); };
    const bool cleared = holders->toLongLong() >= kRebuildFrom
                             ? store::withoutIndexesOn(db_, u"hy"_s, u"jf"_s, clear)
                             : clear();
    if (!cleared || !tx.commit())
        return store::Result::failure(u"清零失败!"_s);
    return store::Result::success(u"积分清零成功!"_s);
}

store::Result PointsService::recalculate(const Tick& tick) {
    const auto failed = [](const char* step) {
        return store::Result::failure(u"校正现有积分失败! "_s + QLatin1String(step));
    };
    Ticking ticking(db_, tick);
    const store::LargeWriteCache cache(db_, 512);
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"delete from temp"_s))
        return failed("01 ");
    // Each member's sum of history next to the points, and only those who differ kept,
    // by row number, in a table of this connection's memory (it never reaches the disk):
    // members without history are not among them and keep their points. Sums of many
    // two-place values pick up binary noise (0.1 + 0.2): they are rounded to hundredths.
    // The scratch table of the data file is only emptied: writing every member's sum into
    // it and back out would double the work.
    if (!db_.execute(u"create temp table if not exists recalculation"
                     "(id integer primary key, jf real)"_s) ||
        !db_.execute(u"delete from temp.recalculation"_s) ||
        !db_.execute(u"insert into temp.recalculation(id,jf) select hy.id,s.jf from "
                     "(select hykh,round(sum(zjjf),2) as jf from lsjl group by hykh) s "
                     "join hy on hy.hykh=s.hykh where hy.jf<>s.jf"_s))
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

store::Result PointsService::cleanHistory(const QDate& cutoff, const Tick& tick) {
    const store::Result failed = store::Result::failure(u"清理失败!"_s);
    if (!cutoff.isValid())
        return failed;
    // Time stamps are kept as "yyyy-mm-dd hh:mm:ss" and compare as text.
    const QString moment = cutoff.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
    Ticking ticking(db_, tick);
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"delete from lsjl where sj<?"_s, {moment}) ||
        !db_.execute(u"delete from xfjl where sj<?"_s, {moment}) ||
        !db_.execute(u"delete from lpsy where rq<?"_s, {cutoff}) || !tx.commit())
        return failed;
    return store::Result::success(u"清理完成! 开始压缩优化数据库"_s);
}

QStringList PointsService::clearedTables() {
    return {u"hy"_s,   u"klb"_s,  u"lsjl"_s, u"xfjl"_s, u"lp"_s,
            u"lprk"_s, u"lpsy"_s, u"ktgs"_s, u"zsgs"_s, u"temp"_s};
}

QStringList PointsService::keptTables() {
    return {u"czygl"_s, u"xpsz"_s, u"zdbk"_s, u"lbsz"_s};
}

store::Result PointsService::initialise() {
    store::Transaction tx(db_);
    bool ok = tx.ok();
    for (const QString& name : clearedTables()) {
        // Table names come from the list above, never from input.
        ok = ok && db_.execute(u"delete from "_s + name);
        ok = ok && db_.execute(u"delete from sqlite_sequence where name=?"_s, {name});
    }
    ok = ok && db_.execute(u"update zdbh set nr='0000000000'"_s);
    if (!ok || !tx.commit())
        return store::Result::failure(u"数据初始化失败!"_s);
    return store::Result::success(u"数据初始化完成!"_s);
}

} // namespace maintenance
