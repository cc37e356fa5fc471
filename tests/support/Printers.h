// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Printer.h"

#include <QList>
#include <QStringList>

namespace testing {

// A computer with the given printers that records every job instead of printing it.
// Installs itself on construction and puts the previous printer back on destruction.
class RecordingPrinter final : public platform::Printer {
public:
    explicit RecordingPrinter(QStringList names = {QStringLiteral("POS-58")});
    ~RecordingPrinter() override;
    RecordingPrinter(const RecordingPrinter&) = delete;
    RecordingPrinter& operator=(const RecordingPrinter&) = delete;

    QStringList names;
    QList<platform::PrintJob> jobs;
    bool refuse = false; // every job fails, as with a printer that is off

    // The pages that came out: every job's lines once per copy.
    QList<QStringList> pages() const;

    QStringList printerNames() override { return names; }
    bool print(const platform::PrintJob& job) override;

private:
    platform::Printer* previous_ = nullptr;
};

} // namespace testing
