#include "support/TestMain.h"

#ifdef HYJF_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QTest>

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
} // namespace

int registerTest(const char* name, TestFactory factory) {
    registry().push_back({name, std::move(factory)});
    return int(registry().size());
}

} // namespace testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))) {
        only = args.takeAt(1);
    }
    int failed = 0;
    int ran = 0;
    for (const auto& entry : testing::registry()) {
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
