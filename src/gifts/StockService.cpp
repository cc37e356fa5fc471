// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifts/StockService.h"

#include "store/Audit.h"
#include "store/Text.h"

#include "store/Database.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace gifts {

namespace {

// Keeps the gift stock in lp and its delivery history in lprk, and answers the questions the gift
// windows ask about them. stockIn and remove each open a transaction, write their audit entry
// inside it and commit last, so the data and its entry stand or fall together. take opens none,
// because it is one step of a larger redemption that its caller commits. Amounts pass through
// store::Money on the way in and out, and a stored value that cannot be read as one fails the
// operation.
const QString kIncomplete = u"礼品信息填写不完整!"_s;

// Stock changes are relative to the stored value, so that two saves at the same time both
// count; every value written is rounded to hundredths.
const QString kAddStock = u"update lp set sl=round(sl+?,2) where id=?"_s;

// The step is padded to two digits with zeros, so step 1 ends the message with 01.
store::Result failedStep(int step) {
    return store::Result::failure(u"礼品入库失败! %1"_s.arg(step, 2, 10, QChar(u'0')));
}

// A number of the form that a number column can hold to the hundredth.
store::Fetched<store::Money> parseNumber(const QString& text, const QString& title) {
    // A text that does not parse skips the size check and goes back with the parser's own message;
    // `title` names the field in either message.
    store::Fetched<store::Money> value = store::Money::parse(text, title);
    if (value && !value->fitsStored())
        return store::Fetched<store::Money>::failure(title + u"数值过大!"_s);
    return value;
}

} // namespace

// A column name cannot be a bound parameter, so it is put into the SQL text itself. Text typed by
// the operator must therefore not reach this method.
store::Fetched<QStringList> StockService::distinct(const QString& column) {
    // `column` is one of our own constants (lpmc, dw).
    QStringList out;
    // Comparing with '' also drops NULL values, so the lists offer no blank entry.
    if (!db_.forEach(u"select %1 from lp where %1<>'' group by %1 order by %1"_s.arg(column), {},
                     [&out](const store::Row& r) { out << r.value(0).toString(); }))
        return store::Fetched<QStringList>::failure(u"读取礼品列表失败!"_s);
    return out;
}

store::Fetched<QStringList> StockService::giftNames() {
    return distinct(u"lpmc"_s);
}

store::Fetched<QStringList> StockService::units() {
    return distinct(u"dw"_s);
}

