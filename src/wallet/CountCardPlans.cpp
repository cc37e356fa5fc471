// SPDX-License-Identifier: GPL-3.0-or-later
// The plans of count cards: reading, adding, changing and removing them.
#include "store/Audit.h"
#include "store/Database.h"
#include "store/Unique.h"
#include "wallet/CountCards.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace wallet {

namespace {

using store::Fetched;
using store::Money;

// The highest number of uses one item may carry. check() also builds its refusal text from it, so
// the limit and the message cannot drift apart.
constexpr int kMaxUses = 9999;
constexpr int kMaxDays = 36500; // a hundred years

const QString kReadFailed = u"读取计次卡项目失败!"_s;
const QString kSaveFailed = u"保存计次卡项目失败!"_s;
const QString kPlanGone = u"该计次卡项目不存在!"_s;

// A whole number typed in a box: digits only, blanks around them allowed; nullopt for
// anything else or a value above `max`.
std::optional<int> wholeNumber(const QString& typed, int max) {
    const QString text = typed.trimmed();
    // Longer texts are refused before the loop, so value stays at or below 999999 and cannot
    // overflow an int. Leading zeros count towards the six: "000005" gives 5, "0000005" is
    // refused. A `max` above 999999 could not be reached.
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (const QChar ch : text) {
        // Compared with the plain digits rather than by QChar::isDigit(), which also accepts the
        // digits of other scripts; the subtraction below needs a result of 0 to 9.
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

// A plan as it will be stored, once every typed value passed.
struct CheckedPlan {
    QString name;
    QList<PlanItem> items;
    Money price;
    int validDays = 0;
    std::optional<QDate> endDate;
    // Empty means that members of every category may buy; sell() compares it with the member's
    // category otherwise.
    QString category;
    bool enabled = true;
    QString note;
};

// Goes through the form from top to bottom and returns the first fault found. It does not touch
// the database: whether the name is free and the category exists is left to savePlan(), which asks
// inside its transaction.
Fetched<CheckedPlan> check(const PlanForm& form) {
    using Out = Fetched<CheckedPlan>;
    CheckedPlan plan;
    // Trimmed before the test, so that a name made of blanks counts as empty and the duplicate
    // check in savePlan() is not misled by blanks around it.
    plan.name = form.name.trimmed();
    if (plan.name.isEmpty())
        return Out::failure(u"计次卡名称不能为空!"_s);
    if (store::Result line = store::checkSingleLine(u"计次卡名称"_s, plan.name); !line)
        return Out::failure(line.message());

    // Lines with neither a name nor uses are empty grid lines.
    QSet<QString> seen;
    for (qsizetype i = 0; i < form.items.size(); ++i) {
        const QString name = form.items[i].name.trimmed();
        const QString uses = form.items[i].uses.trimmed();
        if (name.isEmpty() && uses.isEmpty())
            continue;
        if (name.isEmpty())
            return Out::failure(u"第%1行项目名称不能为空!"_s.arg(i + 1));
        if (store::Result line = store::checkSingleLine(u"项目名称"_s, name); !line)
            return Out::failure(line.message());
        // wholeNumber() limits the top alone and accepts 0, so the lower bound is tested here.
        // Uses left blank come back as nullopt and end in the same message.
        const std::optional<int> count = wholeNumber(uses, kMaxUses);
        if (!count || *count < 1)
            return Out::failure(
                u"项目【%1】的次数必须是1至%2之间的整数!"_s.arg(name).arg(kMaxUses));
        // A use names its item: two items of one name could not be told apart.
        if (seen.contains(name.toCaseFolded()))
            return Out::failure(u"项目【%1】重复!"_s.arg(name));
        // Names are compared case-folded, so "Spa" and "SPA" clash, but the item keeps the
        // spelling typed. use() and reverse() find an item by its name, which is why the names
        // within a plan must differ.
        seen.insert(name.toCaseFolded());
        plan.items.append({name, *count});
    }
    if (plan.items.isEmpty())
        return Out::failure(u"请至少输入一个项目及其次数!"_s);

    const Fetched<Money> price = Money::parse(form.price, u"价格"_s);
    if (!price)
        return Out::failure(price.message());
    if (price->isNegative())
        return Out::failure(u"价格不能小于零!"_s);
    if (!price->fitsStored())
        return Out::failure(u"价格数值过大!"_s);
    plan.price = *price;

    // A blank box leaves validDays at 0, the same as a typed 0: the plan then sets no limit in
    // days, since sell() derives an expiry from days above 0.
    if (!form.validDays.trimmed().isEmpty()) {
        const std::optional<int> days = wholeNumber(form.validDays, kMaxDays);
        if (!days)
            return Out::failure(u"有效天数必须是0至%1之间的整数!"_s.arg(kMaxDays));
        plan.validDays = *days;
    }
    if (form.endDate && !form.endDate->isValid())
        return Out::failure(u"截止日期无效!"_s);
    plan.endDate = form.endDate;
    plan.category = form.category.trimmed();
    plan.enabled = form.enabled;
    plan.note = form.note;
    return plan;
}

} // namespace

// Reads the plans first and then the items of all of them in one pass, matched by plan id, instead
// of one query per plan. A plan without items is still returned, with an empty list.
Fetched<QList<Plan>> CountCardService::plans(bool enabledOnly) {
    using Out = Fetched<QList<Plan>>;
    const QString only = enabledOnly ? u" where qy<>0"_s : QString();
    QList<Plan> plans;
    QHash<qint64, qsizetype> at;
    if (!db_.forEach(u"select id,mc,jg,yxts,jsrq,klb,qy,bz from jcxm"_s + only + u" order by id"_s,
                     {}, [&](const store::Row& r) {
                         Plan p;
                         p.id = r.value(0).toLongLong();
                         p.name = r.value(1).toString();
                         p.price = Money::fromHundredths(r.value(2).toLongLong());
                         p.validDays = int(r.value(3).toLongLong());
                         // A NULL leaves endDate unset, meaning no end date. A text that is not an
                         // ISO date gives a set but invalid date, which is not the same thing.
                         if (!r.value(4).isNull())
                             p.endDate = QDate::fromString(r.value(4).toString(), Qt::ISODate);
                         p.category = r.value(5).toString();
                         p.enabled = r.value(6).toLongLong() != 0;
                         p.note = r.value(7).toString();
                         // Stores the position the plan is about to take, so it must run before
                         // the append. A position stays right when the list grows and moves its
                         // elements; a pointer would not.
                         at.insert(p.id, plans.size());
                         plans.append(std::move(p));
                     }))
        return Out::failure(kReadFailed);
    if (!db_.forEach(u"select i.xmid,i.xm,i.cs from jcxmmx i join jcxm p on p.id=i.xmid"_s +
                         (enabledOnly ? u" where p.qy<>0"_s : QString()) + u" order by i.id"_s,
                     {}, [&](const store::Row& r) {
                         // The two reads are separate statements and no transaction is opened
                         // here, so an item may belong to a plan saved after the first read. Such
                         // an item is skipped.
                         const auto found = at.constFind(r.value(0).toLongLong());
                         if (found != at.constEnd())
                             plans[*found].items.append(
                                 {r.value(1).toString(), int(r.value(2).toLongLong())});
                     }))
        return Out::failure(kReadFailed);
    return plans;
}

// Adds a plan when `id` is empty and otherwise rewrites the plan with that id; returns its id
// either way. Each failure returns before commit(), so neither the plan row nor a part of its
// items is kept.
Fetched<qint64> CountCardService::savePlan(std::optional<qint64> id, const PlanForm& form) {
    using Out = Fetched<qint64>;
    Fetched<CheckedPlan> checked = check(form);
    if (!checked)
        return Out::failure(checked.message());
    CheckedPlan& plan = *checked;

    store::Transaction tx(db_);
    if (!tx.ok())
        return Out::failure(kSaveFailed);
    // The plan's own id is left out, so that saving it under its unchanged name is no duplicate. A
    // new plan has no id yet and passes 0 instead.
    const Fetched<QVariant> same =
        db_.scalar(u"select count(*) from jcxm where mc=? collate nocase and id<>?"_s,
                   {plan.name, id.value_or(0)});
    if (!same)
        return Out::failure(store::uniqueCheckFailedMessage(u"计次卡名称"_s));
    if (same->toLongLong() > 0)
        return Out::failure(store::duplicateMessage(u"计次卡名称"_s, plan.name));
    if (!plan.category.isEmpty()) {
        // Stored as the category is named, so that the sale compares like with like.
        const Fetched<QVariant> named =
            db_.scalar(u"select klb from klb where klb=? collate nocase order by id limit 1"_s,
                       {plan.category});
        if (!named)
            return Out::failure(kReadFailed);
        if (named->isNull())
            return Out::failure(u"卡类别【%1】不存在!"_s.arg(plan.category));
        // Takes over the spelling of the category table: "vip" typed for a category named "VIP" is
        // stored as "VIP".
        plan.category = named->toString();
    }

    const QVariant endDate = plan.endDate ? QVariant(*plan.endDate) : QVariant();
    // The order must follow the column lists of both statements below; the update appends the id
    // for its where clause.
    const store::Values values{plan.name,     plan.price.hundredths(), plan.validDays, endDate,
                               plan.category, plan.enabled ? 1 : 0,    plan.note};
    qint64 planId = 0;
    if (id) {
        if (!db_.execute(u"update jcxm set mc=?,jg=?,yxts=?,jsrq=?,klb=?,qy=?,bz=? where id=?"_s,
                         values + store::Values{*id}))
            return Out::failure(kSaveFailed);
        // Must be asked before the delete below, which sets the count anew. Without this test a
        // plan removed in the meantime would get item rows without a plan row.
        if (db_.changes() != 1)
            return Out::failure(kPlanGone);
        // Cards already sold keep their own copy of the items.
        if (!db_.execute(u"delete from jcxmmx where xmid=?"_s, {*id}))
            return Out::failure(kSaveFailed);
        planId = *id;
    } else {
        if (!db_.execute(u"insert into jcxm(mc,jg,yxts,jsrq,klb,qy,bz) values(?,?,?,?,?,?,?)"_s,
                         values))
            return Out::failure(kSaveFailed);
        // Read before the items are inserted, since each insert replaces the last id.
        planId = db_.lastInsertId();
    }
    QStringList items;
    // The items are written afresh in the order of the form; plans() and sell() read them back by
    // row id and so keep that order.
    for (const PlanItem& item : plan.items) {
        if (!db_.execute(u"insert into jcxmmx(xmid,xm,cs) values(?,?,?)"_s,
                         {planId, item.name, item.uses}))
            return Out::failure(kSaveFailed);
        items << item.name + u"×"_s + QString::number(item.uses);
    }
    // Written in the same transaction, so a save whose audit entry fails is undone as a whole. The
    // price is logged as typed, not as parsed.
    if (!store::appendAudit(db_, {.action = id ? u"修改计次卡项目"_s : u"新增计次卡项目"_s,
                                  .table = u"jcxm"_s,
                                  .row = QString::number(planId),
                                  .after = {{u"mc"_s, plan.name},
                                            {u"xm"_s, items.join(u","_s)},
                                            {u"jg"_s, form.price.trimmed()},
                                            {u"qy"_s, form.enabled ? 1 : 0}}}))
        return Out::failure(store::kAuditFailed);
    if (!tx.commit())
        return Out::failure(kSaveFailed);
    return planId;
}

// Deletes a plan that was never sold and disables one that was. The sales are counted inside the
// transaction that then acts on the count.
store::Result CountCardService::removePlan(qint64 id) {
    const store::Result failed = store::Result::failure(u"删除计次卡项目失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    const Fetched<QVariant> sold = db_.scalar(u"select count(*) from jck where xmid=?"_s, {id});
    if (!sold)
        return failed;
    // A plan with cards sold stays, disabled: the cards and their ledger name it.
    const bool keep = sold->toLongLong() > 0;
    if (keep) {
        if (!db_.execute(u"update jcxm set qy=0 where id=?"_s, {id}))
            return failed;
    } else {
        // The items go first and the plan row last, because the test below reads the count of the
        // last statement. The other way round, a plan with three items would report 3 changes and
        // be taken for missing.
        if (!db_.execute(u"delete from jcxmmx where xmid=?"_s, {id}) ||
            !db_.execute(u"delete from jcxm where id=?"_s, {id}))
            return failed;
    }
    if (db_.changes() != 1)
        return store::Result::failure(kPlanGone);
    if (!store::appendAudit(db_, {.action = keep ? u"停用计次卡项目"_s : u"删除计次卡项目"_s,
                                  .table = u"jcxm"_s,
                                  .row = QString::number(id)}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(keep ? u"该计次卡项目已有售出，已改为停用!"_s : u"删除成功!"_s);
}

} // namespace wallet
