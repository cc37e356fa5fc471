/* SPDX-License-Identifier: GPL-3.0-or-later */
/* iconv for Windows over the system's code-page conversions: only to UTF-8, from
 * the Windows code pages "CPnnn", "ASCII", "MacRoman", "UTF-16LE" and "UTF-8". */
#ifndef HYJF_ICONV_H
#define HYJF_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
