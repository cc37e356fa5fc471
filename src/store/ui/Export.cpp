#include "store/ui/Export.h"

namespace store {

// The export window plugs in here.
void openExport(QWidget*, const platform::DataHome&, const QAbstractItemView*, const QString&,
                const QString&) {}

} // namespace store
