// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/CategoryService.h"

#include "store/Audit.h"

#include "store/Database.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Keeps the card categories in klb, turning form text into checked values on the way in and rows
// into categories on the way out. Each write opens a transaction, does its checks and its one
// statement, adds an audit row and only then commits, so a change isn't kept without its audit
// entry. add and update share check(), which fills the values they bind; list and get share one
// select and one row conversion.
const QString kNameTitle = u"卡类别名称"_s;
// categoryOf reads these columns by position, so a change of order here must be made there too.
const QString kSelect = u"select id,klb,jfbl,lp,xj,xx,sx from klb"_s;

// A number from the form; empty text stores 0. Values a number column cannot hold to the
// hundredth are refused like any other value out of range.
store::Fetched<store::Money> parseNumber(const QString& text, const QString& title) {
    if (text.trimmed().isEmpty())
        return store::Money();
    store::Fetched<store::Money> value = store::Money::parse(text, title);
    // Text that doesn't parse falls through and returns the parser's own failure; only a parsed
    // number that is too large gets this message.
    if (value && !value->fitsStored())
        return store::Fetched<store::Money>::failure(title + u"数值过大!"_s);
    return value;
}

// nullopt when a stored number is no amount at all (text, an infinity): such a row was
// not written by this program and is not shown as if it held 0.
std::optional<Category> categoryOf(const store::Row& row) {
    // The three amounts are converted before any is assigned, so a row with one unreadable number
    // gives no category at all.
    Category c;
    c.id = row.value(0).toLongLong();
    c.name = row.value(1).toString();
    c.gifts = row.value(3).toLongLong() != 0;
    c.cash = row.value(4).toLongLong() != 0;
    const std::optional<store::Money> amount = store::Money::fromStored(row.value(2));
    const std::optional<store::Money> lower = store::Money::fromStored(row.value(5));
    const std::optional<store::Money> upper = store::Money::fromStored(row.value(6));
    if (!amount || !lower || !upper)
        return std::nullopt;
    c.amount = *amount;
    c.lower = *lower;
    c.upper = *upper;
    return c;
}

} // namespace

CategoryForm CategoryForm::of(const Category& category) {
    CategoryForm f;
    f.name = category.name;
    f.amount = category.amount.text();
    f.gifts = category.gifts;
    f.cash = category.cash;
    f.lower = category.lower.text();
    f.upper = category.upper.text();
    return f;
}

store::Fetched<QList<Category>> CategoryService::list() {
    const auto failed = store::Fetched<QList<Category>>::failure(u"读取卡类别列表失败!"_s);
    const auto rows = db_.query(kSelect + u" order by id asc"_s);
    if (!rows)
        return failed;
    QList<Category> out;
    out.reserve(rows->size());
    for (const store::Row& row : *rows) {
        std::optional<Category> category = categoryOf(row);
        // One unreadable row fails the whole list, so the caller never gets a list with a row
        // silently left out.
        if (!category)
            return failed;
        out.append(std::move(*category));
    }
    return out;
}

store::Fetched<Category> CategoryService::get(qint64 id) {
    const auto rows = db_.query(kSelect + u" where id=?"_s, {id});
    // Stays empty for a failed query, a missing row and an unreadable number alike, so all three
    // end in the same message.
    std::optional<Category> category;
    if (rows && !rows->isEmpty())
        category = categoryOf(rows->first());
    if (!category)
        return store::Fetched<Category>::failure(u"读取卡类别失败!"_s);
    return std::move(*category);
}

