// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DataHome.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

DataHome::DataHome(QString dir) : dir_(QDir(dir).absolutePath()) {}

DataHome::Layout DataHome::builtLayout() {
#ifdef HYJF_INSTALLED_LAYOUT
    return Layout::Installed;
#else
    return Layout::Folder;
#endif
}

DataHome::Layout DataHome::layoutOf(const QString& programDir) {
#ifdef _WIN32
    if (QFileInfo(QDir(programDir).filePath(installedMarkName())).isFile())
        return Layout::Installed;
#else
    Q_UNUSED(programDir);
#endif
    return builtLayout();
}

DataHome DataHome::resolve(const QStringList& args, const QString& programDir) {
    return resolve(args, programDir, layoutOf(programDir));
}

DataHome DataHome::resolve(const QStringList& args, const QString& programDir, Layout layout) {
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    if (at >= 0 && at + 1 < args.size())
        return DataHome(args.at(at + 1));
    const QString env = qEnvironmentVariable("HYJF_HOME");
    if (!env.isEmpty())
        return DataHome(env);
    if (layout == Layout::Folder)
        return DataHome(programDir);
    DataHome home(userDataFolder());
    home.userDataFolder_ = true;
    return home;
}

QString DataHome::userDataFolder() {
#ifdef _WIN32
    // The user's local (not roaming) application data: the database stays on this machine.
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty() || QDir::isRelativePath(local))
        local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(QDir::fromNativeSeparators(local) + QStringLiteral("/hyjf"));
#else
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/hyjf"));
#endif
}

bool DataHome::makeUserDataFolder() const {
    if (QFileInfo::exists(dir_))
        return QFileInfo(dir_).isDir();
    const QString parent = QFileInfo(dir_).absolutePath();
    // Made with the owner's rights alone from the start: the folder holds the database
    // password's settings file and the backups.
    // Another copy starting at the same moment may make it first.
    return QDir().mkpath(parent) &&
           (QDir().mkdir(dir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner) ||
            QFileInfo(dir_).isDir());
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
