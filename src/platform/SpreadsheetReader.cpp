// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NativeFile.h"
#include "platform/Spreadsheet.h"
#include "platform/XlsCheck.h"
#include "platform/Zip.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// The most characters of cell text kept from one workbook.
constexpr qsizetype kMaxTextChars = qsizetype(512) << 20;

// A number as a person reads it: whole numbers without a decimal point or exponent (a
// mobile number stored as a number stays "13800000001"), others in their shortest exact
// decimal form.
QString numberText(double value) {
    // NaN and infinity give an empty text, so both readers below treat such a cell as empty.
    if (!std::isfinite(value))
        return {};
    // The bound keeps the cast defined and the digits exact, as a double holds whole numbers below
    // 2^53 (about 9.007e15) without loss. 13800000001.0 leaves here as "13800000001"; 0.5 fails
    // the first test and leaves below as "0.5".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// ---- .xlsx ----------------------------------------------------------------------------

// The parts of an .xlsx workbook, a ZIP archive, each held to the limits of a workbook part.
class Zip {
public:
    explicit Zip(const QString& path) : zip_(path) {}

    bool ok() const { return zip_.ok(); }
    bool has(const QString& name) { return zip_.has(name); }

    // Streams the entry through an XML reader, calling onToken for every token. False when
    // the entry is missing, damaged, too large or no well-formed XML, or when onToken
    // answers false.
    template <typename F> bool readXml(const QString& name, QString* error, F&& onToken) {
        // The entry has to be open before the loop, which pulls its bytes piece by piece instead
        // of holding the whole part in memory.
        if (!zip_.open(name, kWorkbookPartLimits, error))
            return false;
        QXmlStreamReader xml;
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        bool end = false;
        bool good = true;
        while (good) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // The parser reports a premature end whenever it runs out of input, also on the
                // first pass, before it has been given anything. That is the request for the next
                // 64 KiB, and parsing resumes where it stopped. Once the entry has no more bytes,
                // `end` is set and the same report counts as a real error: the XML was cut short.
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !end) {
                    const int n = zip_.read(buffer.data(), int(buffer.size()), error);
                    if (n < 0)
                        good = false;
                    else if (n == 0)
                        end = true;
                    else
                        xml.addData(QByteArray(buffer.constData(), n));
                    continue;
                }
                *error = name + u": "_s + xml.errorString();
                good = false;
                break;
            }
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (!onToken(xml)) {
                // The callback may have stored a more exact reason; this general one fills in when
                // it did not. The test relies on openSheet() having cleared the text at the start.
                if (error->isEmpty())
                    *error = u"unreadable part "_s + name;
                good = false;
            }
        }
        QString closing;
        // The entry is closed after a failure too, but a complaint from closing counts when
        // nothing failed before it, so that the first reason is the one reported.
        if (!zip_.close(&closing) && good) {
            *error = name + u": "_s + closing;
            good = false;
        }
        return good;
    }

private:
    ZipReader zip_;
};

// A part name `target` names relative to the part `source` ("xl/workbook.xml").
QString resolvePart(const QString& source, const QString& target) {
    QStringList parts;
    // A relative target starts in the folder of `source`: "xl/workbook.xml" with
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". A target with a leading slash
    // starts at the root of the archive. An empty source splits into one empty piece, which is
    // removed, so it means the root as well.
    if (!target.startsWith(u'/')) {
        parts = source.split(u'/');
        parts.removeLast();
    }
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"."_s)
            continue;
        if (p == u".."_s) {
            // A ".." at the root is dropped, so the result cannot climb out of the archive.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return parts.join(u'/');
}

// The relationships of a part: id → target part, and the targets of a type ending.
struct Relations {
    QHash<QString, QString> byId;
    // Holds one target per type: a later relationship of the same type replaces the earlier one.
    // Parts that may occur several times, such as worksheets, are therefore looked up by id.
    QHash<QString, QString> byType; // last word of the type URI → target
};

