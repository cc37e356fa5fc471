// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Windows API for the few places that call it, without the min/max macros and the
// rarely used parts of <windows.h>.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
