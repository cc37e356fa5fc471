// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/LevelRules.h"

#include "store/Audit.h"

#include "platform/Prompt.h"
#include "store/Database.h"
#include "store/Schema.h"

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// Keeps the shop's counter rules in the one zdbk row and moves a card to the category its points
// call for. The rules that read() returns go back into offerLevelChange, which looks up the target
// category, asks the operator and only then writes. Both writing methods put the change and its
// audit entry into one transaction and commit last, so a success message is reached only after the
// commit. roundingCode mirrors the decoding in read(); change the two together.
int roundingCode(store::Money::Rounding rounding) {
    return rounding == store::Money::Rounding::TruncateWhole ? store::roundDropFraction
                                                             : store::roundHalfUp;
}

} // namespace

store::Fetched<LevelRules> LevelRuleService::read() {
    const auto rows = db_.query(u"select zdbk,jfgz from zdbk where id=1"_s);
    if (!rows)
        return store::Fetched<LevelRules>::failure(u"读取积分规则失败!"_s);
    LevelRules rules;
    if (rows->isEmpty())
        return rules;
    // Only kAutomaticOn switches the level change on; another number or a null in the column reads
    // as off.
    rules.automatic = rows->first().value(0).toLongLong() == kAutomaticOn;
    rules.rounding = rows->first().value(1).toLongLong() == store::roundDropFraction
                         ? store::Money::Rounding::TruncateWhole
                         : store::Money::Rounding::HalfUpCents;
    return rules;
}

store::Result LevelRuleService::save(const LevelRules& rules) {
    const store::Result failed = store::Result::failure(u"保存失败!"_s);
    const store::Values values{rules.automatic ? kAutomaticOn : kAutomaticOff,
                               roundingCode(rules.rounding)};
    store::Transaction tx(db_);
    if (!tx.ok())
        return failed;
    // Read before the update, because the audit entry below needs the old values of the row.
    const std::optional<QVariantMap> before = store::rowById(db_, u"zdbk"_s, 1);
    if (!before || !db_.execute(u"update zdbk set zdbk=?,jfgz=? where id=1"_s, values))
        return failed;
    // A database that lost its row gets it back rather than a "saved" that kept nothing.
    if (db_.changes() == 0 &&
        !db_.execute(u"insert into zdbk(id,zdbk,jfgz) values(1,?,?)"_s, values))
        return failed;
    if (!store::auditChange(db_, u"会员卡升级规则"_s, u"zdbk"_s, 1, *before))
        return store::Result::failure(store::kAuditFailed);
    if (!tx.commit())
        return failed;
    return store::Result::success(u"保存成功!"_s);
}

store::Fetched<std::optional<QString>> LevelRuleService::target(LevelDirection direction,
                                                                store::Money total) {
    // The order matters only where categories overlap. With A from 0 to 1000 and B from 500 to
    // 800, a total of 600 lies in both: going up picks A for its lower bound 0, going down picks B
    // for its upper bound 800. Both bounds are inclusive, and the smaller id decides a tie.
    const QString order = direction == LevelDirection::Up ? u"xx asc"_s : u"sx asc"_s;
    const auto rows =
        db_.query(u"select klb from klb where xx<=? and sx>=? and klb<>'' order by "_s + order +
                      u", id asc limit 1"_s,
                  {total.toStored(), total.toStored()});
    if (!rows)
        return store::Fetched<std::optional<QString>>::failure(u"读取卡类别失败!"_s);
    if (rows->isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(rows->first().value(0).toString());
}

LevelOutcome LevelRuleService::offerLevelChange(const LevelRules& rules, LevelDirection direction,
                                                const QString& card, const QString& current,
                                                store::Money total) {
    if (!rules.automatic || card.isEmpty())
        return LevelOutcome::None;
    const bool up = direction == LevelDirection::Up;
    const QString failedText = up ? u"自动升级失败! 请在会员信息里手工更改卡类别"_s
                                  : u"自动降级失败! 请在会员信息里手工更改卡类别"_s;
    const store::Fetched<std::optional<QString>> found = target(direction, total);
    if (!found) {
        // The points are saved; only the offer is lost. Say so rather than stay silent.
        platform::say(failedText);
        return LevelOutcome::Failed;
    }
    if (!found->has_value() || **found == current)
        return LevelOutcome::None;
    const QString& to = **found;

    if (!platform::ask(up ? u"您的积分已达到升级值, 现在就升级会员卡吗 ?"_s
                          : u"您的积分已达到降级值, 现在就降级会员卡吗 ?"_s))
        return LevelOutcome::Declined;

    // Opened only after the operator has answered, so no transaction stays open while the prompt
    // waits.
    store::Transaction tx(db_);
    // The chain stops at the first step that fails, and the commit comes last. Requiring exactly
    // one changed row turns a card that is no longer in hy into a failure instead of a reported
    // success.
    const bool written = tx.ok() &&
                         db_.execute(u"update hy set klb=? where hykh=?"_s, {to, card}) &&
                         db_.changes() == 1 &&
                         store::appendAudit(db_, {.action = up ? u"会员卡升级"_s : u"会员卡降级"_s,
                                                  .table = u"hy"_s,
                                                  .row = card,
                                                  .card = card,
                                                  .before = {{u"klb"_s, current}},
                                                  .after = {{u"klb"_s, to}}}) &&
                         tx.commit();
    if (!written) {
        platform::say(failedText);
        return LevelOutcome::Failed;
    }
    platform::say(up ? u"会员卡升级成功! 从 '"_s + current + u"' →升级至 '"_s + to + u"'"_s
                     : u"会员卡降级成功! 从 '"_s + current + u"' →降级至 '"_s + to + u"'"_s);
    return LevelOutcome::Changed;
}

} // namespace counter
