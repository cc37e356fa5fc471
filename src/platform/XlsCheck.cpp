// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/XlsCheck.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

quint32 u16(const uchar* at) {
    return quint32(at[0]) | quint32(at[1]) << 8;
}
quint32 u32(const uchar* at) {
    return u16(at) | u16(at + 2) << 16;
}

// ---- The compound file ---------------------------------------------------------------

// The compound file as FreeXL reads it: its head, its FAT (the sectors the head and the
// DIFAT list, in their order, each adding its entries), one directory sector, and the
// Workbook stream through the FAT or from the start of the mini stream.
class Compound {
public:
    Compound(const uchar* data, qint64 size) : data_(data), size_(size) {}

    // Reads the Workbook stream into `stream`; the reason when FreeXL would go wrong.
    QString workbook(QByteArray* stream, bool* mini);

private:
    bool inFile(quint32 sector) const { return qint64(sector) < sectors_; }
    const uchar* sector(quint32 s) const { return data_ + (qint64(s) + 1) * sectorSize_; }
    QString head();
    QString addFatSector(quint32 s);
    QString readFat();
    // Appends the sectors of the chain from `start` holding `length` bytes, the last one
    // marked as the chain's end.
    QString readChain(quint32 start, qint64 length, QByteArray* out) const;

    const uchar* data_;
    qint64 size_;
    qint64 sectorSize_ = 0;
    qint64 sectors_ = 0; // whole sectors after the head
    quint32 fatSectors_ = 0;
    quint32 fatRead_ = 0;
    std::vector<quint32> fat_;
};

