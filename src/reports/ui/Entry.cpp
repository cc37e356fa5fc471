// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/Entry.h"

#include "reports/ui/HistoryWindows.h"

namespace reports {

// Both functions run their window with exec(), so they return only after it closes; without a card
// the window starts from its own controls.
void openPointsHistory(const auth::AppContext& context, const std::optional<QString>& card) {
    PointsHistoryWindow(context.session, card, context.parent).exec();
}

void openConsumptionRecords(const auth::AppContext& context, const std::optional<QString>& card) {
    ConsumptionRecordsWindow(context.session, card, context.parent).exec();
}

} // namespace reports
