// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Printer.h"

namespace platform {
namespace {
// Until something real is installed, there are no printers.
class NoPrinter final : public Printer {
public:
    QStringList printerNames() override { return {}; }
    bool print(const PrintJob&) override { return false; }
};
NoPrinter none;
Printer* installed = &none;
} // namespace

Printer& printer() {
    return *installed;
}

Printer* installPrinter(Printer* p) {
    Printer* old = installed;
    installed = p != nullptr ? p : &none;
    return old;
}

} // namespace platform
