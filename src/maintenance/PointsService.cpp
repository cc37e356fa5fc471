// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/PointsService.h"

#include "members/Points.h"
#include "store/Audit.h"
#include "store/Bulk.h"
#include "store/Database.h"
#include "store/Summary.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {

// Work that changes only the members' points, with the summary triggers off and zhz counted
// again afterwards in the same transaction.
store::Result withMemberTotals(store::Database& db, const QString& failed,
                               const std::function<store::Result()>& work) {
    store::Transaction tx(db);
    if (!tx.ok() || !store::pauseSummaries(db))
        return store::Result::failure(failed);
    const store::Result done = work();
    if (!done)
        return done;
    if (!store::rebuildMemberTotals(db) || !tx.commit())
        return store::Result::failure(failed);
    return done;
}

} // namespace

PointsService::PointsService(store::Database& db) : db_(db) {}

namespace {

// The members and the sum of their points, as the audit log of a bulk change shows them.
std::optional<QVariantMap> pointsFigures(store::Database& db) {
    // Read from the members' summary, which the bulk change brings up to date before it
    // returns, instead of summing a million members twice.
    const std::optional<store::Rows> rows = db.query(u"select hys,jf from zhz where id=1"_s);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return QVariantMap{
        {u"hy"_s, rows->first().value(0)},
        {u"jf"_s, store::Money::fromHundredths(rows->first().value(1).toLongLong()).text()}};
}

// Runs `change` (which has its own transaction, nested here) and writes its audit row
// with the figures before and after, all in one transaction.
store::Result withPointsAudit(store::Database& db, const QString& action, const QString& reason,
                              const store::Result& failed,
                              const std::function<store::Result()>& change) {
    store::Transaction tx(db);
    if (!tx.ok())
        return failed;
    const std::optional<QVariantMap> before = pointsFigures(db);
    if (!before)
        return failed;
    const store::Result done = change();
    if (!done)
        return done;
    const std::optional<QVariantMap> after = pointsFigures(db);
    if (!after)
        return failed;
    if (!store::appendAudit(db, {.action = action,
                                 .table = u"hy"_s,
                                 .row = u"全部会员"_s,
                                 .before = *before,
                                 .after = *after,
                                 .reason = reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return done;
}

} // namespace

store::Result PointsService::clearAll(const QString& reason) {
    return withPointsAudit(
        db_, u"积分清零"_s, reason, store::Result::failure(u"清零失败!"_s), [this] {
            return withMemberTotals(db_, u"清零失败!"_s,
                                    [this] { return members::PointsOwner(db_).clearAll(); });
        });
}

store::Result PointsService::recalculate(const Tick& tick, const QString& reason) {
    Ticking ticking(db_, tick);
    return withPointsAudit(
        db_, u"校正现有积分"_s, reason, store::Result::failure(u"校正现有积分失败! 03"_s), [this] {
            return withMemberTotals(db_, u"校正现有积分失败! 03"_s,
                                    [this] { return members::PointsOwner(db_).recalculateAll(); });
        });
}

store::Result PointsService::cleanHistory(const QDate& cutoff, const Tick& tick,
                                          const QString& reason) {
    const store::Result failed = store::Result::failure(u"清理失败!"_s);
    if (!cutoff.isValid())
        return failed;
    // Time stamps are kept as "yyyy-mm-dd hh:mm:ss" and compare as text.
    const QString moment = cutoff.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
    Ticking ticking(db_, tick);
    store::Transaction tx(db_);
    QVariantMap removed{{u"sj"_s, moment}};
    const auto removeBefore = [&](const QString& table, const QString& column,
                                  const QVariant& bound) {
        // Table and column names are our own constants.
        if (!db_.execute(u"delete from "_s + table + u" where "_s + column + u"<?"_s, {bound}))
            return false;
        removed.insert(table, db_.changes());
        return true;
    };
    if (!tx.ok() || !store::pauseSummaries(db_) || !removeBefore(u"lsjl"_s, u"sj"_s, moment) ||
        !removeBefore(u"xfjl"_s, u"sj"_s, moment) || !removeBefore(u"lpsy"_s, u"rq"_s, cutoff) ||
        !store::rebuildSummaries(db_))
        return failed;
    if (!store::appendAudit(db_, {.action = u"历史数据清理"_s,
                                  .table = u"lsjl"_s,
                                  .row = moment,
                                  .before = removed,
                                  .reason = reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    // The server gives the space back by itself: nothing is compacted after it.
    return store::Result::success(db_.isServer() ? u"清理完成!"_s
                                                 : u"清理完成! 开始压缩优化数据库"_s);
}

QStringList PointsService::clearedTables() {
    return {u"hy"_s,   u"klb"_s,  u"lsjl"_s, u"xfjl"_s, u"lp"_s,
            u"lprk"_s, u"lpsy"_s, u"ktgs"_s, u"zsgs"_s, u"temp"_s};
}

QStringList PointsService::keptTables() {
    return {u"czygl"_s, u"xpsz"_s, u"zdbk"_s, u"lbsz"_s};
}

QStringList PointsService::walletTables() {
    return {u"czye"_s,   u"czmx"_s, u"czgz"_s,  u"czsz"_s, u"jcxm"_s,
            u"jcxmmx"_s, u"jck"_s,  u"jckmx"_s, u"jcmx"_s};
}

QString WalletLiability::text() const {
    QStringList parts;
    if (members > 0 || !principal.isZero() || !bonus.isZero()) {
        const std::optional<store::Money> total = principal.plus(bonus);
        parts << u"储值余额 %1 元（本金 %2 元，赠送 %3 元，%4 位会员）"_s.arg(
            total ? total->fixedText() : QString(), principal.fixedText(), bonus.fixedText(),
            QString::number(members));
    }
    if (cards > 0 || uses > 0)
        parts << u"计次卡 %1 张，剩余 %2 次（未用部分 %3 元）"_s.arg(
            QString::number(cards), QString::number(uses), value.fixedText());
    return parts.join(u"；"_s);
}

store::Fetched<std::optional<WalletLiability>> PointsService::walletOutstanding(const QDate& day) {
    using Out = store::Fetched<std::optional<WalletLiability>>;
    wallet::StoredValueService storedValue(db_);
    wallet::CountCardService countCards(db_);
    const store::Fetched<bool> balances = storedValue.anyOutstanding();
    if (!balances)
        return Out::failure(balances.message());
    const store::Fetched<bool> uses = countCards.anyOutstanding(day);
    if (!uses)
        return Out::failure(uses.message());
    if (!*balances && !*uses)
        return std::optional<WalletLiability>();

    WalletLiability owed;
    bool exact = true;
    auto add = [&exact](store::Money& sum, store::Money value) {
        const std::optional<store::Money> next = sum.plus(value);
        exact = exact && next.has_value();
        sum = next.value_or(sum);
    };
    if (*balances) {
        const store::Fetched<QList<wallet::Liability>> rows = storedValue.liability();
        if (!rows)
            return Out::failure(rows.message());
        for (const wallet::Liability& row : *rows) {
            owed.members += row.members;
            add(owed.principal, row.principal);
            add(owed.bonus, row.bonus);
        }
    }
    if (*uses) {
        const store::Fetched<QList<wallet::CountOutstanding>> rows = countCards.outstanding(day);
        if (!rows)
            return Out::failure(rows.message());
        for (const wallet::CountOutstanding& row : *rows) {
            owed.cards += row.cards;
            owed.uses += row.usesLeft;
            add(owed.value, row.value);
        }
    }
    if (!exact)
        return Out::failure(u"读取储值及计次卡余额失败!"_s);
    return std::optional<WalletLiability>(owed);
}

store::Result PointsService::initialise(const QDate& day, bool outstandingConfirmed,
                                        const QString& reason) {
    const store::Result failed = store::Result::failure(u"数据初始化失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    if (db_.isServer()) {
        const store::Fetched<bool> owner =
            store::ownsTables(db_, clearedTables() + QStringList{u"zdbh"_s});
        if (!owner)
            return failed;
        if (!*owner)
            return store::Result::failure(
                u"数据库角色没有这些表的所有者权限，不能进行数据初始化。\r\n"
                "请用数据库的所有者角色登录，或请数据库管理员代为初始化。"_s);
    }
    if (!store::pauseSummaries(db_))
        return failed;
    // Read inside the transaction, as the deletion finds it.
    const store::Fetched<std::optional<WalletLiability>> owed = walletOutstanding(day);
    if (!owed)
        return store::Result::failure(owed.message());
    if (owed->has_value() && !outstandingConfirmed)
        return store::Result::failure(u"尚有会员储值或计次卡未用完，不能进行数据初始化！\r\n"_s +
                                      (*owed)->text());
    // Member numbers (hy.id) key the balances, payment passwords and count cards; the
    // wallet tables stay, so while any of their rows names a member, hy's counter in
    // sqlite_sequence must not start again, or a new member would take a deleted member's
    // number and with it that member's money. For the same reason the document counters
    // keep their numbers: the ledgers name purchases and their own documents by number.
    QStringList held;
    for (const QString& table : {u"czye"_s, u"czmx"_s, u"jck"_s, u"jcmx"_s})
        held << u"exists(select 1 from "_s + table + u")"_s;
    const store::Fetched<QVariant> named = db_.scalar(u"select "_s + held.join(u" or "_s));
    if (!named)
        return failed;
    const bool walletInUse = named->toLongLong() != 0;
    bool ok = true;
    QVariantMap removed;
    for (const QString& name : clearedTables()) {
        // Table names come from the lists above, never from input.
        ok = ok && db_.execute(u"delete from "_s + name);
        if (ok && db_.changes() > 0)
            removed.insert(name, db_.changes());
        if (!(walletInUse && name == u"hy"_s))
            ok = ok && store::restartCounter(db_, name);
    }
    if (!walletInUse)
        ok = ok && db_.execute(u"update zdbh set nr='0000000000'"_s);
    if (!ok || !store::rebuildSummaries(db_))
        return failed;
    if (!store::appendAudit(db_, {.action = u"数据初始化"_s,
                                  .table = u"hy"_s,
                                  .row = u"全部数据"_s,
                                  .before = removed,
                                  .reason = reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"数据初始化完成!"_s);
}

} // namespace maintenance
