/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Included by FreeXL on Windows; nothing of it is used. */
#ifndef HYJF_LOCALCHARSET_H
#define HYJF_LOCALCHARSET_H
#endif
