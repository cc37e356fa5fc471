// SPDX-License-Identifier: GPL-3.0-or-later
// A workbook for an import, from whatever bytes are in the file: .xlsx and .xls are told
// apart by content, so both targets (xlsx, xls) run this same reader; only their seeds
// differ. The cells are read, and the used range stays within a sheet.
#pragma once

#include "Scratch.h"
#include "platform/Spreadsheet.h"

#include <algorithm>
#include <cstdlib>

namespace fuzz {

inline int readSheet(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder("sheet") + QStringLiteral("/in");
    fuzz::writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    QString error;
    const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(path, &error);
    if (!sheet) {
        if (error.isEmpty())
            std::abort(); // refused without a reason
        return 0;
    }
    const int rows = sheet->rowCount();
    const int columns = sheet->columnCount();
    if (rows < 0 || columns < 0 || rows > platform::kMaxSheetRows ||
        columns > platform::kMaxSheetColumns)
        std::abort();
    // Every cell of a small sheet; of a large one the corners and the first rows.
    const int readRows = std::min(rows, 200);
    const int readColumns = std::min(columns, 200);
    qsizetype chars = 0;
    for (int r = 0; r < readRows; ++r)
        for (int c = 0; c < readColumns; ++c)
            chars += sheet->text(r, c).size();
    for (int r : {rows - 1, rows, rows + 1, -1})
        for (int c : {columns - 1, columns, columns + 1, -1})
            chars += sheet->text(r, c).size();
    // Outside the used range every cell is empty.
    if (!sheet->text(rows, 0).isEmpty() || !sheet->text(0, columns).isEmpty() ||
        !sheet->text(-1, -1).isEmpty())
        std::abort();
    (void)chars;
    return 0;
}

} // namespace fuzz
