// SPDX-License-Identifier: GPL-3.0-or-later
// The import reader on .xls (Excel 97-2003, through FreeXL) content; see SheetTarget.h.
#include "SheetTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readSheet(data, size);
}
