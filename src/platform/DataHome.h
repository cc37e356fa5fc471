#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder that holds the database, Config.ini, backups, logo.jpg and the help file.
// It is the folder of the executable unless `--home DIR` or HYJF_HOME names another.
class DataHome {
public:
    explicit DataHome(QString dir);

    // `--home DIR` in args wins over the environment variable HYJF_HOME, which wins
    // over `programDir`.
    static DataHome resolve(const QStringList& args, const QString& programDir);

    const QString& dir() const { return dir_; }
    QString path(const QString& relative) const;
    QString databasePath() const; // Data/hyjf.dat
    QString configPath() const;   // Config.ini
    QString backupDir() const;    // Backup
    QString logoPath() const;     // logo.jpg
    QString helpPath() const;     // help.chm

private:
    QString dir_;
};

} // namespace platform
