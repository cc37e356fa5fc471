// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Faults.h"

#include <QtGlobal>

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <string>

namespace testing {

namespace {

// Puts a layer between SQLite and the platform's file system that can make a chosen write or flush
// fail. install() registers the layer, vfsOpen() then sets up a File in front of each platform
// file, and SQLite's calls arrive at the file functions below. Most of them only forward;
// fileWrite() and fileSync() first consult this one state, which arm() resets. Calls are counted
// across all open files together, not per file.
struct State {
    // Null until install() has run, which is also how a second install() is recognised.
    sqlite3_vfs* real = nullptr;
    // SQLite keeps a pointer to this after registration, so it lives in the static state for the
    // rest of the program.
    sqlite3_vfs vfs{};
    bool armed = false;
    Fault kind = Fault::DiskFull;
    int at = 0;
    int calls = 0;
    int injected = 0;
    std::string closeSuffix;
    std::function<void()> closeHook;
};

State& state() {
    static State s;
    return s;
}

// Our file: the platform's file follows it in the same allocation.
struct File {
    // Must stay the first member: SQLite handles a File as a sqlite3_file, and the casts back rely
    // on both having the same address.
    sqlite3_file base;
    sqlite3_file* real;
    const char* name; // stays valid until the file is closed
};

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int fileClose(sqlite3_file* f) {
    const char* name = reinterpret_cast<File*>(f)->name;
    // Copied before the close, after which the name is no longer valid. A file without a name
    // counts as an empty one.
    const std::string closed = name != nullptr ? name : "";
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    State& s = state();
    // The length is compared first, or the subtraction would wrap for a short name. For "a.db-wal"
    // and "-wal" the comparison starts at 8 - 4 = 4. The hook runs once the platform has closed
    // the file.
    if (s.closeHook && closed.size() >= s.closeSuffix.size() &&
        closed.compare(closed.size() - s.closeSuffix.size(), std::string::npos, s.closeSuffix) == 0)
        s.closeHook();
    return rc;
}

int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), out, amount, offset);
}

