// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;

namespace platform {

// Makes `edit` a password box: what is typed shows as one "*" per character, whatever the
// style would draw by default.
void makePasswordBox(QLineEdit* edit);

} // namespace platform
