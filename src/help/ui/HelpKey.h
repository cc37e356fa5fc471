// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

namespace help {

// Makes F1 open the help page of whichever window of the program it is pressed in: one
// handler for the whole application, installed once at start-up.
void installHelpKey(QApplication& app);

} // namespace help
