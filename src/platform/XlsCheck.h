// SPDX-License-Identifier: GPL-3.0-or-later
// The checks an .xls file passes before FreeXL opens it.
#pragma once

#include <QString>

#include <vector>

namespace platform {

// Why the .xls (compound file) at `path` must not be handed to FreeXL; empty when it may.
//
// FreeXL trusts the sizes and offsets a workbook states: the compound file's sector
// numbers, the name lengths of its directory entries, the Workbook stream's sector chain,
// and inside that stream the length of every record and of every string in it. A damaged
// or crafted file makes it read far past its own buffers (one directory entry naming a
// 37 KB name did). So the file is walked here the way FreeXL walks it, with every read
// checked against what was actually read, and refused at the first place FreeXL would go
// wrong: beyond a buffer, into a string it would never free, or into an endless chain.
//
// `firstSheet`, when given, receives the places of the first sheet that FreeXL fills with a
// value: no other cell of that sheet holds one, however large the sheet says it is.
struct XlsCell {
    int row;
    int column;
};
QString xlsFault(const QString& path, std::vector<XlsCell>* firstSheet = nullptr);

} // namespace platform
