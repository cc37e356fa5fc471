// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

namespace testing {

// What an armed fault does.
enum class Fault {
    DiskFull,   // the chosen write stores half its bytes and fails; so does every later one
    WriteError, // the chosen write fails without storing anything; later ones succeed
    SyncError,  // the chosen flush to the disk fails; later ones succeed
};

// A database file system that passes everything to the platform's own and fails one chosen
// write or flush on demand. It becomes the default for every database opened after
// install() (an attached file uses its connection's), so it must be installed before the
// test's databases are opened; it stays installed, disarmed, for the rest of the program.
class FaultyFiles {
public:
    static void install();

    // From now on the write (or flush) number `at` (0 = the next one) fails as `kind`.
    static void arm(Fault kind, int at);
    static void disarm();
    // Writes (or flushes, for SyncError) seen since arm(), and the failures handed out.
    static int calls();
    static int injected();

    // Called after a database file (or log) whose name ends with `suffix` was closed; an
    // empty function removes the hook.
    static void onClose(const char* suffix, std::function<void()> hook);
};

#ifndef _WIN32
// The largest size any file may grow to while set (RLIMIT_FSIZE; writes beyond it fail
// with EFBIG instead of a signal): a full disk for code that writes files itself. Windows
// has no such limit.
void limitFileSize(qint64 bytes);
void unlimitFileSize();
#endif

} // namespace testing
