// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NativeFile.h"

#ifdef _WIN32

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <utility>

#include "platform/WindowsApi.h"

#include <io.h>

namespace platform {

namespace {

// The name as Windows takes it: backslashes, UTF-16.
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

HANDLE toHandle(void* handle) {
    return handle == nullptr ? INVALID_HANDLE_VALUE : static_cast<HANDLE>(handle);
}

void* fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<void*>(handle);
}

} // namespace

QByteArray nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toUtf8();
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(wide(path));
}

bool flushToDisk(QFileDevice& file) {
    const intptr_t os = _get_osfhandle(file.handle());
    return os != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(os)) != 0;
}

void syncFolder(const QString&) {}

bool renameOver(const QString& from, const QString& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Every caller hands over fromHandle()'s answer: a failed open is already the closed value.
NativeFile::NativeFile(Handle handle, QString path) : handle_(handle), path_(std::move(path)) {}

NativeFile NativeFile::openChosen(const QString& path, QString* why) {
    const std::wstring name = wide(path);
    // FILE_FLAG_OPEN_REPARSE_POINT: a link (symbolic link, junction, any reparse point)
    // is opened itself, not followed, and refused below. Sharing reads only: nobody
    // writes, renames or replaces the file while it is open here.
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = QStringLiteral("cannot open ") + path;
        return {};
    }
    NativeFile file(fromHandle(h), path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        *why = QStringLiteral("cannot open ") + path;
        return {};
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = QStringLiteral("a symbolic link: ") + path;
        return {};
    }
    // A folder (opened through FILE_FLAG_BACKUP_SEMANTICS) or a device (NUL, COM1, a pipe).
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(h) != FILE_TYPE_DISK) {
        *why = QStringLiteral("not a plain file: ") + path;
        return {};
    }
    return file;
}

NativeFile NativeFile::openToRead(const QString& path) {
    return NativeFile(
        fromHandle(CreateFileW(wide(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        path);
}

NativeFile NativeFile::openToFlush(const QString& path) {
    // Flushing needs a handle that may write.
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    NativeFile file(fromHandle(h), path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.isOpen() && (!GetFileInformationByHandle(h, &info) ||
                          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0))
        return {};
    return file;
}

NativeFile NativeFile::createNew(const QString& path) {
    // CREATE_NEW fails on any name that exists, a link included. A new file in the user's
    // folders takes the folder's access list, which is the user's own.
    return NativeFile(fromHandle(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)),
                      path);
}

bool NativeFile::isOpen() const {
    return handle_ != kClosed;
}

NativeFile NativeFile::duplicate() const {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!isOpen() || !DuplicateHandle(GetCurrentProcess(), toHandle(handle_), GetCurrentProcess(),
                                      &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return {};
    return NativeFile(fromHandle(copy), path_);
}

std::optional<NativeFile::Stamp> NativeFile::stamp() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isOpen() || !GetFileInformationByHandle(toHandle(handle_), &info))
        return std::nullopt;
    return Stamp{.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                 .modified = std::int64_t((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                          info.ftLastWriteTime.dwLowDateTime)};
}

QString NativeFile::readablePath() const {
    return path_;
}

bool NativeFile::flush() {
    return isOpen() && FlushFileBuffers(toHandle(handle_)) != 0;
}

bool NativeFile::startFlush() {
    // Windows has no call that only starts the write-back; flush() does it all later.
    return isOpen();
}

bool NativeFile::close() {
    if (!isOpen())
        return true;
    return CloseHandle(toHandle(std::exchange(handle_, kClosed))) != 0;
}

bool NativeFile::copyAll(NativeFile& in, NativeFile& out, const std::function<void()>& tick,
                         const std::atomic<bool>* stop) {
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        if (tick)
            tick();
        if (stop != nullptr && stop->load())
            return false;
        DWORD got = 0;
        if (!ReadFile(toHandle(in.handle_), buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!WriteFile(toHandle(out.handle_), buffer.constData() + done, got - done, &put,
                           nullptr) ||
                put == 0)
                return false;
            done += put;
        }
    }
}

} // namespace platform

#endif