QString Compound::head() {
    if (size_ < 512)
        return u"cut compound file head"_s;
    const quint32 major = u16(data_ + 0x1A), shift = u16(data_ + 0x1E);
    if (u16(data_ + 0x1C) != 0xFFFE || u16(data_ + 0x20) != 6 ||
        !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return u"unknown compound file layout"_s;
    sectorSize_ = qint64(1) << shift;
    // The head fills the first sector; sector 0 follows it.
    sectors_ = size_ < sectorSize_ ? 0 : (size_ - sectorSize_) / sectorSize_;
    fatSectors_ = u32(data_ + 0x2C);
    const quint32 difatSectors = u32(data_ + 0x48), miniFatSectors = u32(data_ + 0x40);
    const quint32 miniFat = u32(data_ + 0x3C), difat = u32(data_ + 0x44);
    if (sectors_ < 1 || fatSectors_ < 1 || fatSectors_ > sectors_ || difatSectors > sectors_ ||
        miniFatSectors > sectors_ ||
        qint64(fatSectors_) > 109 + qint64(difatSectors) * (sectorSize_ / 4 - 1))
        return u"compound file sizes beyond the file"_s;
    if (!inFile(u32(data_ + 0x30)) ||
        !(miniFat == kEndOfChain || miniFat == kFree || inFile(miniFat)) ||
        !(difat == kEndOfChain || difat == kFree || inFile(difat)))
        return u"compound file sector beyond the file"_s;
    return {};
}

QString Compound::addFatSector(quint32 s) {
    if (!inFile(s))
        return u"compound file sector beyond the file"_s;
    if (++fatRead_ > fatSectors_)
        return u"more FAT sectors than the head states"_s;
    const uchar* at = sector(s);
    for (qint64 i = 0; i < sectorSize_ / 4; ++i)
        fat_.push_back(u32(at + i * 4));
    return {};
}

QString Compound::readFat() {
    // Every slot of the head that is not free names a FAT sector.
    for (int i = 0; i < 109; ++i) {
        const quint32 s = u32(data_ + 0x4C + i * 4);
        if (s == kFree)
            continue;
        if (QString fault = addFatSector(s); !fault.isEmpty())
            return fault;
    }
    const quint32 difatSectors = u32(data_ + 0x48);
    if (difatSectors > 0) {
        // Each DIFAT sector lists FAT sectors and, in its last slot, the next DIFAT sector.
        const qint64 perSector = sectorSize_ / 4;
        quint32 next = u32(data_ + 0x44);
        quint32 blocks = 0;
        bool end = false;
        while (true) {
            if (!inFile(next))
                return u"compound file sector beyond the file"_s;
            const uchar* at = sector(next);
            ++blocks;
            for (qint64 i = 0; i < perSector; ++i) {
                const quint32 value = u32(at + i * 4);
                if (value == kEndOfChain) {
                    end = true;
                    break;
                }
                if (i == perSector - 1) {
                    next = value;
                } else if (value != kFree) {
                    if (QString fault = addFatSector(value); !fault.isEmpty())
                        return fault;
                }
            }
            if (blocks == difatSectors || end)
                break;
        }
        if (blocks != difatSectors)
            return u"DIFAT shorter than the head states"_s;
    }
    if (fatRead_ != fatSectors_)
        return u"fewer FAT sectors than the head states"_s;
    return {};
}

QString Compound::readChain(quint32 start, qint64 length, QByteArray* out) const {
    if (length > sectors_ * sectorSize_)
        return u"stream larger than the file"_s;
    quint32 s = start;
    qint64 done = 0;
    while (done < length) {
        if (!inFile(s))
            return u"stream sector beyond the file"_s;
        const qint64 part = std::min(sectorSize_, length - done);
        out->append(reinterpret_cast<const char*>(sector(s)), part);
        done += part;
        if (qint64(s) >= qint64(fat_.size()))
            return u"stream sector beyond the FAT"_s;
        const quint32 next = fat_[s];
        if (done < length && next == kEndOfChain)
            return u"stream chain shorter than its size"_s;
        if (done == length && next != kEndOfChain)
            return u"stream chain longer than its size"_s;
        s = next;
    }
    return {};
}

QString Compound::workbook(QByteArray* stream, bool* mini) {
    if (QString fault = head(); !fault.isEmpty())
        return fault;
    if (QString fault = readFat(); !fault.isEmpty())
        return fault;

    // FreeXL reads the first directory sector only, entry by entry until the workbook
    // stream; it converts each name with the length the entry states.
    const uchar* directory = sector(u32(data_ + 0x30));
    bool root = false;
    bool found = false;
    quint32 rootStart = 0, rootSize = 0, start = 0, size = 0;
    // The name as FreeXL compares it: up to its first NUL character.
    const auto named = [](const uchar* entry, quint32 bytes, const char* name) {
        quint32 i = 0;
        for (; i < bytes / 2 && u16(entry + i * 2) != 0; ++i)
            if (name[i] == 0 || u16(entry + i * 2) != quint32(uchar(name[i])))
                return false;
        return name[i] == 0;
    };
    for (qint64 i = 0; i < sectorSize_ / 128 && !found; ++i) {
        const uchar* entry = directory + i * 128;
        const quint32 nameBytes = u16(entry + 64);
        if (nameBytes > 64)
            return u"directory entry name beyond its entry"_s;
        if (named(entry, nameBytes, "Root Entry")) {
            root = true;
            rootStart = u32(entry + 116);
            rootSize = u32(entry + 120);
        }
        if (named(entry, nameBytes, "Workbook") || named(entry, nameBytes, "Book")) {
            start = u32(entry + 116);
            size = u32(entry + 120);
            found = start != kFree; // FreeXL reads on past a workbook starting there
        }
    }
    if (!found)
        return u"no workbook stream"_s;

    // A stream below the cut-off lives in the mini stream, which FreeXL reads whole and
    // then takes the workbook from its start.
    const quint32 cutoff = u32(data_ + 0x40) > 0 ? u32(data_ + 0x38) : 0;
    *mini = size <= cutoff;
    if (*mini) {
        if (!root || rootSize == 0)
            return u"no mini stream"_s;
        QByteArray ministream;
        if (QString fault = readChain(rootStart, rootSize, &ministream); !fault.isEmpty())
            return fault;
        if (size > rootSize)
            return u"workbook stream beyond the mini stream"_s;
        *stream = ministream.left(size);
        return {};
    }
    return readChain(start, size, stream);
}

// ---- The workbook stream ------------------------------------------------------------

// FreeXL's reading of the shared strings (SST and its CONTINUE records), step by step
// with its own state, refusing every read it would make outside the record.
class SharedStrings {
public:
    QString read(const uchar* r, qint64 n);

private:
    bool started_ = false;
    quint32 count_ = 0;
    quint32 index_ = 0;
    quint32 length_ = 0; // characters of a string cut at a record's end; 0 when none
    quint32 offset_ = 0; // its characters read
    quint32 skip_ = 0;
    quint32 nextSkip_ = 0;
};

QString SharedStrings::read(const uchar* r, qint64 n) {
    constexpr qint64 kFar = qint64(1) << 32; // FreeXL compares offsets as 32 bits
    qint64 p = 0;
    if (!started_) {
        if (n < 8)
            return u"cut string table"_s;
        count_ = u32(r + 4);
        if (count_ > 1024 * 1024)
            return u"too many strings"_s;
        started_ = true;
        p = 8;
    } else if (length_ > 0) {
        // The rest of the string cut at the previous record's end.
        if (n < 1)
            return u"empty string continuation"_s;
        const bool wide = (r[0] & 1) != 0;
        p = 1 + qint64(length_ - offset_) * (wide ? 2 : 1);
        if (p > n)
            return u"string beyond its continuation"_s;
        p += skip_;
        if (p >= kFar)
            return u"string formatting beyond the file"_s;
        skip_ = p >= n ? quint32(p - n) : 0;
        nextSkip_ = 0;
        length_ = offset_ = 0;
        ++index_;
    }
    for (quint32 i = index_; i < count_; ++i) {
        if (p >= n)
            return {};
        p += nextSkip_;
        if (p + 3 > n)
            return u"string head beyond its record"_s;
        const quint32 characters = u16(r + p);
        const uchar flags = r[p + 2];
        qint64 head = 3;
        quint32 runs = 0, extra = 0;
        if ((flags & 0x08) != 0) {
            if (p + head + 2 > n)
                return u"string head beyond its record"_s;
            runs = u16(r + p + head);
            head += 2;
        }
        if ((flags & 0x04) != 0) {
            if (p + head + 4 > n)
                return u"string head beyond its record"_s;
            extra = u32(r + p + head);
            head += 4;
        }
        p += head;
        skip_ = extra + runs * 4; // wraps at 32 bits as FreeXL's does
        nextSkip_ = 0;
        offset_ = 0;
        length_ = characters;
        const bool wide = (flags & 0x01) != 0;
        const qint64 required = qint64(characters) * (wide ? 2 : 1);
        const qint64 available = n - p;
        if (required > available) {
            offset_ = quint32(wide ? available / 2 : available);
            return {}; // continued in the next CONTINUE record
        }
        if (characters == 0)
            return u"empty shared string"_s;
        p += required + skip_;
        if (p >= kFar)
            return u"string formatting beyond the file"_s;
        nextSkip_ = p >= n ? quint32(p - n) : 0;
        length_ = offset_ = skip_ = 0;
        index_ = i + 1;
    }
    return {};
}

// Whether a string of `characters` whose flags byte is at `at` lies inside the record:
// the flags, the optional run count and extension size, and the characters.
bool unicodeInside(const uchar* r, qint64 n, qint64 at, quint32 characters) {
    if (at + 1 > n)
        return false;
    const uchar flags = r[at];
    const qint64 head = 1 + ((flags & 0x08) != 0 ? 2 : 0) + ((flags & 0x04) != 0 ? 4 : 0);
    return at + head + qint64(characters) * ((flags & 0x01) != 0 ? 2 : 1) <= n;
}

struct SheetState {
    quint32 offset = 0;
    bool dimension = false;
    quint64 rows = 0;
    quint64 columns = 0;
};

// The records of the Workbook stream as FreeXL parses them (BIFF5 and BIFF8).
QString biffFault(const QByteArray& stream, bool mini, std::vector<XlsCell>* firstSheet) {
    const auto* data = reinterpret_cast<const uchar*>(stream.constData());
    const qint64 size = stream.size();
    std::vector<SheetState> sheets;
    int active = -1;
    int bof = -1; // -1: the workbook's BOF expected; 0: a sheet's; 1: inside a substream
    int version = 0;
    quint32 previous = 0;
    int formats = 0;
    bool strings = false;
    SharedStrings sst;
    QSet<quint64> cells;

    // A cell FreeXL stores: inside the dimensions of the active sheet, and only once (a
    // second value of a cell, or one it cannot store, leaks its text in FreeXL).
    const auto cell = [&](quint32 row, quint32 column) -> QString {
        const SheetState& sheet = sheets[size_t(active)];
        if (row >= sheet.rows || column >= sheet.columns)
            return u"cell beyond its sheet's dimensions"_s;
        const quint64 key = quint64(active) << 32 | quint64(row) << 16 | column;
        if (cells.contains(key))
            return u"cell given twice"_s;
        cells.insert(key);
        if (active == 0 && firstSheet != nullptr)
            firstSheet->push_back(XlsCell{int(row), int(column)});
        return {};
    };

    qint64 pos = 0;
    while (pos + 4 <= size) {
        const quint32 type = u16(data + pos);
        const quint32 length = u16(data + pos + 2);
        if (!mini && type == 0 && length == 0)
            break; // an end of the stream as FreeXL reads it
        if (mini ? length >= 8192 : length > 8224) {
            if (mini)
                return u"record too long"_s;
            break; // FreeXL takes it as the end of the stream
        }
        if (pos + 4 + length > size)
            return u"record beyond the workbook stream"_s;
        const uchar* r = data + pos + 4;
        const qint64 n = length;
        const qint64 at = pos;
        pos += 4 + n;

        if (type == 0x003C) { // CONTINUE
            if (previous == 0x00FC)
                if (QString fault = sst.read(r, n); !fault.isEmpty())
                    return fault;
            continue;
        }
        previous = type;
        if (bof == -1) {
            if (type != 0x0809 || n < 4)
                return u"no workbook BOF record"_s;
            const quint32 v = u16(r);
            if (v != 0x0500 && v != 0x0600)
                return u"unknown BIFF version"_s;
            version = v == 0x0600 ? 8 : 5;
            bof = 1;
            continue;
        }
        if (bof == 0) {
            if (type != 0x0809 || n < 4)
                return u"no BOF record after EOF"_s;
            bof = 1;
            active = -1;
            for (size_t i = 0; i < sheets.size() && active < 0; ++i)
                if (qint64(sheets[i].offset) == at)
                    active = int(i);
            continue;
        }
        const bool cellRecord = type == 0x0203 || type == 0x0205 || type == 0x027E ||
                                type == 0x00BD || type == 0x0204 ||
                                (type == 0x00FD && version == 8);
        if (cellRecord) {
            if (n < 4)
                return u"cut cell record"_s;
            if (active < 0)
                return u"cell outside a sheet"_s;
            if (!sheets[size_t(active)].dimension)
                continue; // FreeXL skips cells ahead of the sheet's dimensions
        }
        const quint32 row = n >= 4 ? u16(r) : 0;
        const quint32 column = n >= 4 ? u16(r + 2) : 0;
        switch (type) {
        case 0x000A: // EOF
            bof = 0;
            break;
        case 0x00FC: // SST
            if (strings)
                return u"second string table"_s;
            strings = true;
            if (QString fault = sst.read(r, n); !fault.isEmpty())
                return fault;
            break;
        case 0x0042: // CODEPAGE
        case 0x0022: // DATEMODE
            if (n < 2)
                return u"cut record"_s;
            break;
        case 0x002F: // FILEPASS
            return u"encrypted workbook"_s;
        case 0x0085: { // BOUNDSHEET
            if (n < 8)
                return u"cut sheet record"_s;
            const quint32 name = r[6];
            if (name == 0)
                return u"sheet without a name"_s;
            const qint64 end = version == 5 ? 7 + name : 8 + qint64(name) * (r[7] != 0 ? 2 : 1);
            if (end > n)
                return u"sheet name beyond its record"_s;
            sheets.push_back(SheetState{u32(r), false, 0, 0});
            break;
        }
        case 0x0200: { // DIMENSION
            if (n < (version == 8 ? 12 : 8))
                return u"cut dimension record"_s;
            if (active < 0)
                break;
            SheetState& sheet = sheets[size_t(active)];
            if (sheet.dimension)
                return u"sheet dimensions given twice"_s;
            sheet.rows = version == 8 ? u32(r + 4) : u16(r + 2);
            sheet.columns = version == 8 ? u16(r + 10) : u16(r + 6);
            if (16.0 * double(sheet.rows) * double(sheet.columns) > 256.0 * 1024 * 1024)
                return u"sheet too large"_s;
            sheet.dimension = true;
            break;
        }
        case 0x041E: // FORMAT
            if (version == 8) {
                if (n < 4)
                    return u"cut format record"_s;
                const quint32 characters = u16(r + 2);
                if (characters == 0 || !unicodeInside(r, n, 4, characters))
                    return u"format text beyond its record"_s;
            }
            break;
        case 0x00E0: // XF
            if (++formats > 8192)
                return u"too many cell formats"_s;
            break;
        case 0x0203: // NUMBER
            if (n < 14)
                return u"cut number record"_s;
            if (QString fault = cell(row, column); !fault.isEmpty())
                return fault;
            break;
        case 0x0205: // BOOLERR
            if (n < 7)
                return u"cut boolean record"_s;
            if (QString fault = cell(row, column); !fault.isEmpty())
                return fault;
            break;
        case 0x027E: // RK
            if (n < 10)
                return u"cut number record"_s;
            if (QString fault = cell(row, column); !fault.isEmpty())
                return fault;
            break;
        case 0x00BD: { // MULRK
            quint32 c = column;
            for (qint64 off = 4; off + 6 < n; off += 6) {
                if (QString fault = cell(row, c); !fault.isEmpty())
                    return fault;
                c = quint16(c + 1);
            }
            break;
        }
        case 0x0204: { // LABEL
            if (n < 8)
                return u"cut text record"_s;
            const quint32 characters = u16(r + 6);
            if (version == 5 ? 8 + qint64(characters) > n
                             : characters == 0 || !unicodeInside(r, n, 8, characters))
                return u"text beyond its record"_s;
            if (QString fault = cell(row, column); !fault.isEmpty())
                return fault;
            break;
        }
        case 0x00FD: // LABELSST (BIFF8 only)
            if (version != 8)
                break;
            if (n < 10)
                return u"cut text record"_s;
            if (QString fault = cell(row, column); !fault.isEmpty())
                return fault;
            break;
        default:
            break;
        }
    }
    // A sheet FreeXL never saw the dimensions of makes it size the cells of another one.
    for (const SheetState& sheet : sheets)
        if (!sheet.dimension)
            return u"sheet without dimensions"_s;
    return {};
}

} // namespace

QString xlsFault(const QString& path, std::vector<XlsCell>* firstSheet) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const qint64 size = file.size();
    if (size < 512)
        return u"cut compound file head"_s;
    const uchar* data = file.map(0, size);
    if (data == nullptr)
        return file.errorString();
    QByteArray stream;
    bool mini = false;
    if (QString fault = Compound(data, size).workbook(&stream, &mini); !fault.isEmpty())
        return fault;
    std::vector<XlsCell> cells;
    const QString fault = biffFault(stream, mini, &cells);
    if (firstSheet != nullptr)
        *firstSheet = fault.isEmpty() ? std::move(cells) : std::vector<XlsCell>();
    return fault;
}

} // namespace platform
