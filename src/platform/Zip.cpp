#include "platform/Zip.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unzip.h>
#include <zip.h>

#include <memory>

namespace platform {

namespace {

constexpr qint64 kChunk = 1 << 20;
constexpr uLong kUtf8Names = 1u << 11; // general purpose flag: names are UTF-8

void setWhy(QString* why, const QString& text) {
    if (why != nullptr)
        *why = text;
}

struct ZipCloser {
    void operator()(void* zf) const { zipClose(zf, nullptr); }
};
struct UnzipCloser {
    void operator()(void* uf) const { unzClose(uf); }
};

} // namespace

bool isSafeEntryName(const QString& name) {
    if (name.isEmpty())
        return false;
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')))
        return false;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':'))
        return false; // C:… or C:/…
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool zipSingleFile(const QString& source, const QString& entryName, const QString& archive,
                   QString* why, const ZipTick& tick) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setWhy(why, QStringLiteral("read %1: %2").arg(source, in.errorString()));
        return false;
    }
    // minizip writes the file itself; QSaveFile only reserves the name and puts the
    // finished archive in place.
    const QString partial = archive + QStringLiteral(".part");
    QFile::remove(partial);
    const QByteArray nativePartial = QFile::encodeName(partial);
    std::unique_ptr<void, ZipCloser> zf(zipOpen64(nativePartial.constData(), APPEND_STATUS_CREATE));
    if (!zf) {
        setWhy(why, QStringLiteral("create ") + partial);
        return false;
    }
    const auto fail = [&](const QString& text) {
        zf.reset();
        QFile::remove(partial);
        setWhy(why, text);
        return false;
    };

    zip_fileinfo info{};
    const QDateTime modified = QFileInfo(source).lastModified();
    info.tmz_date.tm_sec = uInt(modified.time().second());
    info.tmz_date.tm_min = uInt(modified.time().minute());
    info.tmz_date.tm_hour = uInt(modified.time().hour());
    info.tmz_date.tm_mday = uInt(modified.date().day());
    info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
    info.tmz_date.tm_year = uInt(modified.date().year());
    const QByteArray name = entryName.toUtf8();
    const int zip64 = in.size() >= 0xffffffffLL ? 1 : 0;
    // The database is encrypted and hardly packs: the fastest level loses nothing.
    if (zipOpenNewFileInZip4_64(zf.get(), name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names, zip64) != ZIP_OK)
        return fail(QStringLiteral("zip entry"));
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got < 0)
            return fail(QStringLiteral("read %1: %2").arg(source, in.errorString()));
        if (got == 0)
            break;
        if (zipWriteInFileInZip(zf.get(), buffer.constData(), unsigned(got)) != ZIP_OK)
            return fail(QStringLiteral("zip write"));
        if (tick)
            tick();
    }
    if (zipCloseFileInZip(zf.get()) != ZIP_OK)
        return fail(QStringLiteral("zip close entry"));
    const int closed = zipClose(zf.release(), nullptr);
    if (closed != ZIP_OK) {
        QFile::remove(partial);
        setWhy(why, QStringLiteral("zip close"));
        return false;
    }
    // Put in place only when complete; an older archive of that name goes only then.
    if (QFileInfo::exists(archive) && !QFile::remove(archive)) {
        QFile::remove(partial);
        setWhy(why, QStringLiteral("replace ") + archive);
        return false;
    }
    if (!QFile::rename(partial, archive)) {
        QFile::remove(partial);
        setWhy(why, QStringLiteral("rename to ") + archive);
        return false;
    }
    return true;
}

bool unzipEntry(const QString& archive, const QString& entryName, const QString& target,
                const UnzipLimits& limits, QString* why, const ZipTick& tick) {
    // The archive chosen must be the file itself: a link may lead anywhere.
    const QFileInfo chosen(archive);
    if (chosen.isSymLink() || !chosen.isFile()) {
        setWhy(why, QStringLiteral("not a plain file: ") + archive);
        return false;
    }
    const QByteArray nativeArchive = QFile::encodeName(archive);
    std::unique_ptr<void, UnzipCloser> uf(unzOpen64(nativeArchive.constData()));
    if (!uf) {
        setWhy(why, QStringLiteral("not a ZIP archive"));
        return false;
    }

    // Every name of the archive must be safe, even those not unpacked: an archive with a
    // name that climbs out of its folder was not made by this program.
    int found = 0;
    unz64_file_pos wanted{};
    unz_file_info64 wantedInfo{};
    for (int rc = unzGoToFirstFile(uf.get()); rc == UNZ_OK; rc = unzGoToNextFile(uf.get())) {
        unz_file_info64 info{};
        char rawName[1024];
        if (unzGetCurrentFileInfo64(uf.get(), &info, rawName, sizeof rawName, nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            setWhy(why, QStringLiteral("unreadable entry"));
            return false;
        }
        if (info.size_filename >= sizeof rawName) {
            setWhy(why, QStringLiteral("entry name too long"));
            return false;
        }
        const QString name = QString::fromUtf8(rawName, qsizetype(info.size_filename));
        if (!isSafeEntryName(name)) {
            setWhy(why, QStringLiteral("unsafe entry name: ") + name);
            return false;
        }
        // An entry that is a symbolic link (its unix mode in the high half of the external
        // attributes) was not made by this program either.
        if (((info.external_fa >> 16) & 0170000) == 0120000) {
            setWhy(why, QStringLiteral("link entry: ") + name);
            return false;
        }
        QString normal = name;
        normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (normal.section(QLatin1Char('/'), -1) == entryName) {
            ++found;
            unzGetFilePos64(uf.get(), &wanted);
            wantedInfo = info;
        }
    }
    if (found != 1) {
        setWhy(why, found == 0 ? QStringLiteral("no entry ") + entryName
                               : QStringLiteral("more than one entry ") + entryName);
        return false;
    }
    const qint64 declared = qint64(wantedInfo.uncompressed_size);
    const qint64 packed = qint64(wantedInfo.compressed_size);
    if (declared > limits.maxBytes) {
        setWhy(why, QStringLiteral("entry too large: %1 bytes").arg(declared));
        return false;
    }
    if (declared > 0 && (packed <= 0 || declared / packed > limits.maxRatio)) {
        setWhy(why, QStringLiteral("entry packed %1:%2").arg(declared).arg(packed));
        return false;
    }
    if (unzGoToFilePos64(uf.get(), &wanted) != UNZ_OK || unzOpenCurrentFile(uf.get()) != UNZ_OK) {
        setWhy(why, QStringLiteral("cannot open entry"));
        return false;
    }

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        unzCloseCurrentFile(uf.get());
        setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const int got = unzReadCurrentFile(uf.get(), buffer.data(), unsigned(kChunk));
        if (got < 0) {
            unzCloseCurrentFile(uf.get());
            setWhy(why, QStringLiteral("damaged entry"));
            return false; // QSaveFile discards what it wrote
        }
        if (got == 0)
            break;
        total += got;
        // The header may lie about the size: the bytes themselves are counted too.
        if (total > declared || total > limits.maxBytes) {
            unzCloseCurrentFile(uf.get());
            setWhy(why, QStringLiteral("entry larger than declared"));
            return false;
        }
        if (out.write(buffer.constData(), got) != got) {
            unzCloseCurrentFile(uf.get());
            setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
            return false;
        }
        if (tick)
            tick();
    }
    if (unzCloseCurrentFile(uf.get()) != UNZ_OK || total != declared) {
        setWhy(why, QStringLiteral("damaged entry (checksum)"));
        return false;
    }
    if (!out.commit()) {
        setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
        return false;
    }
    return true;
}

} // namespace platform
