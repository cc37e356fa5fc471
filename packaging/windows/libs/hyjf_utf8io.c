/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The UTF-8 file-name functions declared in hyjf_utf8io.h. */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

#include "hyjf_utf8io.h"

/* The wide form of a UTF-8 string, malloc'ed; NULL (errno set) on bad UTF-8. */
static wchar_t* widen(const char* text) {
    int n;
    wchar_t* wide;

    if (!text) {
        errno = EINVAL;
        return NULL;
    }
    /* Length -1 makes the count include the terminating NUL, so even an empty string gives n = 1
       and 0 can only mean failure. MB_ERR_INVALID_CHARS makes malformed bytes fail here instead of
       turning into replacement characters. */
    n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    if (n <= 0) {
        errno = EINVAL;
        return NULL;
    }
    wide = malloc((size_t)n * sizeof(wchar_t));
    if (!wide) {
        errno = ENOMEM;
        return NULL;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, n);
    return wide;
}

FILE* hyjf_fopen_utf8(const char* name, const char* mode) {
    FILE* file = NULL;
    wchar_t* wide_name = widen(name);
    wchar_t* wide_mode = widen(mode);

    /* Either conversion may have failed; free accepts NULL, so both cases share the cleanup below. */
    if (wide_name && wide_mode)
        file = _wfopen(wide_name, wide_mode);
    free(wide_name);
    free(wide_mode);
    return file;
}

int hyjf_open_utf8(const char* name, int flags, ...) {
    int mode = 0;
    int fd = -1;
    wchar_t* wide_name;

    /* Callers pass a third argument only with _O_CREAT; reading it without one would be undefined. */
    if (flags & _O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    wide_name = widen(name);
    if (wide_name)
        fd = _wopen(wide_name, flags, mode);
    free(wide_name);
    return fd;
}

char* hyjf_getenv_utf8(const char* variable, char* buf, size_t size) {
    wchar_t* wide_variable = widen(variable);
    const wchar_t* value = wide_variable ? _wgetenv(wide_variable) : NULL;
    int n = 0;

    /* value points into the runtime's environment, not into wide_variable, so it outlives this
       free. */
    free(wide_variable);
    if (!value || !buf || size == 0 || size > INT_MAX)
        return NULL;
    n = WideCharToMultiByte(CP_UTF8, 0, value, -1, buf, (int)size, NULL, NULL);
    /* A buffer that is too small also ends here, perhaps partly filled, so it is emptied first. */
    if (n <= 0) {
        buf[0] = '\0';
        return NULL;
    }
    return buf;
}

int hyjf_is_dir_utf8(const char* name) {
    wchar_t* wide_name = widen(name);
    DWORD attributes = wide_name ? GetFileAttributesW(wide_name) : INVALID_FILE_ATTRIBUTES;

    free(wide_name);
    /* INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
       out first. */
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
