// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/History.h"

#include "gifts/StockService.h"
#include "members/Points.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

const QString kNewestFirst = u"sj desc"_s;

// The whole days of the range as time-stamp text: every stored time of those days lies
// between the two bounds. Time stamps are always kept as 19 characters, so comparing the
// column itself equals comparing its first 19 characters, and its index serves the range.
void addDayRange(const HistoryFilter& filter, QStringList& conditions, store::Values& values) {
    if (!filter.byDate)
        return;
    conditions << u"sj between ? and ?"_s;
    values << store::timestampText(filter.from, QTime(0, 0, 0))
           << store::timestampText(filter.to, QTime(23, 59, 59));
}

void addExactText(const HistoryFilter& filter, const QStringList& columns, QStringList& conditions,
                  store::Values& values) {
    if (filter.text.isEmpty())
        return;
    const QString& column = columns.value(filter.field, columns.first());
    conditions << column + u"=?"_s;
    values << filter.text;
}

store::ListQuery filteredList(const QString& key, const QStringList& columns,
                              const HistoryFilter& filter) {
    QStringList conditions;
    store::Values values;
    addDayRange(filter, conditions, values);
    addExactText(filter, columns, conditions, values);
    return store::ListQuery::filtered(key, conditions.join(u" and "_s), values, kNewestFirst);
}

// The reason a return writes on its goods lines.
const QString kReturnReason = u"退货减积分"_s;

// The whole days `query` covers when its only condition is the date range of the windows
// (every stored time of those days, as addDayRange() writes it): the first and last day;
// both empty for everything. Nothing when any other condition applies.
std::optional<std::pair<QString, QString>> wholeDays(const store::ListQuery& query) {
    if (query.condition().isEmpty() && query.values().isEmpty())
        return std::pair<QString, QString>();
    if (query.condition() != u"sj between ? and ?"_s || query.values().size() != 2)
        return std::nullopt;
    const QString from = query.values().at(0).toString();
    const QString to = query.values().at(1).toString();
    const QString first = from.left(10);
    const QString last = to.left(10);
    if (from != first + u" 00:00:00"_s || to != last + u" 23:59:59"_s ||
        !QDate::fromString(first, Qt::ISODate).isValid() ||
        !QDate::fromString(last, Qt::ISODate).isValid())
        return std::nullopt;
    return std::pair{first, last};
}

// Runs `sql`, whose one row holds the count and the sum in hundredths, then with
// `returnsApart` the purchases and the returns.
store::Fetched<Totals> totalsOf(store::Database& db, const QString& sql,
                                const store::Values& values, bool returnsApart) {
    const std::optional<store::Rows> rows = db.query(sql, values);
    if (!rows || rows->isEmpty())
        return store::Fetched<Totals>::failure(u"读取合计失败!"_s);
    const store::Row& row = rows->first();
    Totals totals;
    totals.count = row.value(0).toLongLong();
    totals.sum = store::Money::fromHundredths(row.value(1).toLongLong());
    if (returnsApart) {
        totals.purchases = store::Money::fromHundredths(row.value(2).toLongLong());
        totals.returns = store::Money::fromHundredths(row.value(3).toLongLong());
    }
    return totals;
}

// The totals of whole days from the day summaries the triggers keep (rjhz, xfhz): a few
// thousand rows at most instead of millions.
store::Fetched<Totals> daySums(store::Database& db, const QString& summary,
                               const std::pair<QString, QString>& days, bool returnsApart) {
    QString sql = returnsApart ? u"select sum(bs), sum(je), sum(gw), sum(th) from "_s
                               : u"select sum(bs), sum(jf) from "_s;
    sql += summary;
    store::Values values;
    if (!days.first.isEmpty()) {
        sql += u" where rq between ? and ?"_s;
        values << days.first << days.second;
    }
    return totalsOf(db, sql, values, returnsApart);
}

