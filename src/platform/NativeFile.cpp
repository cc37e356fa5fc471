// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NativeFile.h"

#include <utility>

// What does not depend on the system; the rest is in NativeFilePosix.cpp and
// NativeFileWin.cpp.

namespace platform {

NativeFile::~NativeFile() {
    (void)close();
}

NativeFile::NativeFile(NativeFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = std::exchange(other.handle_, kClosed);
        path_ = std::move(other.path_);
    }
    return *this;
}

} // namespace platform
