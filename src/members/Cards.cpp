// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/Cards.h"

#include "store/Database.h"
#include "store/Unique.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Answers which card numbers may still be given out and where a replaced one leads, both from the
// replacement records in zsgs. checkNewCard builds on isDeadCard, while currentCard follows the
// same records from old number to new. A failed read is returned as a failure, so it can't pass
// for "not dead".
store::Fetched<bool> isDeadCard(store::Database& db, const QString& card) {
    const store::Fetched<QVariant> n =
        db.scalar(u"select count(*) from zsgs where jkh=? collate nocase and jkh<>''"_s, {card});
    if (!n)
        return store::Fetched<bool>::failure(u"读取挂失记录失败!"_s);
    return n->toLongLong() > 0;
}

// Follows one replacement per round: with A→B and B→C stored, A gives B, then C, and C has no row,
// so C is returned.
store::Fetched<QString> currentCard(store::Database& db, const QString& card) {
    QString current = card;
    QSet<QString> seen{card.toLower()};
    for (;;) {
        // A card is replaced at most once (a dead number is never given out again); should
        // it stand twice, the latest replacement counts.
        const std::optional<store::Rows> rows =
            db.query(u"select xkh from zsgs where jkh=? collate nocase and jkh<>'' "
                     "order by id desc limit 1"_s,
                     {current});
        if (!rows)
            return store::Fetched<QString>::failure(u"读取挂失记录失败!"_s);
        if (rows->isEmpty())
            return current;
        const QString next = rows->first().value(0).toString();
        // An empty successor or one already visited ends the walk at the last usable number;
        // without the visited set, A→B→A would loop forever.
        if (next.isEmpty() || seen.contains(next.toLower()))
            return current;
        seen.insert(next.toLower());
        current = next;
    }
}

QString deadCardMessage(const QString& card) {
    return u"会员卡号【"_s + card + u"】已经挂失补卡作废，不能再使用!"_s;
}

store::Result checkNewCard(store::Database& db, const QString& card, std::optional<qint64> ownId) {
    const QString title = u"会员卡号"_s;
    if (card.isEmpty())
        return store::Result::failure(u"会员卡号不能为空!"_s);
    if (store::Result line = store::checkSingleLine(title, card); !line)
        return line;
    if (store::Result unique = store::checkUnique(db, title, u"hy"_s, u"hykh"_s, card, ownId);
        !unique)
        return unique;
    const store::Fetched<bool> dead = isDeadCard(db, card);
    if (!dead)
        return dead.result();
    if (*dead)
        return store::Result::failure(deadCardMessage(card));
    return store::Result::success();
}

} // namespace members
