# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::jthread).
# HYJF_WINDOWS_PREFIX names the prefix that scripts/windows fills with Qt and the libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

if(NOT HYJF_WINDOWS_PREFIX AND DEFINED ENV{HYJF_WINDOWS_PREFIX})
    set(HYJF_WINDOWS_PREFIX $ENV{HYJF_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${HYJF_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine; the prefix's DLLs and the compiler's own are found through WINEPATH.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
