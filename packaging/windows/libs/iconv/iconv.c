/* SPDX-License-Identifier: GPL-3.0-or-later */
/* iconv over MultiByteToWideChar / WideCharToMultiByte.  Each call converts whole
 * input strings (no shift states are kept between calls), which is how FreeXL
 * uses it. */
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "iconv.h"
#include "localcharset.h"

#define HYJF_CP_UTF16LE 1200u

/* Returns 0 for a name it does not support, which iconv_open turns into EINVAL. */
static unsigned code_page_of(const char* name) {
    char* end = NULL;
    unsigned long number;

    if (_stricmp(name, "UTF-8") == 0 || _stricmp(name, "UTF8") == 0)
        return CP_UTF8;
    if (_stricmp(name, "UTF-16LE") == 0)
        return HYJF_CP_UTF16LE;
    if (_stricmp(name, "ASCII") == 0 || _stricmp(name, "US-ASCII") == 0)
        return 20127;
    if (_stricmp(name, "MacRoman") == 0 || _stricmp(name, "MACINTOSH") == 0)
        return 10000;
    /* The digit test keeps out the blanks and signs that strtoul would accept, as in "CP-1".
       name[2] is read only after "CP" has matched, so it is at worst the terminating NUL. */
    if (_strnicmp(name, "CP", 2) != 0 || name[2] < '0' || name[2] > '9')
        return 0;
    number = strtoul(name + 2, &end, 10);
    /* The whole rest of the name must be the number: "CP1252" gives 1252, while "CP1252x" leaves
       end at the x and is refused. */
    if (*end != '\0' || number == 0 || number > 65535 || !IsValidCodePage((UINT)number))
        return 0;
    return (unsigned)number;
}

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    unsigned from;

    if (!tocode || !fromcode || code_page_of(tocode) != CP_UTF8 ||
        (from = code_page_of(fromcode)) == 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    /* The descriptor is the code page number itself, so nothing is allocated and iconv_close has
       nothing to free. */
    return (iconv_t)(uintptr_t)from;
}

int iconv_close(iconv_t cd) {
    (void)cd;
    return 0;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    unsigned from = (unsigned)(uintptr_t)cd;
    size_t in_size;
    wchar_t* wide = NULL;
    int wide_size;
    int written;

    if (cd == (iconv_t)-1 || from == 0) {
        errno = EBADF;
        return (size_t)-1;
    }
    if (!inbuf || !*inbuf || !inbytesleft || *inbytesleft == 0)
        return 0; /* no shift state to reset or flush */
    /* The size limit keeps the int casts below from overflowing. */
    if (!outbuf || !*outbuf || !outbytesleft || *inbytesleft > INT_MAX / 2) {
        errno = E2BIG;
        return (size_t)-1;
    }
    in_size = *inbytesleft;

    /* MultiByteToWideChar does not handle code page 1200, so the byte pairs are joined by hand. */
    if (from == HYJF_CP_UTF16LE) {
        size_t i;
        if (in_size % 2 != 0) {
            errno = EINVAL; /* a cut character */
            return (size_t)-1;
        }
        wide_size = (int)(in_size / 2);
        wide = malloc((size_t)wide_size * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        /* Low byte first: 2D 4E becomes 0x4E2D. The unsigned char casts stop bytes from 0x80 up
           from being sign-extended into the other half. */
        for (i = 0; i < (size_t)wide_size; ++i)
            wide[i] = (wchar_t)((unsigned char)(*inbuf)[2 * i] |
                                ((unsigned char)(*inbuf)[2 * i + 1] << 8));
    } else {
        /* The explicit length means no terminating NUL is expected or counted. */
        wide_size = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *inbuf, (int)in_size, NULL, 0);
        if (wide_size <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        wide = malloc((size_t)wide_size * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *inbuf, (int)in_size, wide, wide_size);
    }

    /* This call only measures. The caller's pointers and counts change only after the conversion,
       so after E2BIG the same input can be retried with a larger buffer. */
    written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wide_size, NULL, 0, NULL, NULL);
    if (written <= 0) {
        free(wide);
        errno = EILSEQ; /* e.g. an unpaired UTF-16 surrogate */
        return (size_t)-1;
    }
    if ((size_t)written > *outbytesleft) {
        free(wide);
        errno = E2BIG;
        return (size_t)-1;
    }
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wide_size, *outbuf, written, NULL,
                        NULL);
    free(wide);
    *inbuf += in_size;
    *inbytesleft = 0;
    *outbuf += written;
    *outbytesleft -= (size_t)written;
    return 0;
}

const char* locale_charset(void) {
    /* Shared by all calls and overwritten by each, so callers must not free it. The "CPnnn" form
       is one that code_page_of can parse. */
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
