#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace platform {

// Called now and then during a long pack or unpack, so that a window can repaint.
using ZipTick = std::function<void()>;

// Packs the file `source` into a new ZIP archive `archive` as its only entry, named
// `entryName`. A file of that name is replaced only once the archive is complete: it is
// written under a temporary name beside it first. False (with the reason in `why`) when
// the source cannot be read or the archive cannot be written; nothing is left behind then.
bool zipSingleFile(const QString& source, const QString& entryName, const QString& archive,
                   QString* why = nullptr, const ZipTick& tick = {});

// What an unpacked entry may be at most.
struct UnzipLimits {
    qint64 maxBytes = 0; // uncompressed size
    int maxRatio = 0;    // uncompressed size ÷ compressed size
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
