// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberService.h"

#include "members/Cards.h"
#include "members/Points.h"
#include "store/Audit.h"
#include "store/Bulk.h"
#include "store/Database.h"
#include "store/Money.h"
#include "store/Summary.h"
#include "store/Text.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// The columns behind the quick-search field list, in the order of searchFields().
const QStringList kSearchColumns{u"hykh"_s, u"hyxm"_s, u"klb"_s, u"dz"_s,
                                 u"gddh"_s, u"sjhm"_s, u"bz"_s};

// The sixteen columns the editor shows, in the order of the edit load.
const QString kColumns =
    u"hykh,klb,hyxm,xb,sfzh,srlx,sr,jf,dz,gddh,sjhm,qyrq,bz,tjrkh,tjrxm,tcbl"_s;
// The columns a save writes: all but the points, which change through their owner.
const QString kWrittenColumns =
    u"hykh,klb,hyxm,xb,sfzh,srlx,sr,dz,gddh,sjhm,qyrq,bz,tjrkh,tjrxm,tcbl"_s;

// The editor's address list is a convenience; a register of a million members would
// otherwise fill it with a million entries.
constexpr int kAddressLimit = 1000;

// The page cache of a conversion.
constexpr int kBulkCacheMiB = 256;
// From this many changed card numbers on, a conversion drops the card-number indexes and
// builds them again afterwards (about 3 s for 1M members, instead of a random update of
// both indexes per member). Below it, updating them in place is quicker.
constexpr qint64 kRebuildIndexesFrom = 50000;

const QString kPointsTitle = u"现有积分"_s;
const QString kCommissionTitle = u"积分提成比例"_s;

// Card numbers compare without the case of ASCII letters.
bool sameCard(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
        if (fold(x) != fold(y))
            return false;
    }
    return true;
}

// A number of the form: empty text is 0; values a number column cannot hold to the
// hundredth are refused.
store::Fetched<store::Money> parseNumber(const QString& text, const QString& title) {
    if (text.trimmed().isEmpty())
        return store::Money();
    store::Fetched<store::Money> value = store::Money::parse(text, title);
    if (value && !value->fitsStored())
        return store::Fetched<store::Money>::failure(title + u"数值过大!"_s);
    return value;
}

QVariant dateValue(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant();
}

QDate storedDate(const QVariant& value) {
    return QDate::fromString(value.toString().left(10), u"yyyy-MM-dd"_s);
}

QString notFoundMessage(const QString& card) {
    return u"推荐人卡号【"_s + card + u"】没找到! 请重新输入"_s;
}

const QString kSelfReferrer = u"推荐会员与被推荐会员重复了！"_s;

// A mobile number with a control character in it cannot become a card number.
const QString kControlPattern = u"*[\x01-\x1f\x7f-\x9f]*"_s;

} // namespace

struct MemberService::Values {
    store::Money points;
    QString referrerCard; // the number the referrer holds now
    store::Money commission;
    QString birthdayKind;
};

const QStringList& MemberService::searchFields() {
    static const QStringList fields{u"会员卡号"_s, u"会员姓名"_s, u"卡类别"_s, u"地址"_s,
                                    u"固定电话"_s, u"手机"_s,     u"备注"_s};
    return fields;
}

store::ListQuery MemberService::search(int field, const QString& text) {
    if (text.isEmpty() || field < 0 || field >= kSearchColumns.size())
        return store::ListQuery::all(u"hy"_s);
    return store::ListQuery::filtered(u"hy"_s, store::containsCondition(kSearchColumns.at(field)),
                                      {store::containsPattern(text)});
}

store::Fetched<QStringList> MemberService::categoryNames() {
    QStringList names;
    if (!db_.forEach(u"select klb from klb order by id asc"_s, {},
                     [&names](const store::Row& row) { names << row.value(0).toString(); }))
        return store::Fetched<QStringList>::failure(u"读取卡类别列表失败!"_s);
    return names;
}

