// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NativeFile.h"

#ifndef _WIN32

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// fsync() covers only what the system has already been given, so data still in Qt's own buffer
// must be flushed by the caller first.
bool flushToDisk(QFileDevice& file) {
    return ::fsync(file.handle()) == 0;
}

void syncFolder(const QString& path) {
    // Opens the parent folder, because a file's name is an entry of the folder and not part of the
    // file. This is best effort: a failure is not reported.
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

bool renameOver(const QString& from, const QString& to) {
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing. Both names must be on
    // one file system, as a rename does not copy.
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

// Takes over the descriptor. A failed open() comes in as a negative number and gives a closed
// object, so callers test isOpen().
NativeFile::NativeFile(Handle handle, QString path)
    : handle_(handle < 0 ? kClosed : handle), path_(std::move(path)) {}

NativeFile NativeFile::openChosen(const QString& path, QString* why) {
    // O_NOFOLLOW: the name itself must be the file, not a link to one; O_NONBLOCK: a FIFO
    // under that name does not hang the program before it is refused below.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("a symbolic link: ") + path
                              : QStringLiteral("cannot open ") + path;
        return {};
    }
    struct stat info {};
    // The check is made on the open descriptor, not on the name, so it holds for the very file
    // that is read later. No NativeFile owns the descriptor yet, hence the close by hand.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("not a plain file: ") + path;
        return {};
    }
    return NativeFile(fd, path);
}

// Follows a symbolic link, unlike openChosen() and openToFlush().
NativeFile NativeFile::openToRead(const QString& path) {
    return NativeFile(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC), path);
}

NativeFile NativeFile::openToFlush(const QString& path) {
    return NativeFile(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), path);
}

NativeFile NativeFile::createNew(const QString& path) {
    // O_EXCL makes the test for an existing name and the creation one step, so two callers cannot
    // both create the file.
    return NativeFile(::open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
                      path);
}

bool NativeFile::isOpen() const {
    return handle_ >= 0;
}

NativeFile NativeFile::duplicate() const {
    return NativeFile(handle_ >= 0 ? ::dup(handle_) : -1, path_);
}

std::optional<NativeFile::Stamp> NativeFile::stamp() const {
    struct stat info {};
    if (handle_ < 0 || ::fstat(handle_, &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
    // first so that the product is 64 bits wide.
    return Stamp{.size = qint64(info.st_size),
                 .modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 +
                             std::int64_t(info.st_mtim.tv_nsec)};
}

QString NativeFile::readablePath() const {
    // The name holds only in this process and while this object stays open, since it carries the
    // descriptor's number.
    const QString self = QStringLiteral("/proc/self/fd/%1").arg(handle_);
    return handle_ >= 0 && QFileInfo(self).exists() ? self : path_;
}

bool NativeFile::flush() {
    return handle_ >= 0 && ::fsync(handle_) == 0;
}

bool NativeFile::startFlush() {
    // A length of 0 means up to the end of the file. ENOSYS counts as success because this call is
    // only a head start and flush() does the full work.
    return handle_ >= 0 &&
           (::sync_file_range(handle_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 || errno == ENOSYS);
}

bool NativeFile::close() {
    if (handle_ < 0)
        return true;
    // The handle is marked closed before the call, even if that fails, so the destructor cannot
    // close a number the system has since given to another file.
    return ::close(std::exchange(handle_, kClosed)) == 0;
}

// The kernel copies where it can (sendfile: on the reference database a quarter faster than
// copy_file_range, which copies page by page here).
bool NativeFile::copyAll(NativeFile& in, NativeFile& out, const std::function<void()>& tick,
                         const std::atomic<bool>* stop) {
    constexpr size_t kChunk = size_t(64) << 20;
    bool kernel = true;
    QByteArray buffer;
    for (;;) {
        if (tick)
            tick();
        if (stop != nullptr && stop->load())
            return false;
        if (kernel) {
            // With a null offset the call reads from and advances the position of `in`, so the
            // read() below can go on where the kernel stopped. A short count just leads to another
            // round.
            const ssize_t n = ::sendfile(out.handle_, in.handle_, nullptr, kChunk);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between this pair of files; others, such as
            // a full disk, end the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            kernel = false; // nothing was copied by the failed call: go on by hand
            buffer.resize(4 << 20);
        }
        const ssize_t got = ::read(in.handle_, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.handle_, buffer.constData() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as a failure too, or the loop could run forever without
            // progress.
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

} // namespace platform

#endif
