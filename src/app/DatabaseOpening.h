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
// (file missing, or the file does not open with the password) and answers false; the
// program then ends.
bool openAtStartup(store::Database& db, const platform::DataHome& home, const QByteArray& password);

// Brings a version 1.06 database (without the table temp) to version 2.0, telling the
// operator before and after. Does nothing on a current database.
void upgradeIfOld(store::Database& db);

} // namespace app