bool readRelations(Zip& zip, const QString& part, Relations* out, QString* error) {
    const qsizetype slash = part.lastIndexOf(u'/');
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part has no slash (-1), so
    // both pieces are empty and the name becomes "_rels/.rels", the relationships of the package
    // itself.
    const QString relsName = part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
    if (!zip.has(relsName))
        return true; // no relationships: the defaults apply
    return zip.readXml(relsName, error, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement() && xml.name() == u"Relationship"_s) {
            const auto a = xml.attributes();
            // An external target is an address outside the archive and must not be resolved as a
            // part name. Answering true skips it and reads on.
            if (a.value(u"TargetMode"_s) == u"External"_s)
                return true;
            const QString target = resolvePart(part, a.value(u"Target"_s).toString());
            out->byId.insert(a.value(u"Id"_s).toString(), target);
            const QString type = a.value(u"Type"_s).toString();
            out->byType.insert(type.mid(type.lastIndexOf(u'/') + 1), target);
        }
        return true;
    });
}

// "AB12" → column 27, row 11; false for anything else.
bool parseReference(QStringView ref, int* row, int* column) {
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref.at(i) >= u'A' && ref.at(i) <= u'Z') {
        // Letters are digits from 1 to 26, with no zero: "AB" is 1 * 26 + 2 = 28, stored below as
        // column 27. Testing the limit after each letter stops a long run of letters before the
        // number can overflow; the row digits are handled likewise.
        c = c * 26 + (ref.at(i).unicode() - u'A' + 1);
        if (c > kMaxSheetColumns)
            return false;
        ++i;
    }
    qint64 r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref.at(i) >= u'0' && ref.at(i) <= u'9') {
        r = r * 10 + (ref.at(i).unicode() - u'0');
        if (r > kMaxSheetRows)
            return false;
        ++i;
    }
    // Refuses missing letters or digits, row 0, and anything left over, such as lower-case letters
    // or "$". The outputs are written after this test, so a refused reference leaves them
    // untouched.
    if (c == 0 || r == 0 || i != ref.size() || i == digits)
        return false;
    *row = int(r - 1);
    *column = int(c - 1);
    return true;
}

// The cells of a worksheet in one text buffer: a million cells cost some tens of
// megabytes, not one string object each.
class XlsxSheet final : public Sheet {
public:
    int rowCount() const override { return rows_; }
    int columnCount() const override { return columns_; }
    QString text(int row, int column) const override {
        const Cell key{row, column, 0, 0};
        // The binary search needs cells_ sorted by row, then column, with each place present once;
        // readCells() leaves it so. It finds the first cell not before the key, which may be a
        // later place, hence the test that follows.
        const auto at = std::lower_bound(cells_.begin(), cells_.end(), key, before);
        if (at == cells_.end() || at->row != row || at->column != column)
            return {};
        return text_.mid(at->offset, at->length);
    }

    bool load(Zip& zip, QString* error);

private:
    struct Cell {
        qint32 row;
        qint32 column;
        // Offset and length count UTF-16 units in text_. 32 bits are enough because append() stops
        // at kMaxTextChars, 536,870,912. Cells showing the same shared string point at the same
        // stretch, so repeated text is stored once.
        quint32 offset;
        quint32 length;
    };
    struct Span {
        quint32 offset;
        quint32 length;
    };
    // Row by row, then by column. Besides sorting, it detects duplicates: of two neighbours in
    // sorted order, the first not being before the second means they are the same place.
    static bool before(const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    }

    bool append(QStringView text, Span* span) {
        // Tested before anything changes, so a refused text leaves both the buffer and the span as
        // they were. Shared strings and the cells' own texts draw on the same limit.
        if (text_.size() + text.size() > kMaxTextChars)
            return false;
        span->offset = quint32(text_.size());
        span->length = quint32(text.size());
        text_.append(text);
        return true;
    }
    bool readSharedStrings(Zip& zip, const QString& part, QString* error);
    bool readCells(Zip& zip, const QString& part, QString* error);

    std::vector<Cell> cells_;
    // The position in this list is the number a cell refers to, so empty strings take a place too.
    std::vector<Span> shared_;
    QString text_;
    int rows_ = 0;
    int columns_ = 0;
};

