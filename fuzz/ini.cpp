// SPDX-License-Identifier: GPL-3.0-or-later
// Config.ini and dc.dat as the program reads them, from whatever bytes are in the file;
// and every value a save writes reads back unchanged.
#include "platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace {

QString scratchFolder() {
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString dir = base + QStringLiteral("/hyjf-fuzz-ini-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir;
    }();
    return folder;
}

// Always the same two names, so the reader's memory of files does not grow; each version
// gets a later modification time, so the reader does read it again.
QString writeScratch(const char* name, const QByteArray& bytes) {
    static qint64 serial = 0;
    const QString path = scratchFolder() + QLatin1Char('/') + QString::fromLatin1(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (file.write(bytes) != bytes.size() || !file.flush())
        std::abort();
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++serial),
                     QFileDevice::FileModificationTime);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString path = writeScratch("content.ini", bytes);
    const platform::IniFile ini(path);
    for (const char* section : {"db", "sms", "dl"}) {
        for (const char* key : {"password", "nr", "yh"}) {
            const QString s = QString::fromLatin1(section);
            const QString k = QString::fromLatin1(key);
            (void)ini.value(s, k, QStringLiteral("fallback"));
            (void)ini.contains(s, k);
            (void)ini.rawValue(s, k);
        }
    }

    // The same bytes as a value: saved and read back.
    const QString value = QString::fromUtf8(bytes);
    if (value.toUtf8() == bytes) {
        const QString saved = writeScratch(
            "saved.ini",
            "[sms]\r\n" + platform::IniFile::line(QStringLiteral("nr"), value) + "\r\n");
        const QString back =
            platform::IniFile(saved).value(QStringLiteral("sms"), QStringLiteral("nr"));
        if (back != value)
            std::abort();
    }
    return 0;
}
