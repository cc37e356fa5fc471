// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder that holds the database, Config.ini, backups, logo.jpg and the help file.
// `--home DIR` or HYJF_HOME name it; otherwise the folder build keeps it beside the
// executable and the installed program in the user's data folder, $XDG_DATA_HOME/hyjf
// (~/.local/share/hyjf when that variable is unset or not an absolute path). On Windows
// one program serves both layouts: installed when the installer left the file
// hyjf.installed beside hyjf.exe, with the data in %LOCALAPPDATA%\hyjf; a portable
// copy otherwise, with the data beside the program.
class DataHome {
public:
    // Where the program's files lie: a folder of its own with the data beside the
    // executable, or installed system-wide with each user's data in their data folder.
    enum class Layout { Folder, Installed };

    explicit DataHome(QString dir);

    // The layout this program was built for (the package build is the installed one).
    static Layout builtLayout();
    // The layout of the program in `programDir`: on Windows the installed one when the
    // installer's mark lies there, otherwise the built one.
    static Layout layoutOf(const QString& programDir);
    // The installer's mark beside the program on Windows.
    static QString installedMarkName() { return QStringLiteral("hyjf.installed"); }

    // `--home DIR` in args wins over the environment variable HYJF_HOME, which wins
    // over the layout's default (the layout of the program in `programDir`).
    static DataHome resolve(const QStringList& args, const QString& programDir);
    static DataHome resolve(const QStringList& args, const QString& programDir, Layout layout);

    // The installed layout's default: $XDG_DATA_HOME/hyjf or ~/.local/share/hyjf; on Windows
    // %LOCALAPPDATA%\hyjf.
    static QString userDataFolder();

    const QString& dir() const { return dir_; }
    // True when nobody named the folder and it is the user's data folder of the installed
    // program, which the program makes itself on its first start.
    bool isUserDataFolder() const { return userDataFolder_; }
    // Makes the user's data folder, readable by its owner alone, when it is missing.
    // False when it is still missing afterwards.
    bool makeUserDataFolder() const;

    QString path(const QString& relative) const;
    QString databasePath() const; // Data/hyjf.dat
    QString configPath() const;   // Config.ini
    QString backupDir() const;    // Backup
    QString logoPath() const;     // logo.jpg
    QString helpPath() const;     // help.chm

private:
    QString dir_;
    bool userDataFolder_ = false;
};

} // namespace platform