store::Fetched<QStringList> MemberService::addresses() {
    QStringList out;
    if (!db_.forEach(u"select dz from hy where dz<>'' group by dz order by dz limit ?"_s,
                     {kAddressLimit},
                     [&out](const store::Row& row) { out << row.value(0).toString(); }))
        return store::Fetched<QStringList>::failure(u"读取地址列表失败!"_s);
    return out;
}

store::Fetched<MemberForm> MemberService::get(qint64 id) {
    const auto failed = store::Fetched<MemberForm>::failure(u"读取会员信息失败!"_s);
    const auto rows = db_.query(u"select "_s + kColumns + u" from hy where id=?"_s, {id});
    if (!rows || rows->isEmpty())
        return failed;
    const store::Row& r = rows->first();
    const std::optional<store::Money> points = store::Money::fromStored(r.value(7));
    const std::optional<store::Money> commission = store::Money::fromStored(r.value(15));
    if (!points || !commission)
        return failed;
    MemberForm f;
    f.card = r.value(0).toString();
    f.category = r.value(1).toString();
    f.name = r.value(2).toString();
    f.sex = r.value(3).toString();
    f.idNumber = r.value(4).toString();
    f.birthdayKind = r.value(5).toString();
    f.birthday = storedDate(r.value(6));
    f.points = points->text();
    f.shownPoints = f.points;
    f.address = r.value(8).toString();
    f.landline = r.value(9).toString();
    f.mobile = r.value(10).toString();
    f.startDate = storedDate(r.value(11));
    f.remark = r.value(12).toString();
    f.referrerCard = r.value(13).toString();
    f.referrerName = r.value(14).toString();
    f.commission = commission->text();
    return f;
}

