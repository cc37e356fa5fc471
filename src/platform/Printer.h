// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// One receipt to print: plain text lines for a paper roll of the given width, printed
// `copies` times on the printer of that name.
struct PrintJob {
    QString printerName;
    QString title; // the job's name in the printer queue; a PDF printer names its file by it
    QStringList lines;
    int paperWidthMm = 58;
    int columns = 32; // characters per line the lines were laid out for
    int copies = 1;
};

// The printers of the computer. The program installs the Qt one; tests install a recorder.
class Printer {
public:
    virtual ~Printer() = default;
    // The names of the installed printers.
    virtual QStringList printerNames() = 0;
    // Prints the job; false when the printer is unknown or the job could not be sent.
    virtual bool print(const PrintJob& job) = 0;
};

// The printer in use; with none installed it knows no printers and prints nothing.
Printer& printer();
// Installs `printer` (not owned; nullptr: none) and returns the one it replaces.
Printer* installPrinter(Printer* printer);

} // namespace platform
