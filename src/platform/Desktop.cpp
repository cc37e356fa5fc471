// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Desktop.h"

namespace platform {
namespace {
// Until something real is installed, nothing is opened.
class NoDesktop final : public Desktop {
public:
    bool openFile(const QString&) override { return false; }
    bool openUrl(const QString&) override { return false; }
};
NoDesktop none;
Desktop* installed = &none;
} // namespace

Desktop& desktop() {
    return *installed;
}

Desktop* installDesktop(Desktop* d) {
    Desktop* old = installed;
    installed = d != nullptr ? d : &none;
    return old;
}

} // namespace platform
