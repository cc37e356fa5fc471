// SPDX-License-Identifier: GPL-3.0-or-later
#error "core libraries must not use Qt Widgets: move this code into the folder's ui/ part"
