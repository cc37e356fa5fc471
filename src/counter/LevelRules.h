// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Money.h"
#include "store/Result.h"

#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace counter {

// The two shop-wide counter rules of zdbk: automatic card level change and the rounding of
// computed points.
struct LevelRules {
    bool automatic = true;                                                 // zdbk
    store::Money::Rounding rounding = store::Money::Rounding::HalfUpCents; // jfgz
};

// zdbk.zdbk: 1 while cards follow their points.
inline constexpr int kAutomaticOn = 1;
inline constexpr int kAutomaticOff = 0;

enum class LevelDirection {
    Up,   // after a purchase: the holding category with the smallest lower bound
    Down, // after a return: the holding category with the smallest upper bound
};

// What a level-change offer came to.
enum class LevelOutcome {
    None,     // rules off, no category holds the total, or the card already has it
    Declined, // the operator answered No
    Changed,  // the card moved to the target
    Failed,   // the change could not be written; the card keeps its category
};

// Reading and writing the rules, and the level change the purchase and return windows
// offer after a save.
class LevelRuleService {
public:
    explicit LevelRuleService(store::Database& db) : db_(db) {}

    // The rules, or "读取积分规则失败!". Without a row: on, half up.
    store::Fetched<LevelRules> read();
    // "保存成功!" or "保存失败!".
    store::Result save(const LevelRules& rules);

    // The category a card with `total` points belongs in, going in `direction`: the
    // non-empty name of the first holding category (xx ≤ total ≤ sx), or none.
    store::Fetched<std::optional<QString>> target(LevelDirection direction, store::Money total);

    // When `rules` has automatic change on and another category holds `total`, asks the
    // operator through the prompt and on Yes moves card `card` from `current` to it, showing
    // the outcome.
    LevelOutcome offerLevelChange(const LevelRules& rules, LevelDirection direction,
                                  const QString& card, const QString& current, store::Money total);

private:
    store::Database& db_;
};

} // namespace counter
