// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace platform {
class DataHome;
}
namespace store {
class Database;
}

namespace app {

// Opens the data home's database for the run. Tells the operator why when it cannot
// (file missing, a file that does not open with the password or is not ours, a file of a
// newer program) and answers false; the program then ends.
[[nodiscard]] bool openAtStartup(store::Database& db, const platform::DataHome& home,
                                 const QByteArray& password);

// Brings an older database up to this program's layout, telling the operator before and
// after when a version 1.06 file gets its table temp, and when a step fails. Does
// nothing visible on a current file; start-up goes on either way.
void upgradeIfOld(store::Database& db);

} // namespace app
