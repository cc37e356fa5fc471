// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

#include <QString>

#include <optional>

namespace reports {

// How other windows open the history lists. The caller has checked the permission
// (`Right::PointsHistory`, `Right::ConsumptionRecords`).

// The points history; with a card, only that member's rows ("仅显示【" + name + "】").
void openPointsHistory(const auth::AppContext& context,
                       const std::optional<QString>& card = std::nullopt);

// The consumption records; with a card, only that member's goods lines.
void openConsumptionRecords(const auth::AppContext& context,
                            const std::optional<QString>& card = std::nullopt);

} // namespace reports
