#include "access/ui/Command.h"

#include "access/ui/PermissionGuard.h"

namespace auth {

bool runCommand(const Command& command, const AppContext& context) {
    if (command.right && !checkPermission(context.session, *command.right, context.parent))
        return false;
    if (command.open)
        command.open(context);
    return true;
}

} // namespace auth
