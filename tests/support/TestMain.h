// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

namespace testing {

using TestFactory = std::function<QObject*()>;
int registerTest(const char* name, TestFactory factory);

} // namespace testing

// Registers a Qt Test class with the folder's test executable. Run one class alone with
// `test_<folder> <ClassName> [qtest options]`.
#define HYJF_TEST(Class)                                                                           \
    [[maybe_unused]] static const int Class##Registered =                                          \
        testing::registerTest(#Class, [] { return static_cast<QObject*>(new Class); });
