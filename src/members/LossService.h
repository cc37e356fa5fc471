// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Result.h"

#include <QDateTime>
#include <QString>

namespace store {
class Database;
}

namespace members {

// What the quick search of a loss record list compares.
enum class VerbalLossField { Card, Name };              // "会员卡号", "会员姓名"
enum class ReplacementField { OldCard, NewCard, Name }; // "旧卡号", "新卡号", "会员姓名"

// Verbal loss and its cancellation, card replacement, and the queries of the two loss record
// lists. Every action re-reads the member inside its transaction, so it acts on the stored
// state whatever the window still shows. The windows look members up with MemberLookup.
class LossService {
public:
    explicit LossService(store::Database& db) : db_(db) {}

    // Flags the card as lost and opens a verbal-loss record. "口头挂失成功!" on success.
    store::Result reportLoss(const QString& card, const QString& operatorName,
                             const QDateTime& now);
    // Clears the flag and closes the card's open verbal-loss records; records closed earlier
    // keep their times. "取消口头挂失成功!" on success.
    store::Result cancelLoss(const QString& card, const QString& operatorName,
                             const QDateTime& now);
    // Moves the member of `oldCard` to `newCard` with his points, points history and
    // consumption records, records the replacement (the old number is dead from then on),
    // ends a verbal loss of the card and gives the members he referred his new number as
    // their referrer card. All or nothing.
    store::Result replaceCard(const QString& oldCard, const QString& newCard,
                              const QString& operatorName, const QDateTime& now);

    // The verbal-loss records whose card is `card` (ASCII case ignored), id ascending.
    static store::ListQuery verbalLossesOf(const QString& card);
    // Quick search: the chosen column equals `text` exactly (card numbers ignoring ASCII
    // case); part of a value finds nothing.
    static store::ListQuery verbalLossSearch(VerbalLossField field, const QString& text);
    // The replacements of old card `card` (ASCII case ignored), id ascending.
    static store::ListQuery replacementsOf(const QString& card);
    static store::ListQuery replacementSearch(ReplacementField field, const QString& text);

private:
    store::Database& db_;
};

} // namespace members
