#include "maintenance/ui/Entry.h"

namespace maintenance {

// The recalculation plugs in here.
void recalculatePoints(const auth::AppContext&) {}

} // namespace maintenance