bool XlsxSheet::load(Zip& zip, QString* error) {
    Relations root;
    // The way to the cells goes from the package's relationships to the workbook part, then
    // through the workbook's own relationships to the sheet and the shared strings. Where a
    // relationship is missing, the customary part name stands in.
    if (!readRelations(zip, QString(), &root, error))
        return false;
    const QString workbook = root.byType.value(u"officeDocument"_s, u"xl/workbook.xml"_s);
    Relations rels;
    if (!readRelations(zip, workbook, &rels, error))
        return false;
    // The first sheet of the workbook's list is the first worksheet.
    QString firstId;
    QString firstNamed;
    int sheetNumber = 0;
    if (!zip.readXml(workbook, error, [&](QXmlStreamReader& xml) {
            // The count rises for each sheet element, but the body runs for the first alone. A
            // count still at zero afterwards means the workbook lists no sheet.
            if (xml.isStartElement() && xml.name() == u"sheet"_s && ++sheetNumber == 1) {
                const auto attributes = xml.attributes();
                for (const QXmlStreamAttribute& a : attributes)
                    if (a.name() == u"id"_s) // r:id, whatever its prefix
                        firstId = a.value().toString();
                firstNamed = u"xl/worksheets/sheet%1.xml"_s.arg(sheetNumber);
            }
            return true;
        }))
        return false;
    if (sheetNumber == 0) {
        *error = u"no worksheet"_s;
        return false;
    }
    const QString sheet = rels.byId.value(firstId, firstNamed);
    const QString strings = rels.byType.value(u"sharedStrings"_s, u"xl/sharedStrings.xml"_s);
    // Shared strings have to be read before the cells, since readCells() turns their numbers into
    // stretches of text at once. A workbook may lack the part; cells that refer to it then stay
    // empty.
    if (zip.has(strings) && !readSharedStrings(zip, strings, error))
        return false;
    return readCells(zip, sheet, error);
}

bool XlsxSheet::readSharedStrings(Zip& zip, const QString& part, QString* error) {
    QString current;
    bool inItem = false;
    bool inText = false;
    int phonetic = 0; // inside <rPh>: reading aids, not the text
    return zip.readXml(part, error, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"si"_s) {
                inItem = true;
                // One item may hold several formatted runs, each with its own <t>. Their texts are
                // joined in `current`, which is cleared here and not at each <t>.
                current.clear();
            } else if (name == u"rPh"_s) {
                ++phonetic;
            } else if (name == u"t"_s && inItem && phonetic == 0) {
                inText = true;
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (name == u"t"_s) {
                inText = false;
            } else if (name == u"rPh"_s) {
                --phonetic;
            } else if (name == u"si"_s) {
                inItem = false;
                Span span{};
                if (!append(current, &span)) {
                    *error = u"too much text"_s;
                    return false;
                }
                shared_.push_back(span);
            }
        } else if (xml.isCharacters() && inText) {
            // Text can arrive in several tokens, so it is added to what is there, never assigned.
            current += xml.text();
        }
        return true;
    });
}

