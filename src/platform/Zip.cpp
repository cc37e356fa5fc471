// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Zip.h"

#include "platform/NativeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unzip.h>
#include <zip.h>

#include <memory>

namespace platform {

namespace {

// Writes one file plus in-memory notes into a new ZIP archive, and reads entries back under size
// and ratio limits, both through minizip. On the way out, data goes in chunks to a partial file
// that takes the final name only after the archive closed without error. On the way in, unzipEntry
// walks every name on the handle that ZipReader owns, returns to the single match, and runs
// openCurrent, read and close in that order. ZipReader carries the open entry's stated size, byte
// count and limits between calls, and close gives the last verdict before the target is committed.
constexpr qint64 kChunk = 1 << 20;
constexpr uLong kUtf8Names = 1u << 11; // general purpose flag: names are UTF-8

void setWhy(QString* why, const QString& text) {
    if (why != nullptr)
        *why = text;
}

struct ZipCloser {
    void operator()(void* zf) const { zipClose(zf, nullptr); }
};

} // namespace

ZipReader::ZipReader(const QString& archive) : zip_(unzOpen64(nativePath(archive).constData())) {}

ZipReader::~ZipReader() {
    if (open_)
        unzCloseCurrentFile(zip_);
    if (zip_ != nullptr)
        unzClose(zip_);
}

bool ZipReader::has(const QString& name) {
    // A hit also leaves the handle standing on the entry, which open() relies on when it goes
    // straight to openCurrent().
    return zip_ != nullptr && unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK;
}

bool ZipReader::open(const QString& name, const UnzipLimits& limits, QString* why) {
    if (!has(name)) {
        setWhy(why, QStringLiteral("missing entry ") + name);
        return false;
    }
    return openCurrent(name, limits, why);
}

bool ZipReader::openCurrent(const QString& name, const UnzipLimits& limits, QString* why) {
    if (open_)
        (void)close(nullptr);
    // The sizes stated in the archive are checked before anything is unpacked; they also
    // bound what minizip unpacks.
    unz_file_info64 info{};
    if (zip_ == nullptr ||
        unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        setWhy(why, QStringLiteral("unreadable entry ") + name);
        return false;
    }
    const qint64 declared = qint64(info.uncompressed_size);
    const qint64 packed = qint64(info.compressed_size);
    if (declared > limits.maxBytes) {
        setWhy(why, QStringLiteral("entry %1 too large: %2 bytes").arg(name).arg(declared));
        return false;
    }
    // Whole-number division: at a limit of 500, 1000 MiB packed into 2 MiB gives 500 and passes,
    // while 1002 MiB gives 501 and is refused. Testing packed first keeps a stated size of zero
    // out of the divisor.
    if (declared > limits.ratioFloor && (packed <= 0 || declared / packed > limits.maxRatio)) {
        setWhy(why, QStringLiteral("entry %1 packed %2:%3").arg(name).arg(declared).arg(packed));
        return false;
    }
    if (unzOpenCurrentFile(zip_) != UNZ_OK) {
        setWhy(why, QStringLiteral("cannot open entry ") + name);
        return false;
    }
    // State is set only once minizip has opened the entry, so after a refusal above read() finds
    // nothing open and returns -1.
    open_ = true;
    ended_ = false;
    declared_ = declared;
    total_ = 0;
    limits_ = limits;
    return true;
}

int ZipReader::read(char* buffer, int size, QString* why) {
    if (!open_) {
        setWhy(why, QStringLiteral("no entry open"));
        return -1;
    }
    const int got = unzReadCurrentFile(zip_, buffer, unsigned(size));
    if (got < 0) {
        setWhy(why, QStringLiteral("damaged entry"));
        return -1;
    }
    if (got == 0) {
        ended_ = true;
        return 0;
    }
    total_ += got;
    // The header may lie about the size: the bytes themselves are counted too.
    if (total_ > declared_ || total_ > limits_.maxBytes) {
        setWhy(why, QStringLiteral("entry larger than declared"));
        return -1;
    }
    return got;
}

bool ZipReader::close(QString* why) {
    if (!open_)
        return true;
    // Cleared before the result is known, so a failed close is not repeated by the destructor.
    open_ = false;
    // minizip reports a checksum mismatch of an entry read to its end.
    const bool closed = unzCloseCurrentFile(zip_) == UNZ_OK;
    // An entry stated as 100 bytes whose data ends after 60 passes the checks in read() and is
    // caught here.
    if (!closed || (ended_ && total_ != declared_)) {
        setWhy(why, QStringLiteral("damaged entry (checksum)"));
        return false;
    }
    return true;
}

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
    // Whole parts are compared: "a\..\b" splits into "a", ".." and "b" and is refused, while
    // "a..b" is one ordinary part.
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool zipSingleFile(const QString& source, const QString& entryName, const QString& archive,
                   QString* why, const ZipTick& tick, const QList<ZipNote>& notes) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setWhy(why, QStringLiteral("read %1: %2").arg(source, in.errorString()));
        return false;
    }
    // minizip writes the file itself; QSaveFile only reserves the name and puts the
    // finished archive in place.
    const QString partial = archive + QStringLiteral(".part");
    QFile::remove(partial);
    const QByteArray nativePartial = nativePath(partial);
    std::unique_ptr<void, ZipCloser> zf(zipOpen64(nativePartial.constData(), APPEND_STATUS_CREATE));
    if (!zf) {
        setWhy(why, QStringLiteral("create ") + partial);
        return false;
    }
    // The handle is closed before the removal because Windows will not delete a file that is still
    // open. Returning false lets an error path end in one statement.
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
    // minizip counts months from 0 but takes the year in full: March 2024 becomes 2 and 2024.
    info.tmz_date.tm_mon = uInt(modified.date().month() - 1);
    info.tmz_date.tm_year = uInt(modified.date().year());
    const QByteArray name = entryName.toUtf8();
    // The entry header has 32-bit size fields in which 0xffffffff marks a ZIP64 entry, so a source
    // of exactly 4294967295 bytes already needs the larger form. This must be decided before the
    // first byte is written.
    const int zip64 = in.size() >= 0xffffffffLL ? 1 : 0;
    // The database is encrypted and hardly packs: the fastest level loses nothing.
    if (zipOpenNewFileInZip4_64(zf.get(), name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names, zip64) != ZIP_OK)
        return fail(QStringLiteral("zip entry"));
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        // Told apart from the end of the file, or a read error would yield a shortened archive
        // that looks complete.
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
    // minizip holds one entry open at a time, so notes start only after the file's entry is
    // closed. Each goes in with a single write and takes the source's modification time.
    for (const ZipNote& note : notes) {
        const QByteArray noteName = note.name.toUtf8();
        if (zipOpenNewFileInZip4_64(zf.get(), noteName.constData(), &info, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names,
                                    0) != ZIP_OK ||
            zipWriteInFileInZip(zf.get(), note.bytes.constData(), unsigned(note.bytes.size())) !=
                ZIP_OK ||
            zipCloseFileInZip(zf.get()) != ZIP_OK)
            return fail(QStringLiteral("zip entry ") + note.name);
    }
    // zipClose writes the central directory, so its result decides whether the archive is usable.
    // release() keeps ZipCloser from closing the handle a second time.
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
    // QFile::rename does not overwrite, hence the removal of the old archive just before.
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
    // isFile() follows links and would accept one that leads to a file, so the link is tested on
    // its own.
    if (chosen.isSymLink() || !chosen.isFile()) {
        setWhy(why, QStringLiteral("not a plain file: ") + archive);
        return false;
    }
    ZipReader zip(archive);
    if (!zip.ok()) {
        setWhy(why, QStringLiteral("not a ZIP archive"));
        return false;
    }
    unzFile uf = zip.handle();

    // Every name of the archive must be safe, even those not unpacked: an archive with a
    // name that climbs out of its folder was not made by this program.
    int found = 0;
    unz64_file_pos wanted{};
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        unz_file_info64 info{};
        char rawName[1024];
        if (unzGetCurrentFileInfo64(uf, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            setWhy(why, QStringLiteral("unreadable entry"));
            return false;
        }
        // minizip reports the full length but copies only what fits: 1023 bytes and the closing
        // zero still do, 1024 do not.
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
        // Only the last part counts, in exact letter case: "a/x.db" and "b\x.db" both match
        // "x.db", which makes found 2 and the archive refused.
        if (normal.section(QLatin1Char('/'), -1) == entryName) {
            ++found;
            unzGetFilePos64(uf, &wanted);
        }
    }
    if (found != 1) {
        setWhy(why, found == 0 ? QStringLiteral("no entry ") + entryName
                               : QStringLiteral("more than one entry ") + entryName);
        return false;
    }
    // The walk has left the handle past the match, so the saved position is restored.
    // openCurrent() is used since open() would search for the full name, and the entry may lie in
    // a folder.
    if (unzGoToFilePos64(uf, &wanted) != UNZ_OK || !zip.openCurrent(entryName, limits, why))
        return false;

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const int got = zip.read(buffer.data(), int(kChunk), why);
        if (got < 0)
            return false; // QSaveFile discards what it wrote
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got) {
            setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
            return false;
        }
        if (tick)
            tick();
    }
    // The checksum verdict comes only with close(), so it must precede commit(); returning here
    // leaves an existing target as it was.
    if (!zip.close(why))
        return false;
    if (!out.commit()) {
        setWhy(why, QStringLiteral("write %1: %2").arg(target, out.errorString()));
        return false;
    }
    return true;
}

} // namespace platform