// Count and exact sum (in hundredths, as every stored amount is rounded to them) of one
// number column under the query's condition, from the day summaries when only whole days
// are asked for; with `returnsApart`, also the purchase lines'
// sum and the amount taken back by return lines (whichever sign the return was typed with).
store::Fetched<Totals> sumUp(store::Database& db, const store::ListQuery& query,
                             const QString& column, bool returnsApart = false) {
    if (const auto days = wholeDays(query))
        return daySums(db, query.key() == u"xfjl"_s ? u"xfhz"_s : u"rjhz"_s, *days, returnsApart);
    const QString hundredths = u"cast(round(%1*100) as integer)"_s.arg(column);
    QString sql = u"select count(*), sum(%1)"_s.arg(hundredths);
    store::Values values;
    if (returnsApart) {
        sql += u", sum(case when zjyy=? then 0 else %1 end), sum(case when zjyy=? then abs(%1) "
               "else 0 end)"_s.arg(hundredths);
        values << kReturnReason << kReturnReason;
    }
    sql += u" from "_s + query.key();
    if (!query.condition().isEmpty())
        sql += u" where "_s + query.condition();
    values << query.values();
    return totalsOf(db, sql, values, returnsApart);
}

const QStringList kHistoryColumns{u"hykh"_s, u"hyxm"_s, u"zjyy"_s};
const QStringList kConsumptionColumns{u"hykh"_s, u"hyxm"_s, u"sp"_s};

} // namespace

store::Fetched<Totals> countTotals(store::Database& db, const store::ListQuery& query) {
    if (query.key() == u"xfjl"_s)
        return sumUp(db, query, u"xfjer"_s, true);
    return sumUp(db, query, u"zjjf"_s);
}

QString totalsText(const Totals& totals, const QString& sumCaption) {
    QString text =
        u" 合计次数："_s + QString::number(totals.count) + sumCaption + totals.sum.text();
    if (totals.purchases && totals.returns) {
        const store::Money net = store::Money::fromHundredths(totals.purchases->hundredths() -
                                                              totals.returns->hundredths());
        text += u" 购物金额："_s + totals.purchases->text() + u" 退货金额："_s +
                totals.returns->text() + u" 净销售额："_s + net.text();
    }
    return text;
}

QStringList PointsHistory::fieldTitles() {
    return {u"会员卡号"_s, u"会员姓名"_s, u"增减原因"_s};
}

store::ListQuery PointsHistory::query(const HistoryFilter& filter) {
    return filteredList(u"lsjl"_s, kHistoryColumns, filter);
}

store::ListQuery PointsHistory::forCard(const QString& card) {
    return store::ListQuery::filtered(u"lsjl"_s, u"hykh=?"_s, {card}, kNewestFirst);
}

store::Fetched<Totals> PointsHistory::totals(const store::ListQuery& query) {
    return sumUp(db_, query, u"zjjf"_s);
}

store::Fetched<HistoryEntry> PointsHistory::entry(qint64 id) {
    const std::optional<store::Rows> rows =
        db_.query(u"select dh,hykh,hyxm from lsjl where id=?"_s, {id});
    if (!rows || rows->isEmpty())
        return store::Fetched<HistoryEntry>::failure(u"读取记录失败!"_s);
    const store::Row& r = rows->first();
    return HistoryEntry{r.value(0).toString(), r.value(1).toString(), r.value(2).toString()};
}

store::Fetched<QString> PointsHistory::memberName(const QString& card) {
    const std::optional<store::Rows> rows =
        db_.query(u"select hyxm from hy where hykh=? order by id limit 1"_s, {card});
    if (!rows)
        return store::Fetched<QString>::failure(u"读取会员信息失败!"_s);
    return rows->isEmpty() ? QString() : rows->first().value(0).toString();
}

