/* SPDX-License-Identifier: GPL-3.0-or-later */
/* UTF-8 file names for C libraries built for Windows.
 *
 * The C runtime's narrow functions (fopen, _open, getenv, stat) read and return
 * names in the ANSI code page, so a UTF-8 name with Chinese characters names the
 * wrong file.  The libraries are compiled with -Dfopen=hyjf_fopen_utf8 (and the
 * like) so every name they receive or hand back is UTF-8. */
#ifndef HYJF_UTF8IO_H
#define HYJF_UTF8IO_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

FILE* hyjf_fopen_utf8(const char* name, const char* mode);
int hyjf_open_utf8(const char* name, int flags, ...);
/* Copies the variable's value as UTF-8 into buf; NULL when unset or too long. */
char* hyjf_getenv_utf8(const char* variable, char* buf, size_t size);
/* 1 when name is an existing directory. */
int hyjf_is_dir_utf8(const char* name);

#ifdef __cplusplus
}
#endif

#endif
