// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of every benchmark program: the application object, the options, then the
// program's own benchmarks (see BenchProgram in Options.h).

#include "Options.h"

#include <QFileInfo>

#ifdef HYJF_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
#ifdef HYJF_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    BenchOptions options;
    if (!readBenchOptions(argc, argv, program.constData(), options,
                          benchProgram().defaultIterations))
        return 1;
    registerBenchmarks(options);
    runBenchmarks(options);
    finishBenchmarks();
    return 0;
}
