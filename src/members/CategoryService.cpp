#include "members/CategoryService.h"

#include "store/Database.h"
#include "store/Text.h"
#include "store/Unique.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

const QString kNameTitle = u"卡类别名称"_s;

// A decimal number typed by the operator ("12", "-3.5", ".25"), rounded half up to
// hundredths; nullopt when the text is not such a number.
std::optional<double> parseDecimal(const QString& text) {
    static const QRegularExpression pattern(u"^([+-]?)(\\d{0,12})(?:\\.(\\d*))?$"_s);
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    qint64 hundredths = whole.toLongLong() * 100;
    const QString padded = (fraction + u"000"_s).left(3);
    hundredths += padded.left(2).toLongLong();
    if (padded.at(2) >= QLatin1Char('5'))
        ++hundredths;
    if (m.captured(1) == u"-"_s)
        hundredths = -hundredths;
    return static_cast<double>(hundredths) / 100.0;
}

// An optional bound: empty text stores 0.
std::optional<double> parseBound(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0.0;
    return parseDecimal(text);
}

Category categoryOf(const store::Row& row) {
    Category c;
    c.id = row.value(0).toLongLong();
    c.name = row.value(1).toString();
    c.amount = row.value(2).toDouble();
    c.gifts = row.value(3).toLongLong() != 0;
    c.cash = row.value(4).toLongLong() != 0;
    c.lower = row.value(5).toDouble();
    c.upper = row.value(6).toDouble();
    return c;
}

} // namespace

CategoryForm CategoryForm::of(const Category& category) {
    CategoryForm f;
    f.name = category.name;
    f.amount = store::numberText(category.amount);
    f.gifts = category.gifts;
    f.cash = category.cash;
    f.lower = store::numberText(category.lower);
    f.upper = store::numberText(category.upper);
    return f;
}

std::optional<QList<Category>> CategoryService::list() {
    const auto rows = db_.query(u"select id,klb,jfbl,lp,xj,xx,sx from klb order by id asc"_s);
    if (!rows)
        return std::nullopt;
    QList<Category> out;
    out.reserve(rows->size());
    for (const store::Row& row : *rows)
        out.append(categoryOf(row));
    return out;
}

std::optional<Category> CategoryService::get(qint64 id) {
    const auto rows = db_.query(u"select id,klb,jfbl,lp,xj,xx,sx from klb where id=?"_s, {id});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return categoryOf(rows->first());
}

store::Result CategoryService::check(const CategoryForm& form, std::optional<qint64> ownId,
                                     Values* out) {
    out->name = form.name.trimmed();
    if (out->name.isEmpty())
        return store::Result::failure(u"卡类别名不能为空!"_s);
    if (store::Result unique =
            store::checkUnique(db_, kNameTitle, u"klb"_s, u"klb"_s, out->name, ownId);
        !unique)
        return unique;

    // Points are earned as amount ÷ jfbl at the counter, so the ratio must be positive.
    const std::optional<double> amount =
        form.amount.trimmed().isEmpty() ? std::optional<double>(0.0) : parseDecimal(form.amount);
    if (!amount)
        return store::Result::failure(u"积分比例必须是数字!"_s);
    if (*amount <= 0)
        return store::Result::failure(u"积分比例必须大于0!"_s);
    out->amount = *amount;

    const std::optional<double> upper = parseBound(form.upper);
    if (!upper)
        return store::Result::failure(u"积分上限必须是数字!"_s);
    const std::optional<double> lower = parseBound(form.lower);
    if (!lower)
        return store::Result::failure(u"积分下限必须是数字!"_s);
    out->upper = *upper;
    out->lower = *lower;
    return store::Result::success();
}

store::Result CategoryService::add(const CategoryForm& form) {
    const store::Result failed = store::Result::failure(u"增加失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Values v;
    if (store::Result checked = check(form, std::nullopt, &v); !checked)
        return checked;
    if (!db_.execute(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values(?,?,?,?,?,?)"_s,
                     {v.name, v.amount, form.gifts ? 1 : 0, form.cash ? 1 : 0, v.lower, v.upper}))
        return failed;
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
    if (!db_.execute(
            u"update klb set klb=?,jfbl=?,lp=?,xj=?,xx=?,sx=? where id=?"_s,
            {v.name, v.amount, form.gifts ? 1 : 0, form.cash ? 1 : 0, v.lower, v.upper, id}) ||
        db_.changes() != 1)
        return failed;
    if (!tx.commit())
        return failed;
    return store::Result::success(u"修改完成!"_s);
}

store::Result CategoryService::remove(qint64 id) {
    if (!db_.execute(u"delete from klb where id=?"_s, {id}) || db_.changes() != 1)
        return store::Result::failure(u"删除失败!"_s);
    return store::Result::success();
}

} // namespace members
