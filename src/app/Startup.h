#pragma once

namespace app {

// The whole program: command line, start-up sequence, main window, exit code.
int run(int argc, char** argv);

} // namespace app
