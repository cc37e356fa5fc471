// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace platform {

// Called now and then during a long pack or unpack, so that a window can repaint.
using ZipTick = std::function<void()>;

// A small entry packed after the file, from bytes in memory.
struct ZipNote {
    QString name;
    QByteArray bytes;
};

// Packs the file `source` into a new ZIP archive `archive` as its entry `entryName`,
// followed by the `notes`. A file of that name is replaced only once the archive is
// complete: it is written under a temporary name beside it first. False (with the reason in
// `why`) when the source cannot be read or the archive cannot be written; nothing is left
// behind then.
bool zipSingleFile(const QString& source, const QString& entryName, const QString& archive,
                   QString* why = nullptr, const ZipTick& tick = {},
                   const QList<ZipNote>& notes = {});

// What an unpacked entry may be at most.
struct UnzipLimits {
    qint64 maxBytes = 0;   // uncompressed size
    int maxRatio = 0;      // uncompressed size ÷ compressed size
    qint64 ratioFloor = 0; // entries up to this size are not held to the ratio
};

// The limits of the archives this program reads, in one place. A database backup is
// encrypted and packs hardly at all: a ratio of 100 is far beyond any real backup. A
// workbook's part is XML, which packs some ten to one, the most repetitive sheet not near
// five hundred to one; small parts may pack tighter; a larger part is no workbook a shop
// makes.
inline constexpr UnzipLimits kDatabaseArchiveLimits{.maxBytes = qint64(64) << 30, .maxRatio = 100};
inline constexpr UnzipLimits kWorkbookPartLimits{
    .maxBytes = qint64(2) << 30, .maxRatio = 500, .ratioFloor = qint64(16) << 20};

// A ZIP archive read one entry at a time, each held to limits: refused before it is
// unpacked when its stated sizes break them, and while it is unpacked when its bytes grow
// beyond what was stated. Every failure text is technical.
class ZipReader {
public:
    explicit ZipReader(const QString& archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool ok() const { return zip_ != nullptr; } // false: no ZIP archive, or unreadable
    // True when an entry of exactly that name (letter case aside) is there.
    bool has(const QString& name);
    // Opens the entry `name`.
    bool open(const QString& name, const UnzipLimits& limits, QString* why);
    // Opens the entry the archive's handle stands on (called `name` in messages).
    bool openCurrent(const QString& name, const UnzipLimits& limits, QString* why);
    // Reads on in the open entry: the bytes read, 0 at its end, -1 when it is damaged or
    // larger than stated or allowed.
    int read(char* buffer, int size, QString* why);
    // Closes the open entry; false when it was read to its end and its checksum or size
    // does not match.
    bool close(QString* why);

    // The archive's handle, for walking its entries (minizip's unzFile).
    void* handle() const { return zip_; }

private:
    void* zip_ = nullptr;
    bool open_ = false;
    bool ended_ = false;
    qint64 declared_ = 0;
    qint64 total_ = 0;
    UnzipLimits limits_;
};

// Unpacks the one entry of `archive` whose last name part is `entryName` into the file
// `target` (replaced). Nothing else of the archive is written anywhere. Refused, without
// writing `target`: an archive that is a symbolic link (or no plain file) or cannot be
// read, an entry name with a ".." part or an absolute name and an entry that is a symbolic
// link (anywhere in the archive), no such entry or more than one, an entry
// larger than the limits allow or packed more tightly than real data packs, and an entry
// whose content does not match its checksum.
bool unzipEntry(const QString& archive, const QString& entryName, const QString& target,
                const UnzipLimits& limits, QString* why = nullptr, const ZipTick& tick = {});

// True when an entry name stays inside the folder it is unpacked into: not absolute (no
// leading slash or backslash, no drive letter) and without a ".." part.
bool isSafeEntryName(const QString& name);

} // namespace platform
