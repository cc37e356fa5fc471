// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/Command.h"

#include "access/ui/PermissionGuard.h"
#include "platform/Desktop.h"
#include "platform/Prompt.h"

namespace auth {

// Builds the context that a window hands on to the functions it opens, and runs commands behind
// their permission check. runCommand() asks only when the command names a right; without an open
// function it still returns true.
AppContext contextFor(const store::Session& session, QWidget* parent) {
    return {.session = session,
            .prompt = &platform::prompt(),
            .desktop = &platform::desktop(),
            .parent = parent};
}

bool runCommand(const Command& command, const AppContext& context) {
    if (command.right && !checkPermission(context.session, *command.right, context.parent))
        return false;
    if (command.open)
        command.open(context);
    return true;
}

} // namespace auth
