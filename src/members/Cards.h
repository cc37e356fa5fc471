// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace members {

// A card number that was replaced stands as `jkh` in zsgs: it is dead and can never be
// given out again. Card numbers compare without the case of ASCII letters, as the unique
// index of hy.hykh does.
[[nodiscard]] store::Fetched<bool> isDeadCard(store::Database& db, const QString& card);

// The checks a card number must pass before a member may hold it: not empty, one line,
// not held by another member (`ownId` leaves the member's own row out) and not dead.
// Messages: "会员卡号不能为空!", the duplicate message of the duplicate check, and
// "会员卡号【<card>】已经挂失补卡作废，不能再使用!".
[[nodiscard]] store::Result checkNewCard(store::Database& db, const QString& card,
                                         std::optional<qint64> ownId = std::nullopt);

QString deadCardMessage(const QString& card);

// The number under which the holder of `card` is found now: a replaced card leads to its
// new number (zsgs: jkh → xkh), and that one on to its own replacement, and so on. A card
// never replaced is its own current number; so is a number no member holds. A chain that
// runs in a circle (damaged data) ends where it would repeat. Fails with
// "读取挂失记录失败!" when the replacements cannot be read.
[[nodiscard]] store::Fetched<QString> currentCard(store::Database& db, const QString& card);

} // namespace members
