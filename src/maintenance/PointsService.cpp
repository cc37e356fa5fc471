#include "maintenance/PointsService.h"

#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

PointsService::PointsService(store::Database& db) : db_(db) {}

store::Result PointsService::clearAll() {
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"update hy set jf=0"_s) || !tx.commit())
        return store::Result::failure(u"清零失败!"_s);
    return store::Result::success(u"积分清零成功!"_s);
}

store::Result PointsService::recalculate(const Tick& tick) {
    const auto failed = [](const char* step) {
        return store::Result::failure(u"校正现有积分失败! "_s + QLatin1String(step));
    };
    Ticking ticking(db_, tick);
    // Every member's row may be rewritten: a page cache that holds the member table keeps
    // each page from being encrypted and written more than once.
    const store::LargeWriteCache cache(db_, 512);
    store::Transaction tx(db_);
    if (!tx.ok() || !db_.execute(u"delete from temp"_s))
        return failed("01 ");
    // Sums of many two-place values pick up binary noise (0.1 + 0.2): stored rounded.
    if (!db_.execute(u"insert into temp(hykh,jf) select hykh,round(sum(zjjf),2) from lsjl "
                     "group by hykh"_s))
        return failed("02");
    // temp has no index of its own; one lives only inside this transaction, so that each
    // member's sum is found directly. Members whose points already equal their sum are
    // left as they are.
    if (!db_.execute(u"create index temp_recalculation on temp(hykh)"_s) ||
        !db_.execute(u"update hy set jf=(select temp.jf from temp where temp.hykh=hy.hykh) "
                     "where hykh in (select hykh from temp) and "
                     "jf<>(select temp.jf from temp where temp.hykh=hy.hykh)"_s) ||
        !db_.execute(u"drop index temp_recalculation"_s) || !tx.commit())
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
