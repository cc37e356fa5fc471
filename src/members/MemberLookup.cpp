// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberLookup.h"

#include "members/CategoryService.h"
#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Reads members from hy for the member boxes and prepares the list query of the all-members
// window. byCard hands its row to memberFromRow, which reads by position, so the column order of
// that select and the indexes must change together. The fuzzy search collects its hits directly,
// while allMembersQuery runs nothing and only assembles a condition with its values. Operator text
// is bound as values; only fixed column names are joined into the SQL.
const QString kMember = u"hy"_s;

QString searchColumn(SearchField field) {
    switch (field) {
    case SearchField::Name:
        return u"hyxm"_s;
    case SearchField::IdNumber:
        return u"sfzh"_s;
    case SearchField::Landline:
        return u"gddh"_s;
    case SearchField::Mobile:
        return u"sjhm"_s;
    }
    // Reached only by a value outside the enum, such as a cast integer, which is then searched as
    // a name.
    return u"hyxm"_s;
}

// A stored date as the boxes show it; a date column holds yyyy-mm-dd or nothing.
QString dateText(const QVariant& stored) {
    return stored.isNull() ? QString() : stored.toString();
}

// Blank text is refused here, unlike in parseNumber of MemberService, where it counts as 0. A
// parse failure skips the size check and is returned with its own message.
store::Fetched<store::Money> pointsBound(const QString& text) {
    const QString title = u"积分区间"_s;
    if (text.trimmed().isEmpty())
        return store::Fetched<store::Money>::failure(u"请输入积分区间的最低积分和最高积分!"_s);
    store::Fetched<store::Money> value = store::Money::parse(text, title);
    if (value && !value->fitsStored())
        return store::Fetched<store::Money>::failure(title + u"数值过大!"_s);
    return value;
}

} // namespace

std::optional<Member> memberFromRow(const QVariantList& r) {
    // The points are read first, so an unreadable jf yields no member at all instead of a partly
    // filled one.
    const std::optional<store::Money> points = store::Money::fromStored(r.value(7));
    if (!points)
        return std::nullopt;
    Member m;
    m.id = r.value(0).toLongLong();
    m.card = r.value(1).toString();
    m.category = r.value(2).toString();
    m.name = r.value(3).toString();
    m.sex = r.value(4).toString();
    m.idNumber = r.value(5).toString();
    m.birthday = dateText(r.value(6));
    m.points = *points;
    m.address = r.value(8).toString();
    m.landline = r.value(9).toString();
    m.mobile = r.value(10).toString();
    m.issued = dateText(r.value(11));
    // A null flag converts to 0 and so reads as not set.
    m.verbalLoss = r.value(12).toLongLong() != 0;
    return m;
}

store::Fetched<std::optional<Member>> MemberLookup::byCard(const QString& card) {
    const auto failed = store::Fetched<std::optional<Member>>::failure(u"读取会员资料失败!"_s);
    // Should several rows hold the card, the lowest id wins, so repeated reads agree.
    const auto rows = db_.query(u"select id,hykh,klb,hyxm,xb,sfzh,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz "
                                "from hy where hykh=? order by id limit 1"_s,
                                {card});
    if (!rows)
        return failed;
    // No such card is a success holding nullopt, so callers must test both the result and the
    // optional.
    if (rows->isEmpty())
        return std::optional<Member>();
    std::optional<Member> m = memberFromRow(rows->first());
    if (!m)
        return failed;
    return m;
}

store::Fetched<QList<SearchHit>> MemberLookup::search(SearchField field, const QString& text,
                                                      qint64 afterId, int limit) {
    QList<SearchHit> hits;
    // Pages continue by id, not by offset: after hits 3, 7 and 9 with limit 3, passing 9 as
    // afterId resumes at the next higher id.
    const bool ran = db_.forEach(
        u"select id,hykh,hyxm,sfzh from hy where "_s +
            store::containsCondition(searchColumn(field)) + u" and id>? order by id asc limit ?"_s,
        {store::containsPattern(text), afterId, limit}, [&hits](const store::Row& r) {
            hits.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                         r.value(3).toString()});
        });
    if (!ran)
        return store::Fetched<QList<SearchHit>>::failure(u"查找会员失败!"_s);
    return hits;
}

store::Fetched<QStringList> MemberLookup::categoryNames() {
    const store::Fetched<QList<Category>> categories = CategoryService(db_).list();
    if (!categories)
        return store::Fetched<QStringList>::failure(categories.message());
    QStringList names;
    for (const Category& c : *categories)
        names << c.name;
    return names;
}

// Values must be appended in the order of their placeholders. Ticking dates and points gives "qyrq
// between ? and ? and jf between ? and ?" with four values in that order.
store::Fetched<store::ListQuery> MemberLookup::allMembersQuery(const MemberFilter& filter) {
    QStringList conditions;
    store::Values values;
    if (filter.byIssueDate) {
        conditions << u"qyrq between ? and ?"_s;
        values << filter.issuedFrom << filter.issuedTo;
    }
    if (filter.byPoints) {
        const store::Fetched<store::Money> from = pointsBound(filter.pointsFrom);
        if (!from)
            return store::Fetched<store::ListQuery>::failure(from.message());
        const store::Fetched<store::Money> to = pointsBound(filter.pointsTo);
        if (!to)
            return store::Fetched<store::ListQuery>::failure(to.message());
        conditions << u"jf between ? and ?"_s;
        values << from->toStored() << to->toStored();
    }
    if (filter.byCategory) {
        conditions << store::containsCondition(u"klb"_s);
        values << store::containsPattern(filter.category);
    }
    if (conditions.isEmpty())
        return store::ListQuery::all(kMember);
    return store::ListQuery::filtered(kMember, conditions.join(u" and "_s), values);
}

} // namespace members
