// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Printer.h"

class QPrinter;

namespace platform {

// The computer's printers through Qt Print Support.
class QtPrinter final : public Printer {
public:
    QStringList printerNames() override;
    bool print(const PrintJob& job) override;
};

// Draws the job on `printer` (a real printer or a PDF file): a page as wide as the paper
// and as long as the lines, in a fixed-pitch font sized so that the job's columns fill the
// paper, one page per copy, under the job's title. False when the printer cannot be opened.
bool renderReceipt(QPrinter& printer, const PrintJob& job);

} // namespace platform