int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    State& s = state();
    if (s.armed && s.kind != Fault::SyncError) {
        // Numbers the writes from 0. With DiskFull and at = 2, writes 0 and 1 pass, write 2 is cut
        // short and every later one fails; WriteError would fail write 2 alone.
        const int n = s.calls++;
        if (s.kind == Fault::DiskFull && n >= s.at) {
            ++s.injected;
            // Leaves a torn write behind: of 4096 bytes, 2048 reach the file. The result is
            // ignored because the call reports a full disk either way.
            if (n == s.at && amount > 1)
                (void)realOf(f)->pMethods->xWrite(realOf(f), data, amount / 2, offset);
            return SQLITE_FULL;
        }
        if (s.kind == Fault::WriteError && n == s.at) {
            ++s.injected;
            return SQLITE_IOERR_WRITE;
        }
    }
    return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int fileSync(sqlite3_file* f, int flags) {
    State& s = state();
    // The order of the conditions matters: flushes are counted only while a SyncError is armed, so
    // they do not disturb the count of writes.
    if (s.armed && s.kind == Fault::SyncError && s.calls++ == s.at) {
        ++s.injected;
        return SQLITE_IOERR_FSYNC;
    }
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

// Filled by position, so the order must be that of sqlite3_io_methods. Version 3 announces the
// shared memory and the fetch functions to SQLite.
const sqlite3_io_methods ioMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // SQLite closes a file only if its methods are set. Cleared first, so that an open which fails
    // early is not followed by a close.
    file->base.pMethods = nullptr;
    // The space behind the struct was reserved through szOsFile in install().
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->name = name;
    sqlite3_vfs* real = state().real;
    const int rc = real->xOpen(real, name, file->real, flags, outFlags);
    // Depends on the platform's methods and not on rc: a failed open may still have set them, and
    // SQLite then calls xClose, which has to reach the platform's file.
    if (file->real->pMethods != nullptr)
        file->base.pMethods = &ioMethods;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    // Hands over the platform's own object, not the wrapper received, as its functions may read
    // their data from it. The functions below do the same.
    return state().real->xDelete(state().real, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return state().real->xAccess(state().real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return state().real->xFullPathname(state().real, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return state().real->xDlOpen(state().real, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* out) {
    state().real->xDlError(state().real, size, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return state().real->xDlSym(state().real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) {
    state().real->xDlClose(state().real, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return state().real->xRandomness(state().real, size, out);
}
int vfsSleep(sqlite3_vfs*, int micro) {
    return state().real->xSleep(state().real, micro);
}
int vfsCurrentTime(sqlite3_vfs*, double* out) {
    return state().real->xCurrentTime(state().real, out);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out) {
    return state().real->xGetLastError(state().real, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return state().real->xCurrentTimeInt64(state().real, out);
}

#ifndef _WIN32
rlimit original{};
bool limited = false;
#endif

} // namespace

void FaultyFiles::install() {
    State& s = state();
    // A second pass would find the wrapper itself as the default and make it forward to itself
    // without end.
    if (s.real != nullptr)
        return;
    s.real = sqlite3_vfs_find(nullptr);
    // Version 2 brought xCurrentTimeInt64, which the wrapper forwards.
    if (s.real == nullptr || s.real->iVersion < 2)
        qFatal("no usable default database file system");
    s.vfs.iVersion = 2;
    // SQLite allocates this many bytes per file: the File, then the platform's part.
    s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    s.vfs.mxPathname = s.real->mxPathname;
    s.vfs.zName = "faulty";
    s.vfs.xOpen = vfsOpen;
    s.vfs.xDelete = vfsDelete;
    s.vfs.xAccess = vfsAccess;
    s.vfs.xFullPathname = vfsFullPathname;
    s.vfs.xDlOpen = vfsDlOpen;
    s.vfs.xDlError = vfsDlError;
    s.vfs.xDlSym = vfsDlSym;
    s.vfs.xDlClose = vfsDlClose;
    s.vfs.xRandomness = vfsRandomness;
    s.vfs.xSleep = vfsSleep;
    s.vfs.xCurrentTime = vfsCurrentTime;
    s.vfs.xGetLastError = vfsGetLastError;
    s.vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // The 1 makes it the default for databases opened without naming a file system.
    if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK)
        qFatal("cannot register the faulty file system");
}

void FaultyFiles::arm(Fault kind, int at) {
    State& s = state();
    s.armed = true;
    s.kind = kind;
    s.at = at;
    // Counting starts anew, so `at` is relative to this call and not to the opening of the
    // database.
    s.calls = 0;
    s.injected = 0;
}

void FaultyFiles::disarm() {
    // The counters keep their values, so a test can read calls() and injected() afterwards.
    state().armed = false;
}

int FaultyFiles::calls() {
    return state().calls;
}

int FaultyFiles::injected() {
    return state().injected;
}

void FaultyFiles::onClose(const char* suffix, std::function<void()> hook) {
    // A null suffix becomes the empty one, which matches every file closed.
    state().closeSuffix = suffix != nullptr ? suffix : "";
    state().closeHook = std::move(hook);
}

#ifndef _WIN32
void limitFileSize(qint64 bytes) {
    // Only the first call saves the old limit; a repeated one must not take the lowered limit for
    // the original.
    if (!limited) {
        if (getrlimit(RLIMIT_FSIZE, &original) != 0)
            qFatal("getrlimit: %s", std::strerror(errno));
        // Going over the limit raises this signal, which by default ends the process. It remains
        // ignored after unlimitFileSize().
        std::signal(SIGXFSZ, SIG_IGN);
        limited = true;
    }
    rlimit lowered = original;
    // Only the soft limit changes. The hard limit stays, so an ordinary process can raise it
    // again.
    lowered.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        qFatal("setrlimit: %s", std::strerror(errno));
}

void unlimitFileSize() {
    // Without a limit set, `original` holds nothing to restore.
    if (!limited)
        return;
    if (setrlimit(RLIMIT_FSIZE, &original) != 0)
        qFatal("setrlimit: %s", std::strerror(errno));
    limited = false;
}

#endif

} // namespace testing