// The form is checked completely before the transaction opens, so refused input touches no table.
// After that the step number tells where it stopped: 01 for opening, the lprk record or the
// commit, 02 for finding or raising an existing gift, 03 for adding a new one.
store::Result StockService::stockIn(const StockInForm& form, const QString& operatorName) {
    const QString name = form.name.trimmed();
    const QString unit = form.unit.trimmed();
    // Quantity and points are trimmed only for this test; the parser gets them as typed. The
    // remark may stay empty.
    if (name.isEmpty() || unit.isEmpty() || form.quantity.trimmed().isEmpty() ||
        form.points.trimmed().isEmpty() || !form.date.isValid())
        return store::Result::failure(kIncomplete);
    // Name and unit identify the gift in every list, receipt and redemption: one line each.
    if (store::Result line = store::checkSingleLine(u"礼品名称"_s, name); !line)
        return line;
    if (store::Result line = store::checkSingleLine(u"包装单位"_s, unit); !line)
        return line;
    const store::Fetched<store::Money> quantity = parseNumber(form.quantity, u"入库数量"_s);
    if (!quantity)
        return quantity.result();
    const store::Fetched<store::Money> points = parseNumber(form.points, u"需要积分"_s);
    if (!points)
        return points.result();
    // A delivery adds stock; a negative price would let a redemption add points.
    if (*quantity <= store::Money())
        return store::Result::failure(u"入库数量必须大于0!"_s);
    // Zero points are accepted, unlike a zero quantity.
    if (points->isNegative())
        return store::Result::failure(u"需要积分不能小于0!"_s);

    store::Transaction tx(db_);
    if (!tx.ok())
        return failedStep(1);
    if (!db_.execute(u"insert into lprk(lpmc,dw,sl,rq,xyjf,bz,jsr) values(?,?,?,?,?,?,?)"_s,
                     {name, unit, quantity->toStored(), form.date, points->toStored(), form.remark,
                      operatorName}))
        return failedStep(1);

    // A missing result means the query failed, while an empty one means this is the gift's first
    // delivery. Should several rows share the name and unit, the one with the lowest id takes the
    // delivery.
    const auto existing = db_.query(
        u"select id,sl from lp where lpmc=? and dw=? order by id limit 1"_s, {name, unit});
    if (!existing)
        return failedStep(2);
    if (!existing->isEmpty()) {
        const store::Row& row = existing->first();
        const std::optional<store::Money> stock = store::Money::fromStored(row.value(1));
        // This sum only proves that the stored stock is readable and that the new total fits. With
        // 12.50 in stock and 3 delivered it tests 15.50, but the statement below adds the 3 to
        // whatever is stored, and the sum itself is never written.
        const std::optional<store::Money> sum = stock ? stock->plus(*quantity) : std::nullopt;
        // The tests run in this order: the update is reached only with a sum that fits, and
        // changes() must follow it directly to speak of that update. The points of this delivery
        // replace the old ones for the whole stock of the gift.
        if (!sum || !sum->fitsStored() ||
            !db_.execute(u"update lp set sl=round(sl+?,2),xyjf=? where id=?"_s,
                         {quantity->toStored(), points->toStored(), row.value(0)}) ||
            db_.changes() != 1)
            return failedStep(2);
    } else if (!db_.execute(u"insert into lp(lpmc,dw,sl,xyjf) values(?,?,?,?)"_s,
                            {name, unit, quantity->toStored(), points->toStored()})) {
        return failedStep(3);
    }
    // The entry must come before the commit, so that no delivery is kept without one. Its sl is
    // the quantity delivered, not the stock that results.
    if (!store::appendAudit(db_, {.action = u"礼品入库"_s,
                                  .table = u"lp"_s,
                                  .row = name + u"/"_s + unit,
                                  .after = {{u"lpmc"_s, name},
                                            {u"dw"_s, unit},
                                            {u"sl"_s, quantity->text()},
                                            {u"xyjf"_s, points->text()}},
                                  .operatorName = operatorName}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failedStep(1);
    return store::Result::success(u"礼品入库成功!"_s);
}

// A failure on a later row leaves the earlier rows already reduced, so the caller must give up its
// transaction whenever this does not succeed.
store::Result StockService::take(const QString& name, const QString& unit, store::Money quantity) {
    const store::Result failed = store::Result::failure(u"礼品库存中没有此礼品!"_s);
    // Every stock row of the gift gives, as the name and unit are the gift.
    const std::optional<store::Rows> rows =
        db_.query(u"select id,sl from lp where lpmc=? and dw=? order by id"_s, {name, unit});
    if (!rows || rows->isEmpty())
        return failed;
    for (const store::Row& row : *rows) {
        const std::optional<store::Money> stock = store::Money::fromStored(row.value(1));
        // Only the range is checked, not the sign: taking 5 from a stock of 2 leaves -3 and
        // passes.
        const std::optional<store::Money> left = stock ? stock->minus(quantity) : std::nullopt;
        if (!left || !left->fitsStored())
            return store::Result::failure(u"礼品库存数值过大!"_s);
        // The quantity is negated so that the adding statement subtracts: a take of 5 binds -5.
        if (!db_.execute(kAddStock, {(-quantity).toStored(), row.value(0)}) || db_.changes() != 1)
            return failed;
    }
    return store::Result::success();
}

store::ListQuery StockService::all() {
    return store::ListQuery::all(u"lp"_s);
}

// Each text that is not empty adds one condition and one value. Both lists must grow in the same
// order, as the placeholders are filled by position: with both texts given, the name goes to the
// first and the unit to the second.
store::ListQuery StockService::search(const QString& name, const QString& unit) {
    // instr() matches the text as it is: % and _ typed by the operator are no wildcards.
    QStringList conditions;
    store::Values values;
    if (!name.isEmpty()) {
        conditions << u"instr(lpmc,?)>0"_s;
        values << name;
    }
    if (!unit.isEmpty()) {
        conditions << u"instr(dw,?)>0"_s;
        values << unit;
    }
    if (conditions.isEmpty())
        return all();
    return store::ListQuery::filtered(u"lp"_s, conditions.join(u" and "_s), values);
}

store::Result StockService::remove(const QList<qint64>& ids) {
    const store::Result failed = store::Result::failure(u"删除礼品失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // Collects what is about to disappear, keyed by id, for the audit entry.
    QVariantMap before;
    for (const qint64 id : ids) {
        // The row has to be read before it is deleted, since the audit text needs its name, unit
        // and stock. An id that is no longer there gives an empty row and is passed over, not
        // treated as a failure.
        const std::optional<QVariantMap> row = store::rowById(db_, u"lp"_s, id);
        if (!row || !db_.execute(u"delete from lp where id=?"_s, {id}))
            return failed;
        if (!row->isEmpty())
            before.insert(QString::number(id), row->value(u"lpmc"_s).toString() + u"/"_s +
                                                   row->value(u"dw"_s).toString() + u" 库存 "_s +
                                                   store::numberText(row->value(u"sl"_s)));
    }
    // When none of the ids existed there is nothing to record, and the call still succeeds.
    if (!before.isEmpty() &&
        !store::appendAudit(db_, {.action = u"删除礼品"_s,
                                  .table = u"lp"_s,
                                  .row = QString::number(before.size()) + u"种"_s,
                                  .before = before}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"删除礼品成功!"_s);
}

store::Fetched<QList<Gift>> StockService::belowThreshold(qint64 threshold) {
    const auto failed = store::Fetched<QList<Gift>>::failure(u"读取礼品库存失败!"_s);
    QList<Gift> out;
    // The row callback returns nothing, so it notes an unreadable row here and the whole result is
    // refused after the loop. A list with gaps would look complete to the caller.
    bool readable = true;
    const bool ran = db_.forEach(u"select id,lpmc,dw,sl,xyjf from lp where sl<? order by id"_s,
                                 {threshold}, [&](const store::Row& r) {
                                     const std::optional<store::Money> stock =
                                         store::Money::fromStored(r.value(3));
                                     const std::optional<store::Money> points =
                                         store::Money::fromStored(r.value(4));
                                     if (!stock || !points) {
                                         readable = false;
                                         return;
                                     }
                                     out.append({r.value(0).toLongLong(), r.value(1).toString(),
                                                 r.value(2).toString(), *stock, *points});
                                 });
    if (!ran || !readable)
        return failed;
    return out;
}

// The left joins keep gifts without deliveries or usage, whose missing sums count as 0. With 20
// delivered and 4.5 used, 15.5 is expected, and the gift is listed only if its stock differs from
// that. Both sides are rounded, so that floating-point remainders below a hundredth are not
// reported.
store::Fetched<QList<StockMismatch>> StockService::stockMismatches() {
    const auto failed = store::Fetched<QList<StockMismatch>>::failure(u"读取礼品库存失败!"_s);
    QList<StockMismatch> out;
    bool readable = true;
    // Each history summed once by gift, not once per gift: the usage has no index by gift.
    const bool ran = db_.forEach(
        u"select lp.lpmc,lp.dw,lp.sl,round(ifnull(i.s,0)-ifnull(u.s,0),2) as e from lp "
        "left join (select lpmc,dw,sum(sl) as s from lprk group by lpmc,dw) i "
        "on i.lpmc=lp.lpmc and i.dw=lp.dw "
        "left join (select lpmc,dw,sum(sl) as s from lpsy group by lpmc,dw) u "
        "on u.lpmc=lp.lpmc and u.dw=lp.dw "
        "where round(lp.sl,2)<>round(ifnull(i.s,0)-ifnull(u.s,0),2) order by lp.id"_s,
        {}, [&](const store::Row& r) {
            const std::optional<store::Money> stock = store::Money::fromStored(r.value(2));
            const std::optional<store::Money> expected = store::Money::fromStored(r.value(3));
            if (!stock || !expected) {
                readable = false;
                return;
            }
            out.append({r.value(0).toString(), r.value(1).toString(), *stock, *expected});
        });
    if (!ran || !readable)
        return failed;
    return out;
}

} // namespace gifts
