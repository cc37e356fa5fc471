// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/ui/Commands.h"

#include "messaging/ui/Entry.h"

namespace messaging {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;

// Builds the one command entry, shown to holders of the send right. Choosing it opens the message
// window and leaves the recipients as they are.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("Android短信猫"),
         .right = Right::SendMessages,
         .menu = MenuPlace{Menu::Messages, 1, 10},
         .open = [](const auth::AppContext& c) { openMessageWindow(c); }},
    };
}

} // namespace messaging
