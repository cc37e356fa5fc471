// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace testing {

// Runs `action` on the next modal window that appears (checked every 10 ms for up to 5 s),
// for driving windows that a window under test opens with exec().
void onNextModal(std::function<void(QWidget*)> action);

} // namespace testing
