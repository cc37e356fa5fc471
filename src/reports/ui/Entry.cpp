#include "reports/ui/Entry.h"

namespace reports {

// The history windows plug in here.
void openPointsHistory(const auth::AppContext&, const std::optional<QString>&) {}

void openConsumptionRecords(const auth::AppContext&, const std::optional<QString>&) {}

} // namespace reports
