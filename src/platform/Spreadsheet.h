// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

// The letters of a spreadsheet column: 0 → "A", 25 → "Z", 26 → "AA", 27 → "AB".
QString columnLetters(int column);

// The largest sheet a workbook holds: rows and columns of one worksheet.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

// The first worksheet of a workbook, read for an import. Rows and columns count from 0;
// row 0 is the spreadsheet's row 1.
class Sheet {
public:
    virtual ~Sheet() = default;
    // The used range from A1: up to the last row and the last column holding a value.
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // The cell's text: text as stored, a number in plain decimal digits ("13800000001",
    // "0.5"; a date stored as a number gives its day serial), a date an .xls file marks as
    // one as "yyyy-mm-dd" (with " hh:mm:ss" when it holds a time), TRUE/FALSE for a
    // boolean. Empty for an empty cell or one outside the used range.
    virtual QString text(int row, int column) const = 0;
};

// Opens the first worksheet of an .xlsx (Office Open XML) or .xls (Excel 97-2003) file,
// told apart by their content, not their name. Null when the file cannot be read as
// either; `error` then holds the technical reason.
std::unique_ptr<Sheet> openSheet(const QString& path, QString* error = nullptr);

// A new .xlsx workbook with one worksheet, written in constant memory: cells go row by
// row, top to bottom, and every cell is text (a text starting with "=" stays text, never a
// formula). The file appears under its name only when finish() succeeds; until then the
// workbook is written beside it under a temporary name, so a failed or abandoned export
// leaves an existing file of that name as it was.
class SheetWriter {
public:
    explicit SheetWriter(const QString& path);
    ~SheetWriter(); // an unfinished workbook is thrown away
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    bool ok() const;
    const QString& error() const { return error_; }

    // Writes one cell; rows must not go back. Empty text leaves the cell empty. A text
    // longer than a cell holds (32,767 characters) is cut there.
    bool write(int row, int column, const QString& text);
    // The width of a column in characters, before the first cell is written.
    bool setColumnWidth(int column, double characters);
    // Writes the file and puts it in place; false (and nothing in place) when it fails.
    bool finish();

private:
    struct Private;
    std::unique_ptr<Private> d_;
    QString error_;
};

// A table to put into a new workbook: titles in row 1, the rows below from row 2, the k-th
// column in the k-th spreadsheet column (… Z, AA, AB …).
struct SheetTable {
    QStringList titles;
    qint64 rows = 0;
    std::function<QString(qint64 row, int column)> cell; // row and column from 0
    QList<double> widths;                                // optional: column widths in characters
};

// Writes the table as the first worksheet of a new workbook at `path` (see SheetWriter).
// `progress`, if given, hears the rows written so far every few hundred rows and once at
// the end, before the file is packed; when it answers false the export stops and nothing is
// put in place. Empty on success, else the technical reason; a table longer than a
// worksheet is refused before anything is written.
QString writeSheet(const QString& path, const SheetTable& table,
                   const std::function<bool(qint64 rowsDone)>& progress = {});

} // namespace platform