// Returns the first failure found. `out` may be partly filled by then, so it is only usable after
// success. `ownId` leaves the category's own row out of the duplicate check, so an update may keep
// its name.
store::Result CategoryService::check(const CategoryForm& form, std::optional<qint64> ownId,
                                     Values* out) {
    // A name stands on one line in every list and receipt.
    if (store::Result line = store::checkSingleLine(kNameTitle, form.name); !line)
        return line;
    // Emptiness, uniqueness and storage all use the trimmed name: " VIP " is compared and stored
    // as "VIP", and a name of blanks counts as empty.
    out->name = form.name.trimmed();
    if (out->name.isEmpty())
        return store::Result::failure(u"卡类别名不能为空!"_s);
    if (store::Result unique =
            store::checkUnique(db_, kNameTitle, u"klb"_s, u"klb"_s, out->name, ownId);
        !unique)
        return unique;

    // Points are earned as amount ÷ jfbl at the counter, so the ratio must be positive.
    const store::Fetched<store::Money> amount = parseNumber(form.amount, u"积分比例"_s);
    if (!amount)
        return amount.result();
    // An empty ratio arrives here as 0 from parseNumber and is refused, while the empty bounds
    // below are accepted as 0.
    if (*amount <= store::Money())
        return store::Result::failure(u"积分比例必须大于0!"_s);
    out->amount = *amount;

    // The upper bound is parsed first, so its message is the one shown when both bounds are bad.
    const store::Fetched<store::Money> upper = parseNumber(form.upper, u"积分上限"_s);
    if (!upper)
        return upper.result();
    const store::Fetched<store::Money> lower = parseNumber(form.lower, u"积分下限"_s);
    if (!lower)
        return lower.result();
    out->upper = *upper;
    out->lower = *lower;
    return store::Result::success();
}

store::Result CategoryService::add(const CategoryForm& form) {
    const store::Result failed = store::Result::failure(u"增加失败!"_s);
    // Opened before the checks, so that the duplicate check and the insert belong to one
    // transaction. Every return before commit() leaves the change uncommitted.
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Values v;
    if (store::Result checked = check(form, std::nullopt, &v); !checked)
        return checked;
    if (!db_.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values(?,?,?,?,?,?)"_s,
                     {v.name, v.amount.toStored(), form.gifts ? 1 : 0, form.cash ? 1 : 0,
                      v.lower.toStored(), v.upper.toStored()}))
        return failed;
    // A new row has no earlier state, hence the empty map. The id must be read before another
    // insert replaces it.
    if (!store::auditChange(db_, u"新增卡类别"_s, u"klb"_s, db_.lastInsertId(), {}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success();
}

store::Result CategoryService::update(qint64 id, const CategoryForm& form) {
    const store::Result failed = store::Result::failure(u"修改失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Values v;
    if (store::Result checked = check(form, id, &v); !checked)
        return checked;
    // Read before the update, because the audit needs the old values and they are gone afterwards.
    // A missing row already fails here.
    const std::optional<QVariantMap> before = store::rowById(db_, u"klb"_s, id);
    if (!before)
        return failed;
    // A statement that matches no row still succeeds, so the count of changed rows is checked as
    // well.
    if (!db_.execute(u"update klb set klb=?,jfbl=?,lp=?,xj=?,xx=?,sx=? where id=?"_s,
                     {v.name, v.amount.toStored(), form.gifts ? 1 : 0, form.cash ? 1 : 0,
                      v.lower.toStored(), v.upper.toStored(), id}) ||
        db_.changes() != 1)
        return failed;
    if (!store::auditChange(db_, u"修改卡类别"_s, u"klb"_s, id, *before))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"修改完成!"_s);
}

store::Result CategoryService::remove(qint64 id) {
    const store::Result failed = store::Result::failure(u"删除失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    const std::optional<QVariantMap> before = store::rowById(db_, u"klb"_s, id);
    // The order matters: the row is saved for the audit first, then deleted, and the count is read
    // straight after the delete it refers to.
    if (!before || !db_.execute(u"delete from klb where id=?"_s, {id}) || db_.changes() != 1)
        return failed;
    if (!store::auditChange(db_, u"删除卡类别"_s, u"klb"_s, id, *before))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success();
}

} // namespace members
