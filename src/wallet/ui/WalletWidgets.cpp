// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallet/ui/WalletWidgets.h"

#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QPushButton>

namespace wallet {

// Wraps the platform's prompt and widget factory, so the wallet windows share one look for
// refusals and buttons that do not take over the Enter key.
void warn(const QString& text) {
    platform::say(text, platform::defaultTitle(), platform::MessageIcon::Warning);
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = platform::named<QPushButton>(name, caption, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace wallet