store::Fetched<std::optional<QString>> MemberService::referrerName(const QString& card) {
    const auto failed = store::Fetched<std::optional<QString>>::failure(u"读取推荐人失败!"_s);
    const store::Fetched<QString> current = currentCard(db_, card);
    if (!current)
        return failed;
    const auto rows =
        db_.query(u"select hyxm from hy where hykh=? order by id limit 1"_s, {*current});
    if (!rows)
        return failed;
    if (rows->isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(rows->first().value(0).toString());
}

store::Result MemberService::check(const MemberForm& form, std::optional<qint64> ownId,
                                   Values* out) {
    if (form.card.isEmpty())
        return store::Result::failure(u"会员卡号不能为空!"_s);
    out->referrerCard = form.referrerCard;
    if (!form.referrerCard.isEmpty()) {
        if (sameCard(form.referrerCard, form.card))
            return store::Result::failure(kSelfReferrer);
        // A referrer whose card was replaced is found under his current number, which is
        // the one stored.
        const store::Fetched<QString> current = currentCard(db_, form.referrerCard);
        if (!current)
            return store::Result::failure(u"读取推荐人失败!"_s);
        out->referrerCard = *current;
        if (sameCard(*current, form.card))
            return store::Result::failure(kSelfReferrer);
        // Card and name must belong to one member.
        QList<qint64> ids;
        if (!db_.forEach(u"select id from hy where hykh=? and hyxm=?"_s,
                         {*current, form.referrerName},
                         [&ids](const store::Row& row) { ids << row.value(0).toLongLong(); }))
            return store::Result::failure(u"读取推荐人失败!"_s);
        if (ids.isEmpty())
            return store::Result::failure(notFoundMessage(form.referrerCard));
        // The member's own old card number is himself as well.
        if (ownId && ids == QList<qint64>{*ownId})
            return store::Result::failure(kSelfReferrer);
    }
    if (store::Result card = checkNewCard(db_, form.card, ownId); !card)
        return card;
    if (store::Result name = store::checkSingleLine(u"会员姓名"_s, form.name); !name)
        return name;

    const store::Fetched<store::Money> points = parseNumber(form.points, kPointsTitle);
    if (!points)
        return points.result();
    const store::Fetched<store::Money> commission = parseNumber(form.commission, kCommissionTitle);
    if (!commission)
        return commission.result();
    // A negative share would take points from the referrer at every purchase.
    if (commission->isNegative())
        return store::Result::failure(kCommissionTitle + u"不能小于0!"_s);
    out->points = *points;
    out->commission = *commission;

    out->birthdayKind = form.birthdayKind;
    if (out->birthdayKind != kBirthdaySolar && out->birthdayKind != kBirthdayLunar)
        out->birthdayKind = kBirthdayNone;
    return store::Result::success();
}

namespace {

// The values of kWrittenColumns.
store::Values columnValues(const MemberForm& f, const QString& birthdayKind,
                           const QString& referrerCard, store::Money commission) {
    // No birthday is stored for a member whose birthday is not managed.
    const QVariant birthday = birthdayKind == kBirthdayNone ? QVariant() : dateValue(f.birthday);
    return {f.card,
            f.category,
            f.name,
            f.sex,
            f.idNumber,
            birthdayKind,
            birthday,
            f.address,
            f.landline,
            f.mobile,
            dateValue(f.startDate),
            f.remark,
            referrerCard,
            f.referrerName,
            commission.toStored()};
}

} // namespace

store::Result MemberService::add(const MemberForm& form) {
    const store::Result failed = store::Result::failure(u"增加会员失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Values v;
    if (store::Result checked = check(form, std::nullopt, &v); !checked)
        return checked;
    if (!db_.execute(u"insert into hy("_s + kWrittenColumns +
                         u") values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                     columnValues(form, v.birthdayKind, v.referrerCard, v.commission)))
        return failed;
    const qint64 id = db_.lastInsertId();
    // The new member starts at zero; his opening points are his first change.
    if (!v.points.isZero()) {
        const store::Fetched<store::Money> opened = PointsOwner(db_).post(id, v.points);
        if (!opened)
            return opened.message() == kPointsTooLarge ? opened.result() : failed;
    }
    const std::optional<QVariantMap> added = store::snapshot(db_, u"hy"_s, u"id=?"_s, {id});
    if (!added)
        return failed;
    if (!store::appendAudit(db_, {.action = u"新增会员"_s,
                                  .table = u"hy"_s,
                                  .row = QString::number(id),
                                  .card = form.card.trimmed(),
                                  .after = *added,
                                  .reason = form.reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"增加会员成功!"_s);
}

store::Result MemberService::update(qint64 id, const MemberForm& form) {
    const store::Result failed = store::Result::failure(u"修改会员失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    Values v;
    if (store::Result checked = check(form, id, &v); !checked)
        return checked;
    std::optional<QVariantMap> previous = store::snapshot(db_, u"hy"_s, u"id=?"_s, {id});
    if (!previous)
        return failed;
    store::Values values = columnValues(form, v.birthdayKind, v.referrerCard, v.commission);
    values << id;
    if (!db_.execute(u"update hy set hykh=?,klb=?,hyxm=?,xb=?,sfzh=?,srlx=?,sr=?,dz=?,"
                     "gddh=?,sjhm=?,qyrq=?,bz=?,tjrkh=?,tjrxm=?,tcbl=? where id=?"_s,
                     values) ||
        db_.changes() != 1)
        return failed;
    // The points change by what the operator changed in the box; a purchase saved at a
    // counter meanwhile stays counted.
    PointsOwner points(db_);
    store::Money shown;
    if (form.shownPoints) {
        const store::Fetched<store::Money> before = parseNumber(*form.shownPoints, kPointsTitle);
        if (!before)
            return failed;
        shown = *before;
    } else {
        const store::Fetched<store::Money> held = points.points(id);
        if (!held)
            return failed;
        shown = *held;
    }
    const std::optional<store::Money> change = v.points.minus(shown);
    if (!change)
        return store::Result::failure(kPointsTooLarge);
    if (!change->isZero()) {
        const store::Fetched<store::Money> posted = points.post(id, *change);
        if (!posted)
            return posted.message() == kPointsTooLarge ? posted.result() : failed;
    }
    std::optional<QVariantMap> after = store::snapshot(db_, u"hy"_s, u"id=?"_s, {id});
    if (!after)
        return failed;
    store::keepChanged(*previous, *after);
    if (!store::appendAudit(db_, {.action = u"修改会员"_s,
                                  .table = u"hy"_s,
                                  .row = QString::number(id),
                                  .card = form.card.trimmed(),
                                  .before = *previous,
                                  .after = *after,
                                  .reason = change->isZero() ? QString() : form.reason}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"修改会员成功!"_s);
}

store::Result MemberService::remove(const QList<qint64>& ids) {
    const store::Result failed = store::Result::failure(u"删除会员失败!"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // One audit row for the whole deletion: every member's card, name and points.
    QStringList cards;
    QVariantMap before;
    for (const qint64 id : ids) {
        const std::optional<QVariantMap> row = store::snapshot(db_, u"hy"_s, u"id=?"_s, {id});
        if (!row)
            return failed;
        if (row->isEmpty())
            continue;
        cards << row->value(u"hykh"_s).toString();
        before.insert(QString::number(id), row->value(u"hykh"_s).toString() + u" "_s +
                                               row->value(u"hyxm"_s).toString() + u" 积分 "_s +
                                               store::numberText(row->value(u"jf"_s)));
        if (!db_.execute(u"delete from hy where id=?"_s, {id}))
            return failed;
    }
    if (!cards.isEmpty() &&
        !store::appendAudit(db_, {.action = u"删除会员"_s,
                                  .table = u"hy"_s,
                                  .row = QString::number(cards.size()) + u"名"_s,
                                  .card = cards.size() == 1 ? cards.first() : QString(),
                                  .before = before}))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success();
}

namespace {

bool auditConversion(store::Database& db, const QString& scope, const Conversion& done) {
    return store::appendAudit(db, {.action = u"手机号转卡号"_s,
                                   .table = u"hy"_s,
                                   .row = scope,
                                   .after = {{u"converted"_s, done.converted}}});
}

} // namespace

store::Fetched<Conversion> MemberService::convertSelected(const QList<qint64>& ids,
                                                          const std::function<void()>& tick) {
    const auto failed = store::Fetched<Conversion>::failure(u"转换记录出错 01"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // The batch goes into a scratch table of the connection: a selection may hold more
    // ids than one statement can bind.
    if (!db_.execute(u"create temp table if not exists hy_batch(id integer primary key)"_s) ||
        !db_.execute(u"delete from hy_batch"_s))
        return failed;
    for (const qint64 id : ids)
        if (!db_.execute(u"insert or ignore into hy_batch(id) values(?)"_s, {id}))
            return failed;
    store::Fetched<Conversion> done = convert(u"id in (select id from hy_batch)"_s, tick);
    if (!done)
        return done;
    if (!auditConversion(db_, u"当前选择"_s, *done))
        return store::Fetched<Conversion>::failure(store::kAuditFailed);
    if (!db_.execute(u"delete from hy_batch"_s) || !tx.commit())
        return failed;
    return done;
}

store::Fetched<Conversion> MemberService::convertAll(const std::function<void()>& tick) {
    const auto failed = store::Fetched<Conversion>::failure(u"转换记录出错 01"_s);
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    store::Fetched<Conversion> done = convert(u"1=1"_s, tick);
    if (!done)
        return done;
    if (!auditConversion(db_, u"全部会员"_s, *done))
        return store::Fetched<Conversion>::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return done;
}

// `scope` is a condition of ours on hy's columns naming the batch. For each mobile number
// (ASCII case ignored) the member of the batch with the lowest id that may take it does; a
// number another member holds as card number, or a dead one, is taken by nobody. The final
// card numbers are therefore unique and never empty, whatever order the rows are written in.
// The takers are chosen first, while the card indexes answer the checks; then one statement
// writes them.
store::Fetched<Conversion> MemberService::convert(const QString& scope,
                                                  const std::function<void()>& tick) {
    const auto failed = store::Fetched<Conversion>::failure(u"转换记录出错 01"_s);
    // A cache that holds both card indexes: one plain update of 1M members took 89 s with
    // the default cache, 12 s with this one.
    const store::LargeWriteCache cache(db_, kBulkCacheMiB);
    if (!cache.ok())
        return failed;
    const store::EngineTicks ticks(db_, tick);
    const store::Fetched<QVariant> total = db_.scalar(u"select count(*) from hy where "_s + scope);
    if (!total)
        return failed;
    const QString batch = QString(scope).replace(u"id in"_s, u"w.id in"_s);
    if (!db_.execute(u"create temp table if not exists hy_takers(id integer primary key)"_s) ||
        !db_.execute(u"delete from hy_takers"_s) ||
        !db_.execute(u"insert into hy_takers(id) select min(w.id) from hy w where "_s + batch +
                         u" and w.sjhm<>'' and not (w.sjhm glob ?)"
                         " and not exists (select 1 from hy o where o.hykh=w.sjhm collate nocase"
                         " and o.hykh<>'' and o.id<>w.id)"
                         " and lower(w.sjhm) not in (select lower(jkh) from zsgs where jkh<>'')"
                         " group by w.sjhm collate nocase"_s,
                     {kControlPattern}))
        return failed;
    const store::Fetched<QVariant> changing = db_.scalar(
        u"select count(*) from hy where id in (select id from hy_takers) and hykh<>sjhm"_s);
    if (!changing)
        return failed;
    // The old numbers that members name as their referrer, with the new number each takes;
    // noted while the card index still answers for the old numbers.
    const auto referrersFailed = store::Fetched<Conversion>::failure(u"转换记录出错 02"_s);
    if (!db_.execute(u"create temp table if not exists hy_renamed"
                     "(old text primary key, new text not null)"_s) ||
        !db_.execute(u"delete from hy_renamed"_s) ||
        !db_.execute(u"insert into hy_renamed(old,new) select w.hykh,w.sjhm from hy w "
                     "where w.id in (select id from hy_takers) and w.hykh<>w.sjhm and w.hykh<>'' "
                     "and exists (select 1 from hy r where r.tjrkh=w.hykh)"_s))
        return referrersFailed;
    const auto write = [this] {
        return db_.execute(
            u"update hy set hykh=sjhm where id in (select id from hy_takers) and hykh<>sjhm"_s);
    };
    // Many members: their card rows in the summaries are counted again at once rather than
    // by the triggers member by member.
    const bool written =
        changing->toLongLong() >= kRebuildIndexesFrom
            ? store::moveCards(
                  db_,
                  u"select hykh from hy where id in (select id from hy_takers) "
                  "and hykh<>sjhm"_s,
                  [&] { return store::withoutIndexesOn(db_, u"hy"_s, u"hykh"_s, write); })
            : write();
    if (!written || !db_.execute(u"delete from hy_takers"_s))
        return failed;
    if (!db_.execute(u"update hy set tjrkh=(select n.new from hy_renamed n where n.old=hy.tjrkh) "
                     "where tjrkh in (select old from hy_renamed)"_s) ||
        !db_.execute(u"delete from hy_renamed"_s))
        return referrersFailed;
    const store::Fetched<QVariant> converted =
        db_.scalar(u"select count(*) from hy where "_s + scope + u" and sjhm<>'' and hykh=sjhm"_s);
    if (!converted)
        return failed;
    Conversion c;
    c.converted = converted->toLongLong();
    c.skipped = total->toLongLong() - c.converted;
    return c;
}

QString MemberService::selectedConvertedMessage(const Conversion& c) {
    return u"转换完成!\r\n已转换 %1 个会员，跳过 %2 个（手机号为空、重复或已作废）。"_s
        .arg(c.converted)
        .arg(c.skipped);
}

QString MemberService::allConvertedMessage(const Conversion& c) {
    return u"全部转换完成!\r\n已转换 %1 个会员，跳过 %2 个（手机号为空、重复或已作废）。"_s
        .arg(c.converted)
        .arg(c.skipped);
}

} // namespace members
