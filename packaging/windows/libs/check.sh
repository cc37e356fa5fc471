#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds check.c against the Windows prefix and runs it under Wine in a folder named with
# Chinese characters; Debian's sqlcipher makes one database for it and opens the one it makes.
#   check.sh [prefix]    (default: the one prefix.sh prints)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:-$("$here/../prefix.sh" | tail -n 1)}
triplet=x86_64-w64-mingw32
work=$(mktemp -d /tmp/hyjf-wincheck.XXXXXX)
trap 'rm -rf "$work"' EXIT
folder=$work/会员积分测试
mkdir -p "$folder"

# shellcheck disable=SC2046
$triplet-gcc-posix -O2 -Wall -Wextra -Werror -o "$work/check.exe" "$here/check.c" \
    $(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs sqlcipher minizip xlsxwriter freexl zlib)

pragmas="PRAGMA key='hyjf#2.0@db'; PRAGMA cipher_page_size=4096;"
sqlcipher "$folder/来自Debian.db" >/dev/null <<SQL
$pragmas
CREATE TABLE member(name TEXT, points INTEGER);
INSERT INTO member VALUES ('张三', 75);
SQL
xls=${HYJF_WINDOWS_CACHE:-/var/cache/hyjf-windows}/src/freexl/tests/testdata/simple2003.xls
cp "$xls" "$folder/样表.xls"

export WINEPATH="$prefix/bin;/usr/lib/gcc/$triplet/12-posix;/usr/$triplet/lib" WINEDEBUG=-all
wineboot -u >/dev/null 2>&1 </dev/null || true
status=0
wine "$work/check.exe" "$(winepath -w "$work")" </dev/null || status=1

# The database made under Wine, opened by Debian's sqlcipher.
got=$(printf '%s\nSELECT name, points FROM member;\n' "$pragmas" | sqlcipher "$folder/会员.db" 2>&1 | tail -n 1)
if [[ $got == "张三|120" ]]; then
    echo "ok   Debian's sqlcipher reads the database made under Wine"
else
    echo "FAIL Debian's sqlcipher reads the database made under Wine: $got"
    status=1
fi
if python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None)' \
    "$folder/报表.xlsx"; then
    echo "ok   the .xlsx made under Wine is a sound zip"
else
    echo "FAIL the .xlsx made under Wine is a sound zip"
    status=1
fi
exit $status
