// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

class QWidget;

namespace app {

// Places where windows of later work plug into the main window. Each does nothing until
// its window exists.

// Start-up, when Config.ini [tx] sr is "1": the birthday and lost-customer reminders.
void openRemindersAtStartup(const store::Session& session, QWidget* parent);
// Start-up, when Config.ini [tx] kc is "1": the gift stock warning.
void openStockWarningAtStartup(const store::Session& session, QWidget* parent);
// Closing, for an operator allowed to back up: the automatic backup offer.
void offerAutomaticBackup(const store::Session& session, QWidget* parent);

} // namespace app
