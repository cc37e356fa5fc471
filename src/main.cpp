// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Startup.h"

int main(int argc, char** argv) {
    return app::run(argc, argv);
}
