// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"

#ifdef HYJF_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include "store/Background.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace testing {
namespace {
struct Entry {
    const char* name;
    TestFactory factory;
};
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}
// A pool thread that was waited for may still be ending in the system for a moment after.
// The leak checker, which runs right after main, gives up with a fatal error when a thread
// ends while it inspects them: wait until this thread is the only one left.
void waitForOtherThreadsToEnd() {
    store::endJobThreads();
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return;
    const QDeadlineTimer limit(5000);
    while (tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1 && !limit.hasExpired())
        QThread::msleep(5);
}

int runTests(int argc, char** argv) {
    TestApplication app(argc, argv);
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))) {
        only = args.takeAt(1);
    }
    int failed = 0;
    int ran = 0;
    for (const auto& entry : registry()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        std::unique_ptr<QObject> test(entry.factory());
        failed += QTest::qExec(test.get(), args) != 0 ? 1 : 0;
        ++ran;
    }
    if (ran == 0) {
        qWarning("no test class matched");
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int registerTest(const char* name, TestFactory factory) {
    registry().push_back({name, std::move(factory)});
    return int(registry().size());
}

} // namespace testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application, and with it the pool of the raster painter, ends before the wait.
    const int result = testing::runTests(argc, argv);
    testing::waitForOtherThreadsToEnd();
    return result;
}
