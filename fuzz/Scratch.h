// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder of the fuzz process (in memory where the system has /dev/shm), and a
// file in it holding one input.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

namespace fuzz {

inline QString scratchFolder(const char* target) {
    static const QString folder = [target] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString dir =
            base +
            QStringLiteral("/hyjf-fuzz-%1-%2").arg(QString::fromLatin1(target)).arg(::getpid());
        QDir().mkpath(dir);
        return dir;
    }();
    return folder;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (file.write(bytes) != bytes.size() || !file.flush())
        std::abort();
}

} // namespace fuzz
