#include "members/Cards.h"

#include "store/Database.h"
#include "store/Unique.h"

using namespace Qt::Literals::StringLiterals;

namespace members {

store::Fetched<bool> isDeadCard(store::Database& db, const QString& card) {
    const store::Fetched<QVariant> n =
        db.scalar(u"select count(*) from zsgs where jkh=? collate nocase and jkh<>''"_s, {card});
    if (!n)
        return store::Fetched<bool>::failure(u"读取挂失记录失败!"_s);
    return n->toLongLong() > 0;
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
