// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/PointsService.h"

#include "members/Points.h"
#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

PointsService::PointsService(store::Database& db) : db_(db) {}

store::Result PointsService::clearAll() {
    return members::PointsOwner(db_).clearAll();
}

store::Result PointsService::recalculate(const Tick& tick) {
    Ticking ticking(db_, tick);
    return members::PointsOwner(db_).recalculateAll();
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
