// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Printers.h"

namespace testing {

// Takes the place of the installed printer and keeps accepted jobs in memory; previous_ holds the
// displaced one, so nested instances must end in reverse order.
RecordingPrinter::RecordingPrinter(QStringList printerNames) : names(std::move(printerNames)) {
    previous_ = platform::installPrinter(this);
}

RecordingPrinter::~RecordingPrinter() {
    platform::installPrinter(previous_);
}

QList<QStringList> RecordingPrinter::pages() const {
    QList<QStringList> out;
    for (const platform::PrintJob& job : jobs)
        for (int i = 0; i < job.copies; ++i)
            out << job.lines;
    return out;
}

bool RecordingPrinter::print(const platform::PrintJob& job) {
    // A refused job is not recorded, so pages() never shows it.
    if (refuse || !names.contains(job.printerName))
        return false;
    jobs << job;
    return true;
}

} // namespace testing
