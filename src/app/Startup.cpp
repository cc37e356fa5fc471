/*
 * Resolves the data home from the command line and the program's directory; with --create-database
 * it creates the database file there and reports the outcome through its exit code.
 */
#include "app/Startup.h"

#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "store/NewDatabase.h"

#include <QCoreApplication>
#include <QTextStream>

namespace app {

int run(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const platform::DataHome home =
        platform::DataHome::resolve(qapp.arguments(), QCoreApplication::applicationDirPath());
    if (qapp.arguments().contains(QStringLiteral("--create-database"))) {
        const store::Result made = store::createDatabaseFile(
            home.databasePath(), store::databasePassword(platform::IniFile(home.configPath())));
        // Success prints the path on stdout and returns 0; failure prints the message on stderr
        // and returns 1.
        QTextStream(made.ok ? stdout : stderr)
            << (made.ok ? home.databasePath() : made.message) << Qt::endl;
        return made.ok ? 0 : 1;
    }
    return 0;
}

} // namespace app
