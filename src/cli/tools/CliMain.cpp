// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-cli: the command line for scripts and scheduled work (see hyjf-cli --help).

#include "cli/Cli.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A terminal gets the progress line; a file or a pipe does not.
bool errorsToTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hyjf-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HYJF_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = cli::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(),
                              {out, err, errorsToTerminal()});
    out.flush();
    err.flush();
    return code;
}