bool XlsxSheet::readCells(Zip& zip, const QString& part, QString* error) {
    int row = -1;
    int column = -1;
    enum class Kind { Number, Shared, Inline, Boolean, Text } kind = Kind::Number;
    QString value;      // <v>
    QString inlineText; // <is><t>
    bool inValue = false;
    bool inInline = false;
    bool inText = false;
    int phonetic = 0;
    bool ordered = true;
    const bool read = zip.readXml(part, error, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"row"_s) {
                const QStringView r = xml.attributes().value(u"r"_s);
                bool ok = false;
                // `row` counts from 0 and the file from 1, so the row after the current one has
                // the number row + 2: from the starting -1 that is 1, and after row index 4 it is
                // 6.
                const int n = r.isEmpty() ? row + 2 : r.toInt(&ok);
                if ((!r.isEmpty() && !ok) || n < 1 || n > kMaxSheetRows) {
                    *error = u"bad row number"_s;
                    return false;
                }
                row = n - 1;
                // Lets a first cell without a reference land in column 0.
                column = -1;
            } else if (name == u"c"_s) {
                const auto a = xml.attributes();
                const QStringView ref = a.value(u"r"_s);
                if (ref.isEmpty()) {
                    ++column;
                } else {
                    int r = 0;
                    if (!parseReference(ref, &r, &column)) {
                        *error = u"bad cell reference"_s;
                        return false;
                    }
                    // A cell's own reference overrides the number of the row around it, and later
                    // cells or rows without a number count on from here.
                    row = r;
                }
                // Catches a cell without a reference before any row, and counting that runs past
                // the last column; parseReference() has already checked written references.
                if (row < 0 || column >= kMaxSheetColumns) {
                    *error = u"bad cell reference"_s;
                    return false;
                }
                const QStringView t = a.value(u"t"_s);
                // A missing or unknown type is taken as a number. Formula strings, error values
                // and ISO dates are kept as the file writes them.
                kind = t == u"s"_s                                     ? Kind::Shared
                       : t == u"inlineStr"_s                           ? Kind::Inline
                       : t == u"b"_s                                   ? Kind::Boolean
                       : (t == u"str"_s || t == u"e"_s || t == u"d"_s) ? Kind::Text
                                                                       : Kind::Number;
                value.clear();
                inlineText.clear();
            } else if (name == u"v"_s) {
                inValue = true;
            } else if (name == u"is"_s) {
                inInline = true;
            } else if (name == u"rPh"_s) {
                ++phonetic;
            } else if (name == u"t"_s && inInline && phonetic == 0) {
                inText = true;
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (name == u"v"_s) {
                inValue = false;
            } else if (name == u"t"_s) {
                inText = false;
            } else if (name == u"is"_s) {
                inInline = false;
            } else if (name == u"rPh"_s) {
                --phonetic;
            } else if (name == u"c"_s) {
                // The cell is stored at its end tag, when both its type and its value are known.
                Span span{};
                bool have = false;
                if (kind == Kind::Shared) {
                    bool ok = false;
                    const qint64 index = value.trimmed().toLongLong(&ok);
                    // A number that is malformed or beyond the list gives an empty cell and does
                    // not fail the import.
                    if (ok && index >= 0 && index < qint64(shared_.size())) {
                        span = shared_[size_t(index)];
                        // An empty string makes no cell, so it cannot stretch the used range.
                        have = span.length > 0;
                    }
                } else {
                    QString cell;
                    if (kind == Kind::Inline) {
                        cell = inlineText;
                    } else if (kind == Kind::Boolean) {
                        cell = value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
                    } else if (kind == Kind::Text) {
                        cell = value;
                    } else if (!value.isEmpty()) {
                        bool ok = false;
                        const double number = value.trimmed().toDouble(&ok);
                        // Goes through a double so that exponent forms come out in plain digits:
                        // "1.3800000001E10" becomes "13800000001". A value that is no number is
                        // kept as its raw text.
                        cell = ok ? numberText(number) : value;
                    }
                    if (!cell.isEmpty()) {
                        if (!append(cell, &span)) {
                            *error = u"too much text"_s;
                            return false;
                        }
                        have = true;
                    }
                }
                if (have) {
                    const Cell c{row, column, span.offset, span.length};
                    // Notices both a step backwards and a repeated place. Sheets already in order,
                    // the usual case, are spared the sort below.
                    if (!cells_.empty() && !before(cells_.back(), c))
                        ordered = false;
                    cells_.push_back(c);
                    rows_ = std::max(rows_, row + 1);
                    columns_ = std::max(columns_, column + 1);
                }
            }
        } else if (xml.isCharacters()) {
            // Characters outside <v> and inline text are dropped, the formula in <f> among them,
            // so a formula cell shows its stored result.
            if (inValue)
                value += xml.text();
            else if (inText)
                inlineText += xml.text();
        }
        return true;
    });
    if (!read)
        return false;
    if (!ordered) {
        // Later cells of the same place win, as the last write of a cell would.
        std::stable_sort(cells_.begin(), cells_.end(), before);
        std::vector<Cell> unique;
        unique.reserve(cells_.size());
        for (const Cell& c : cells_) {
            // After the stable sort, cells of one place stand together in file order, so
            // overwriting leaves the last. B2 "x", A1, B2 "y" sorts to A1, B2 "x", B2 "y" and ends
            // as A1, B2 "y".
            if (!unique.empty() && !before(unique.back(), c))
                unique.back() = c;
            else
                unique.push_back(c);
        }
        cells_.swap(unique);
    }
    return true;
}

// ---- .xls ----------------------------------------------------------------------------

class XlsSheet final : public Sheet {
public:
    ~XlsSheet() override {
        // Also releases the workbook when load() fails after opening it, since openSheet() then
        // destroys the sheet.
        if (handle_ != nullptr)
            freexl_close(handle_);
    }

