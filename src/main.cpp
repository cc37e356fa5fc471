// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Startup.h"

#ifdef _WIN32
#include "platform/WindowsApi.h"
#include <cstdio>

namespace {

bool missing(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// A window program has no console of its own: started from one, it writes its answers
// (--version, --help, --create-database) there. Output that was redirected stays so.
void useParentConsole() {
    const bool out = missing(STD_OUTPUT_HANDLE);
    const bool err = missing(STD_ERROR_HANDLE);
    if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (out)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (err)
        (void)std::freopen("CONOUT$", "w", stderr);
}

} // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    useParentConsole();
#endif
    return app::run(argc, argv);
}
