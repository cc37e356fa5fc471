// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/LossService.h"

#include "store/Audit.h"

#include "members/Cards.h"
#include "store/Database.h"
#include "store/Money.h"
#include "store/Text.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

const QString kReadFailed = u"读取会员资料失败!"_s;
const QString kNotFound = u"此卡号没找到!"_s;

QString numbered(const QString& failure, int step) {
    return failure + u"! "_s + u"%1"_s.arg(step, 2, 10, QLatin1Char('0'));
}

// The stored state an action starts from, read inside its transaction.
struct Stored {
    QString name;
    QVariant points;
    bool lost = false;
};

store::Fetched<std::optional<Stored>> readStored(store::Database& db, const QString& card) {
    const auto rows = db.query(u"select hyxm,jf,ktgsbz from hy where hykh=?"_s, {card});
    if (!rows)
        return store::Fetched<std::optional<Stored>>::failure(kReadFailed);
    if (rows->isEmpty())
        return std::optional<Stored>();
    const store::Row& r = rows->first();
    return std::optional<Stored>(
        Stored{r.value(0).toString(), r.value(1), r.value(2).toLongLong() != 0});
}

// A card number compares without ASCII case, like the unique index of hy.hykh.
const QString kCardEquals = u"=? collate nocase"_s;

// The audit row of a save that changes one column of the member holding `card`.
bool auditCard(store::Database& db, const QString& action, const QString& card,
               const QString& column, const QVariant& before, const QVariant& after,
               const QString& operatorName, const QDateTime& now) {
    return store::appendAudit(db,
                              {.action = action,
                               .table = u"hy"_s,
                               .row = card,
                               .card = card,
                               .before = {{column, before}},
                               .after = {{column, after}},
                               .operatorName = operatorName},
                              now);
}

} // namespace

store::Result LossService::reportLoss(const QString& card, const QString& operatorName,
                                      const QDateTime& now) {
    const QString failure = u"挂失失败"_s;
    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(numbered(failure, 1));
    const auto stored = readStored(db_, card);
    if (!stored)
        return stored.result();
    if (!stored->has_value())
        return store::Result::failure(kNotFound);
    if ((*stored)->lost)
        return store::Result::failure(u"此卡已经挂失!"_s);

    if (!db_.execute(u"update hy set ktgsbz=1 where hykh=?"_s, {card}) || db_.changes() != 1)
        return store::Result::failure(numbered(failure, 1));
    if (!db_.execute(u"insert into ktgs(hykh,hyxm,ktgssj,gsjsr) values(?,?,?,?)"_s,
                     {card, (*stored)->name, store::timestampText(now), operatorName}))
        return store::Result::failure(numbered(failure, 2));
    if (!auditCard(db_, u"口头挂失"_s, card, u"ktgsbz"_s, 0, 1, operatorName, now))
        return store::Result::failure(store::kAuditFailed);
    // A commit that fails leaves nothing written: the last step did not take place.
    if (!tx.commit())
        return store::Result::failure(numbered(failure, 2));
    return store::Result::success(u"口头挂失成功!"_s);
}

store::Result LossService::cancelLoss(const QString& card, const QString& operatorName,
                                      const QDateTime& now) {
    const QString failure = u"取消挂失失败"_s;
    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(numbered(failure, 1));
    const auto stored = readStored(db_, card);
    if (!stored)
        return stored.result();
    if (!stored->has_value())
        return store::Result::failure(kNotFound);
    if (!(*stored)->lost)
        return store::Result::failure(u"此卡还没有挂失!"_s);

    if (!db_.execute(u"update hy set ktgsbz=0 where hykh=?"_s, {card}) || db_.changes() != 1)
        return store::Result::failure(numbered(failure, 1));
    // Only the open records: a card lost and found before keeps the times of that episode.
    // A flag set without any open record (e.g. an imported member) closes none.
    if (!db_.execute(u"update ktgs set qxgssj=?,qxgsjsr=? where hykh=? and qxgssj=''"_s,
                     {store::timestampText(now), operatorName, card}))
        return store::Result::failure(numbered(failure, 2));
    if (!auditCard(db_, u"取消口头挂失"_s, card, u"ktgsbz"_s, 1, 0, operatorName, now))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return store::Result::failure(numbered(failure, 2));
    return store::Result::success(u"取消口头挂失成功!"_s);
}

