// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Opening files and web addresses with the desktop's own programs (help file, spreadsheets,
// links). The program installs the desktop-services one; tests install a recorder.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QString& url) = 0;
};

Desktop& desktop();
Desktop* installDesktop(Desktop* desktop);

} // namespace platform
