#include "platform/DataHome.h"

#include <QDir>

namespace platform {

DataHome::DataHome(QString dir) : dir_(QDir(dir).absolutePath()) {}

DataHome DataHome::resolve(const QStringList& args, const QString& programDir) {
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    if (at >= 0 && at + 1 < args.size())
        return DataHome(args.at(at + 1));
    const QString env = qEnvironmentVariable("HYJF_HOME");
    if (!env.isEmpty())
        return DataHome(env);
    return DataHome(programDir);
}

QString DataHome::path(const QString& relative) const {
    return QDir(dir_).filePath(relative);
}

QString DataHome::databasePath() const {
    return path(QStringLiteral("Data/hyjf.dat"));
}
QString DataHome::configPath() const {
    return path(QStringLiteral("Config.ini"));
}
QString DataHome::backupDir() const {
    return path(QStringLiteral("Backup"));
}
QString DataHome::logoPath() const {
    return path(QStringLiteral("logo.jpg"));
}
QString DataHome::helpPath() const {
    return path(QStringLiteral("help.chm"));
}

} // namespace platform
