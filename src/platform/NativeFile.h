// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few file operations Qt does not offer (flushing to the disk, refusing links, exclusive
// private files, replacing a file by a rename), one implementation per system:
// NativeFilePosix.cpp and NativeFileWin.cpp.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QFileDevice;

namespace platform {

// A file name as the C libraries (SQLite's URI aside, minizip, libxlsxwriter, FreeXL) take
// it: the locale's encoding on Linux; UTF-8 on Windows, where the ANSI code page could not
// carry a Chinese name and the libraries are built to take UTF-8.
QByteArray nativePath(const QString& path);

// A file name for std::filesystem (built from the wide name on Windows).
std::filesystem::path fsPath(const QString& path);

// Writes what was written to the open file `file` through to the disk.
bool flushToDisk(QFileDevice& file);

// Flushes the folder that holds `path`, so that a rename in it survives a crash. Windows
// keeps a folder's entries with its files: nothing to do there.
void syncFolder(const QString& path);

// Gives the file `from` the name `to`, replacing a file of that name in one step, and only
// returns once the new name is on the disk where the system allows it.
bool renameOver(const QString& from, const QString& to);

// One open file of the system, closed with the object.
class NativeFile {
public:
    // A moment of a file: its size and last modification, as exact as the system keeps it.
    struct Stamp {
        qint64 size = -1;
        std::int64_t modified = 0;
        bool operator==(const Stamp&) const = default;
    };

    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    // The file an operator chose, open for reading. Only a plain file is taken: a symbolic
    // link (on Windows any reparse point), a folder or a device is refused with `why`. On
    // Windows the file is held against writers (and against a rename) while it is open.
    static NativeFile openChosen(const QString& path, QString* why);
    // An existing file of the program's own, open for reading.
    static NativeFile openToRead(const QString& path);
    // An existing file, opened so that it can be flushed; a link is refused.
    static NativeFile openToFlush(const QString& path);
    // A new file readable and writable by its owner only, open for writing. Nothing that
    // exists under the name is used: a file or a link there fails the call.
    static NativeFile createNew(const QString& path);

    bool isOpen() const;
    // Another handle on the same open file (sharing its position).
    NativeFile duplicate() const;
    std::optional<Stamp> stamp() const;
    // A name that reads the open file itself even when its name is taken by another file
    // meanwhile: /proc/self/fd/N where there is one; else the name it was opened by (on
    // Windows the open file cannot be renamed or replaced).
    QString readablePath() const;

    // Writes the file through to the disk and waits for it.
    bool flush();
    // Starts writing the file to the disk without waiting; flush() waits for it later.
    bool startFlush();
    // False when closing reported a failure (a write that did not reach the file).
    bool close();

    // Copies everything from `in` to `out` (both at their start), calling `tick` between
    // chunks. False on a failure or when `stop` was set before the end.
    static bool copyAll(NativeFile& in, NativeFile& out, const std::function<void()>& tick,
                        const std::atomic<bool>* stop);

private:
#ifdef _WIN32
    using Handle = void*; // a HANDLE, null when closed
    static constexpr Handle kClosed = nullptr;
#else
    using Handle = int; // a descriptor, -1 when closed
    static constexpr Handle kClosed = -1;
#endif
    NativeFile(Handle handle, QString path);

    Handle handle_ = kClosed;
    QString path_;
};

} // namespace platform
