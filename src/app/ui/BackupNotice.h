// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/TimedNotice.h"

namespace app {

// " 提示": the short notice after an automatic backup. Borderless, always on top; it
// closes and deletes itself 500 ms after it is shown.
class BackupNotice : public platform::TimedNotice {
    Q_OBJECT
public:
    explicit BackupNotice(QWidget* parent = nullptr);

    // Shows a new notice; it needs no further care.
    static BackupNotice* popUp(QWidget* parent = nullptr);
};

} // namespace app
