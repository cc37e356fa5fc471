#include "messaging/ui/Commands.h"

namespace messaging {

using auth::Menu;
using auth::MenuPlace;
using auth::Right;

// A command without an open function waits for its window: it stops after the permission
// check.
auth::Commands commands() {
    return {
        {.caption = QStringLiteral("Android短信猫"),
         .right = Right::SendMessages,
         .menu = MenuPlace{Menu::Messages, 1, 10}},
    };
}

} // namespace messaging