    bool load(const QString& path, QString* error) {
        // FreeXL trusts what the file states; a file that would lead it astray is refused
        // here.
        std::vector<XlsCell> filled;
        // An empty answer means no fault was found. This has to come before freexl_open(), and it
        // also collects the filled places used at the end of load().
        if (const QString fault = xlsFault(path, &filled); !fault.isEmpty()) {
            *error = fault;
            return false;
        }
        if (freexl_open(nativePath(path).constData(), &handle_) != FREEXL_OK) {
            *error = u"not a readable .xls file"_s;
            return false;
        }
        unsigned int sheets = 0;
        // The order matters: sheet 0 can be selected once the count shows there is one, and the
        // later calls for dimensions and values refer to the selected sheet.
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
            sheets == 0 || freexl_select_active_worksheet(handle_, 0) != FREEXL_OK) {
            *error = u"no worksheet"_s;
            return false;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK) {
            *error = u"no worksheet dimensions"_s;
            return false;
        }
        rows = std::min<unsigned int>(rows, kMaxSheetRows);
        columns = static_cast<unsigned short>(std::min<int>(columns, kMaxSheetColumns));
        // The dimensions may include formatted empty cells: the used range ends at the last
        // value. Only the places the check saw filled can hold one, so a sheet that claims
        // millions of cells costs no more than the cells it has.
        for (const XlsCell& c : filled)
            if (unsigned(c.row) < rows && c.column < columns && !cell(c.row, c.column).isEmpty()) {
                // Rows and columns count from 0, so a last value in row 4 makes five rows.
                rows_ = std::max(rows_, c.row + 1);
                columns_ = std::max(columns_, c.column + 1);
            }
        return true;
    }

    int rowCount() const override { return rows_; }
    int columnCount() const override { return columns_; }
    QString text(int row, int column) const override {
        // The range test must come before cell(), whose casts would wrap: column 65536 would
        // become 0 and show the wrong cell.
        if (row < 0 || column < 0 || row >= rows_ || column >= columns_)
            return {};
        return cell(row, column);
    }

private:
    QString cell(int row, int column) const {
        FreeXL_CellValue v;
        // `v` is filled by this call and must not be read when it fails.
        if (freexl_get_cell_value(handle_, unsigned(row), static_cast<unsigned short>(column),
                                  &v) != FREEXL_OK)
            return {};
        switch (v.type) {
        case FREEXL_CELL_INT:
            return QString::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        // FreeXL hands dates and times over as finished text, so they share the path of plain
        // strings. fromUtf8() makes a copy that does not depend on FreeXL's memory.
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return v.value.text_value != nullptr ? QString::fromUtf8(v.value.text_value)
                                                 : QString();
        default:
            return {};
        }
    }

    // Stays open for the life of the sheet because each text() call asks FreeXL again, unlike
    // XlsxSheet, which keeps its own copy of the text.
    const void* handle_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace

std::unique_ptr<Sheet> openSheet(const QString& path, QString* error) {
    QString ignored;
    // Binding to a local text when the caller passed none lets the code below write a reason
    // without testing for null.
    QString& why = error != nullptr ? *error : ignored;
    why.clear();
    // The file chosen must be the file itself: a link may lead anywhere.
    const QFileInfo chosen(path);
    // A missing path passes this test on purpose: open() then fails and supplies the system's own
    // message.
    if (chosen.isSymLink() || (chosen.exists() && !chosen.isFile())) {
        why = u"not a plain file"_s;
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return nullptr;
    }
    // Eight bytes cover the longer of the two signatures. A shorter file yields fewer bytes,
    // matches neither and ends at the last message.
    const QByteArray head = file.read(8);
    // Closed here because both readers open the file again by its path.
    file.close();
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        Zip zip(path);
        auto sheet = std::make_unique<XlsxSheet>();
        if (!zip.ok()) {
            why = u"not a ZIP archive"_s;
            return nullptr;
        }
        if (!sheet->load(zip, &why))
            return nullptr;
        // The archive goes away with this block; the sheet can outlive it because load() has
        // copied the text into the sheet's own buffer.
        return sheet;
    }
    // This signature marks the compound file container, which other old Office documents use too,
    // so load() still has to find a workbook in it.
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        auto sheet = std::make_unique<XlsSheet>();
        if (!sheet->load(path, &why))
            return nullptr;
        return sheet;
    }
    why = u"neither an .xlsx nor an .xls workbook"_s;
    return nullptr;
}

} // namespace platform
