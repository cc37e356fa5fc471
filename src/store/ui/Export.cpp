// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/Export.h"

#include "store/ui/ExportWindow.h"

namespace store {

// Runs the export window as a temporary modal dialog: exec() blocks until it closes, then it is
// destroyed.
void openExport(QWidget* parent, const platform::DataHome& home, const QAbstractItemView* list,
                const QString& title, const QString& listKey) {
    ExportWindow(home, list, title, listKey, parent).exec();
}

} // namespace store
