/* SPDX-License-Identifier: GPL-3.0-or-later */
/* locale_charset, which FreeXL's configure looks for on Windows. */
#ifndef HYJF_LOCALCHARSET_H
#define HYJF_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

/* The ANSI code page, as "CPnnn". */
const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
