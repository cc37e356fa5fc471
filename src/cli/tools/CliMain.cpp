// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-cli: the command line for scripts and scheduled work (see hyjf-cli --help).

#include "cli/Cli.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hyjf-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HYJF_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = cli::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(),
                              {out, err, ::isatty(STDERR_FILENO) == 1});
    out.flush();
    err.flush();
    return code;
}