store::Result PointsHistory::remove(const QList<qint64>& ids, const QString& reason) {
    // Each step reads the history row, so the row itself goes last.
    const auto failedStep = [](int step) {
        return store::Result::failure(u"删除记录出错 %1"_s.arg(step, 2, 10, QChar(u'0')));
    };
    members::PointsOwner points(db_);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failedStep(1);
    QVariantMap before;
    QStringList cards;
    for (const qint64 id : ids) {
        const std::optional<QVariantMap> row = store::rowById(db_, u"lsjl"_s, id);
        if (!row)
            return failedStep(1);
        if (!row->isEmpty()) {
            const QString card = row->value(u"hykh"_s).toString();
            if (!cards.contains(card))
                cards << card;
            before.insert(QString::number(id), row->value(u"dh"_s).toString() + u" "_s + card +
                                                   u" "_s + row->value(u"zjyy"_s).toString() +
                                                   u" "_s +
                                                   store::numberText(row->value(u"zjjf"_s)));
        }
        if (!db_.execute(u"delete from xfjl where dh=(select dh from lsjl where id=?)"_s, {id}))
            return failedStep(1);
        if (!db_.execute(u"delete from lpsy where dh=(select dh from lsjl where id=?)"_s, {id}))
            return failedStep(2);
        // A card no longer in the register changes no member; that is no failure.
        if (!points.reverseHistory(id))
            return failedStep(3);
        if (!db_.execute(u"delete from lsjl where id=?"_s, {id}))
            return failedStep(4);
    }
    if (!before.isEmpty() &&
        !store::appendAudit(db_, {.action = u"删除积分历史"_s,
                                  .table = u"lsjl"_s,
                                  .row = QString::number(before.size()) + u"条"_s,
                                  .card = cards.size() == 1 ? cards.first() : QString(),
                                  .before = before,
                                  .reason = reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failedStep(4);
    return store::Result::success(u"删除成功 ! 如果是错误录入 , 请重新录入 !"_s);
}

QStringList ConsumptionRecords::fieldTitles() {
    return {u"会员卡号"_s, u"会员姓名"_s, u"商品"_s};
}

store::ListQuery ConsumptionRecords::query(const HistoryFilter& filter) {
    return filteredList(u"xfjl"_s, kConsumptionColumns, filter);
}

store::ListQuery ConsumptionRecords::forCard(const QString& card) {
    return store::ListQuery::filtered(u"xfjl"_s, u"hykh=?"_s, {card}, kNewestFirst);
}

store::ListQuery ConsumptionRecords::forDocument(const QString& card, const QString& document) {
    return store::ListQuery::filtered(u"xfjl"_s, u"hykh=? and dh=?"_s, {card, document},
                                      kNewestFirst);
}

store::Fetched<Totals> ConsumptionRecords::totals(const store::ListQuery& query) {
    return sumUp(db_, query, u"xfjer"_s, true);
}

store::Fetched<QStringList> stockGiftNames(store::Database& db) {
    return gifts::StockService(db).giftNames();
}

store::Fetched<QStringList> stockGiftUnits(store::Database& db) {
    return gifts::StockService(db).units();
}

QString giftHistoryKey(GiftHistoryKind kind) {
    return kind == GiftHistoryKind::StockIn ? u"lprk"_s : u"lpsy"_s;
}

store::ListQuery giftHistory(GiftHistoryKind kind) {
    return store::ListQuery::filtered(giftHistoryKey(kind), {}, {}, u"rq desc"_s);
}

store::ListQuery giftHistory(GiftHistoryKind kind, const GiftHistoryFilter& filter) {
    QStringList conditions;
    store::Values values;
    if (filter.byDate) {
        // Dates are yyyy-mm-dd text; a date that carries a time of day on the last day still
        // lies before the next day.
        conditions << u"rq>=? and rq<?"_s;
        values << filter.from << filter.to.addDays(1);
    }
    // instr() takes the typed text literally: % and _ are no wildcards.
    if (!filter.name.isEmpty()) {
        conditions << u"instr(lpmc,?)>0"_s;
        values << filter.name;
    }
    if (!filter.unit.isEmpty()) {
        conditions << u"instr(dw,?)>0"_s;
        values << filter.unit;
    }
    return store::ListQuery::filtered(giftHistoryKey(kind), conditions.join(u" and "_s), values,
                                      u"rq desc"_s);
}

} // namespace reports