store::Result LossService::replaceCard(const QString& oldCard, const QString& newCard,
                                       const QString& operatorName, const QDateTime& now) {
    const QString failure = u"正式挂失失败"_s;
    if (newCard.isEmpty())
        return store::Result::failure(u"新卡号不能为空!"_s);
    if (store::Result line = store::checkSingleLine(u"新卡号"_s, newCard); !line)
        return line;

    store::Transaction tx(db_);
    if (!tx.ok())
        return store::Result::failure(numbered(failure, 1));
    // Taken ignoring ASCII case, as the unique index on hy.hykh would refuse it anyway; this
    // also refuses the old card itself in another case.
    const store::Fetched<QVariant> taken = db_.scalar(
        u"select count(*) from hy where hykh=? collate nocase and hykh<>''"_s, {newCard});
    if (!taken)
        return store::Result::failure(kReadFailed);
    if (taken->toLongLong() > 0)
        return store::Result::failure(u"此卡号已经存在!"_s);
    const store::Fetched<bool> dead = isDeadCard(db_, newCard);
    if (!dead)
        return dead.result();
    if (*dead)
        return store::Result::failure(u"此新卡号已经被挂失, 不能使用!"_s);

    const auto stored = readStored(db_, oldCard);
    if (!stored)
        return stored.result();
    if (!stored->has_value())
        return store::Result::failure(kNotFound);
    const QString stamp = store::timestampText(now);

    // 01: the member takes the new number.
    if (!db_.execute(u"update hy set hykh=? where hykh=?"_s, {newCard, oldCard}) ||
        db_.changes() != 1)
        return store::Result::failure(numbered(failure, 1));
    // 02: the replacement record; from now on the old number is dead.
    const std::optional<store::Money> points = store::Money::fromStored((*stored)->points);
    if (!points ||
        !db_.execute(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) values(?,?,?,?,?,?)"_s,
                     {oldCard, newCard, (*stored)->name, points->toStored(), stamp, operatorName}))
        return store::Result::failure(numbered(failure, 2));
    // 03: a card replaced while reported lost is in use again under its new number; its open
    // verbal-loss record is closed by this replacement.
    if (!db_.execute(u"update hy set ktgsbz=0 where hykh=?"_s, {newCard}) || db_.changes() != 1 ||
        !db_.execute(u"update ktgs set qxgssj=?,qxgsjsr=? where hykh=? and qxgssj=''"_s,
                     {stamp, operatorName, oldCard}))
        return store::Result::failure(numbered(failure, 3));
    // 04, 05: the member's history goes with him. Gift usage and loss records keep the
    // number they were written with.
    if (!db_.execute(u"update lsjl set hykh=? where hykh=?"_s, {newCard, oldCard}))
        return store::Result::failure(numbered(failure, 4));
    if (!db_.execute(u"update xfjl set hykh=? where hykh=?"_s, {newCard, oldCard}))
        return store::Result::failure(numbered(failure, 5));
    // 06: the members he referred name his new number, so that their edits still find him
    // and their purchases still earn him his share.
    if (!db_.execute(u"update hy set tjrkh=? where tjrkh=? and tjrkh<>''"_s, {newCard, oldCard}))
        return store::Result::failure(numbered(failure, 6));
    if (!auditCard(db_, u"正式挂失补卡"_s, newCard, u"hykh"_s, oldCard, newCard, operatorName, now))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return store::Result::failure(numbered(failure, 6));
    return store::Result::success(
        u"正式挂失、补卡成功!\r\n该会员以前消费记录已全部更新为新卡号!"_s);
}

store::ListQuery LossService::verbalLossesOf(const QString& card) {
    return store::ListQuery::filtered(u"ktgs"_s, u"hykh"_s + kCardEquals, {card});
}

store::ListQuery LossService::verbalLossSearch(VerbalLossField field, const QString& text) {
    if (field == VerbalLossField::Card)
        return verbalLossesOf(text);
    return store::ListQuery::filtered(u"ktgs"_s, u"hyxm=?"_s, {text});
}

store::ListQuery LossService::replacementsOf(const QString& card) {
    return store::ListQuery::filtered(u"zsgs"_s, u"jkh"_s + kCardEquals, {card});
}

store::ListQuery LossService::replacementSearch(ReplacementField field, const QString& text) {
    switch (field) {
    case ReplacementField::OldCard:
        return replacementsOf(text);
    case ReplacementField::NewCard:
        return store::ListQuery::filtered(u"zsgs"_s, u"xkh"_s + kCardEquals, {text});
    case ReplacementField::Name:
        break;
    }
    return store::ListQuery::filtered(u"zsgs"_s, u"hyxm=?"_s, {text});
}

} // namespace members
