#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes sure a complete Windows (x86_64, MinGW-w64 posix threads) prefix with Qt and the
# libraries hyjf links exists, building it from Debian's source packages when it does not,
# and prints its path as the last line of stdout.  Progress goes to stderr, build logs to
# $HYJF_WINDOWS_CACHE/logs/<key>/.
#
#   HYJF_WINDOWS_CACHE  cache root (default /var/cache/hyjf-windows)
#   HYJF_WINDOWS_JOBS   parallel jobs (default: nproc)
#   HYJF_WINDOWS_STEPS  only these steps (when working on one library; default: all)
#
#   prefix.sh --path    prints the prefix's path only, building and installing nothing (a
#                       machine without the compiler has no prefix: prefix-none)
#
# The prefix is $CACHE/prefix-<key>, the key hashing this script, the files under libs/, the
# toolchain file, the compiler's version and the pinned source versions.  It counts only once
# its .complete file exists; an unfinished prefix is resumed step by step (each finished step
# leaves .steps/<name>).  Qt builds in the fixed folder $CACHE/build/qt with the same
# configuration every time, so that an unchanged Qt is not built again.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
libs=$here/libs
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
cache=${HYJF_WINDOWS_CACHE:-/var/cache/hyjf-windows}
njobs=${HYJF_WINDOWS_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
mingw_root=/usr/$triplet

# Debian 12 source packages, "name version".
pinned=(
    "qt6-base 6.4.2+dfsg-10"
    "qt6-charts 6.4.2-3"
    "sqlcipher 3.4.1-2"
    "libtomcrypt 1.18.2-6"
    "libsodium 1.0.18-1+deb12u1"
    "zlib 1:1.2.13.dfsg-1"
    "libxlsxwriter 1.1.4-2"
    "freexl 1.0.6-2"
)

# Build tools (the host Qt provides moc, rcc and uic for the cross build).
tool_packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine nsis
    dpkg-dev autoconf automake libtool make patch ninja-build cmake pkgconf tcl
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
)

say() { echo "prefix.sh: $*" >&2; }
die() {
    say "error: $*"
    exit 1
}

install_tools() {
    local missing=() p
    for p in "${tool_packages[@]}"; do
        if [[ $(dpkg-query -W -f '${db:Status-Status}' "$p" 2>/dev/null) != installed ]]; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        say "installing ${missing[*]}"
        apt-get update >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
    fi
}

only_path=0
[[ ${1:-} == --path ]] && only_path=1
if ((only_path)) && ! command -v "$cxx" >/dev/null; then
    echo "$cache/prefix-none"
    exit 0
fi
((only_path)) || install_tools

key=$(
    {
        cat "${BASH_SOURCE[0]}"
        (cd "$libs" && find . -type f -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' f; do
            printf '%s\n' "$f"
            cat "$f"
        done)
        cat "$toolchain"
        "$cxx" --version
        printf '%s\n' "${pinned[@]}"
    } | sha256sum | cut -c1-12
)
prefix=$cache/prefix-$key
if ((only_path)); then
    echo "$prefix"
    exit 0
fi

if [[ -f $prefix/.complete ]]; then
    say "prefix complete"
    echo "$prefix"
    exit 0
fi

# One build at a time (another caller waits here, then finds the prefix complete).
mkdir -p "$cache"
exec 9>"$cache/prefix.lock"
if ! flock -n 9; then
    say "waiting for another prefix.sh"
    flock 9
fi
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

logs=$cache/logs/$key
src=$cache/src
build=$cache/build
apt_dir=$cache/apt
mkdir -p "$prefix/.steps" "$logs" "$src" "$build"

# A private apt state that knows Debian's source packages; the system's own lists stay as
# they are.
apt_config() {
    [[ -f $apt_dir/apt.conf ]] && return 0
    say "setting up the source package lists in $apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
    local f n=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/src$n.sources"
        n=$((n + 1))
    done
    if [[ -f /etc/apt/sources.list ]]; then
        sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/src.list"
    fi
    cat >"$apt_dir/apt.conf.new" <<EOF
Dir::State "$apt_dir";
Dir::State::lists "$apt_dir/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Cache "$apt_dir";
EOF
    APT_CONFIG=$apt_dir/apt.conf.new apt-get update >&2
    mv "$apt_dir/apt.conf.new" "$apt_dir/apt.conf"
}

# $src/<name> holds the unpacked source (Debian's patches applied) of the pinned version.
fetch_sources() {
    local entry name version dsc
    for entry in "${pinned[@]}"; do
        name=${entry% *}
        version=${entry#* }
        if [[ -f $src/$name/debian/changelog ]] &&
            [[ $(dpkg-parsechangelog -l "$src/$name/debian/changelog" -S Version) == "$version" ]]; then
            continue
        fi
        dsc=${name}_${version#*:}.dsc
        if [[ ! -f $src/$dsc ]]; then
            apt_config
            say "downloading $name $version"
            (cd "$src" && APT_CONFIG=$apt_dir/apt.conf apt-get source --download-only "$name=$version" >&2)
        fi
        say "unpacking $name $version"
        rm -rf "${src:?}/$name"
        (cd "$src" && dpkg-source -x "$dsc" "$name" >&2)
    done
}

# Runs step $1 (the function build_$1) unless it finished before; output goes to its log.
step() {
    local name=$1 log=$logs/$1.log started
    if [[ -f $prefix/.steps/$name ]]; then
        say "$name: done before ($(cat "$prefix/.steps/$name") s)"
        return 0
    fi
    say "$name: building (log $log)"
    started=$SECONDS
    # In the background so that errexit holds inside the step (an if would switch it off).
    ("build_$name") >"$log" 2>&1 &
    if ! wait $!; then
        tail -n 30 "$log" >&2
        die "$name failed; the whole log is $log"
    fi
    echo $((SECONDS - started)) >"$prefix/.steps/$name"
    say "$name: built in $((SECONDS - started)) s"
}

# A fresh copy of source $1 in $build/$1, the working folder of its step.
fresh_copy() {
    rm -rf "${build:?}/$1"
    cp -a "$src/$1" "$build/$1"
    cd "$build/$1"
}

pc_file() { # name version libs description [requires.private] [cflags]
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $4
Version: $2
Requires.private: ${5:-}
Libs: -L\${libdir} $3
Cflags: -I\${includedir}${6:-}
EOF
}

# Libraries that open files by name get UTF-8 names through these (see libs/hyjf_utf8io.h).
shim=$prefix/shim
utf8_defines="-Dfopen=hyjf_fopen_utf8 -Dfopen64=hyjf_fopen_utf8"
# Symbols of the static helpers stay inside each DLL.
dll_ldflags="-Wl,--exclude-libs,ALL"

build_shim() {
    rm -rf "$build/shim" && mkdir -p "$build/shim" "$shim/lib" "$shim/include" && cd "$build/shim"
    "$cc" -O2 -Wall -Wextra -Werror -c "$libs/hyjf_utf8io.c" -o hyjf_utf8io.o
    "$cc" -O2 -Wall -Wextra -Werror -c "$libs/iconv/iconv.c" -o iconv.o
    "$triplet-ar" rcs "$shim/lib/libhyjf_utf8io.a" hyjf_utf8io.o
    "$triplet-ar" rcs "$shim/lib/libiconv.a" iconv.o
    cp "$libs/hyjf_utf8io.h" "$libs/iconv/iconv.h" "$libs/iconv/localcharset.h" "$shim/include/"
}

# zlib is Debian's own MinGW build; the prefix gets a copy so that it stands alone.
build_zlib() {
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
    cp "$mingw_root/lib/zlib1.dll" "$prefix/bin/"
    cp "$mingw_root/lib/libz.dll.a" "$prefix/lib/"
    cp "$mingw_root/include/zlib.h" "$mingw_root/include/zconf.h" "$prefix/include/"
    pc_file zlib 1.2.13 -lz "zlib compression library"
}

# libtomcrypt, only what SQLCipher's libtomcrypt provider uses, as a static library linked
# into the SQLCipher DLL.  The same LTC_* defines must reach SQLCipher's compile (the
# structures depend on them).
ltc_defines="-DLTC_NOTHING -DLTC_RIJNDAEL -DLTC_CBC_MODE -DLTC_SHA1 -DLTC_SHA256 -DLTC_HASH_HELPERS
 -DLTC_HMAC -DLTC_FORTUNA -DLTC_PKCS_5 -DLTC_NO_FILE"

# The SQL-visible options of Debian's libsqlcipher0 (debian/rules and configure's
# --enable-threadsafe --enable-load-extension --enable-tempstore).
sql_defines="-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
 -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_HAS_CODEC
 -DSQLITE_TEMP_STORE=2 -DSQLITE_THREADSAFE=1 -DHAVE_USLEEP=1 -DHAVE_ISNAN=1"

build_libtomcrypt() {
    fresh_copy libtomcrypt
    local files=(
        src/ciphers/aes/aes.c
        src/hashes/sha1.c src/hashes/sha2/sha256.c
        src/hashes/helper/hash_memory.c
        src/mac/hmac/hmac_init.c src/mac/hmac/hmac_process.c src/mac/hmac/hmac_done.c
        src/mac/hmac/hmac_memory.c
        src/modes/cbc/cbc_start.c src/modes/cbc/cbc_encrypt.c src/modes/cbc/cbc_decrypt.c
        src/modes/cbc/cbc_done.c
        src/prngs/fortuna.c
        src/misc/pkcs5/pkcs_5_2.c
        src/misc/zeromem.c src/misc/burn_stack.c src/misc/error_to_string.c
        src/misc/compare_testvector.c src/misc/mem_neq.c
        src/misc/crypt/*.c
    )
    mkdir -p obj
    # shellcheck disable=SC2016
    printf '%s\n' "${files[@]}" | xargs -P "$njobs" -I{} sh -c \
        'exec "$0" -O2 -fno-strict-aliasing -DLTC_SOURCE '"${ltc_defines//$'\n'/ }"' -Isrc/headers -c "$1" \
            -o "obj/$(echo "$1" | tr / _).o"' "$cc" {}
    mkdir -p "$shim/lib" "$shim/tomcrypt"
    "$triplet-ar" rcs "$shim/lib/libtomcrypt.a" obj/*.o
    cp src/headers/*.h "$shim/tomcrypt/"
}

build_sqlcipher() {
    fresh_copy sqlcipher
    # The amalgamation is generated on the build machine; the parser and the keyword table
    # depend on the SQLITE_ENABLE_* and SQLITE_OMIT_* options, so configure gets those.
    local d features=
    for d in $sql_defines; do
        case $d in -DSQLITE_ENABLE_* | -DSQLITE_OMIT_*) features+=" $d" ;; esac
    done
    ./configure --disable-tcl --enable-threadsafe --enable-load-extension --enable-tempstore \
        CFLAGS="-O2$features"
    make sqlite3.c
    # shellcheck disable=SC2086
    "$cc" -O2 -fno-strict-aliasing $sql_defines $ltc_defines -DSQLCIPHER_CRYPTO_LIBTOMCRYPT \
        '-DSQLITE_API=__declspec(dllexport)' -I"$shim/tomcrypt" -c sqlite3.c -o sqlite3.o
    "$cc" -shared -o libsqlcipher-0.dll sqlite3.o $dll_ldflags -Wl,--out-implib,libsqlcipher.dll.a \
        "$shim/lib/libtomcrypt.a"
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include/sqlcipher"
    cp libsqlcipher-0.dll "$prefix/bin/"
    cp libsqlcipher.dll.a "$prefix/lib/"
    cp sqlite3.h sqlite3ext.h "$prefix/include/sqlcipher/"
    pc_file sqlcipher 3.4.1 -lsqlcipher "SQLCipher 3.4.1 (libtomcrypt)" "" /sqlcipher
}

build_libsodium() {
    fresh_copy libsodium
    autoreconf -fi
    ./configure --host=$triplet --prefix="$prefix" --disable-static --enable-shared \
        CC="$cc" CFLAGS="-O2"
    make -j"$njobs"
    make install
}

# minizip from zlib's contrib/minizip, as Debian's libminizip (ioapi, mztools, unzip, zip)
# plus iowin32.
build_minizip() {
    fresh_copy zlib
    cd contrib/minizip
    local f objects=()
    for f in ioapi.c mztools.c unzip.c zip.c iowin32.c; do
        # shellcheck disable=SC2086
        "$cc" -O2 -Wall $utf8_defines -I"$prefix/include" -c "$f" -o "${f%.c}.o"
        objects+=("${f%.c}.o")
    done
    # shellcheck disable=SC2086
    "$cc" -shared -o libminizip-1.dll "${objects[@]}" $dll_ldflags -Wl,--out-implib,libminizip.dll.a \
        -L"$prefix/lib" -lz "$shim/lib/libhyjf_utf8io.a"
    mkdir -p "$prefix/include/minizip"
    cp libminizip-1.dll "$prefix/bin/"
    cp libminizip.dll.a "$prefix/lib/"
    cp crypt.h ioapi.h mztools.h unzip.h zip.h iowin32.h "$prefix/include/minizip/"
    pc_file minizip 1.2.13 -lminizip "Minizip zip file manipulation library" zlib /minizip
}

# libxlsxwriter over our minizip (as Debian: USE_SYSTEM_MINIZIP=ON).  Its temporary files
# come from tmpfileplus, patched to take UTF-8 folder names (also from TMP and TEMP).
build_libxlsxwriter() {
    fresh_copy libxlsxwriter
    patch -p1 <"$libs/libxlsxwriter-tmpfileplus-utf8.patch"
    cmake -S . -B out -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHYJF_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
        -DUSE_SYSTEM_MINIZIP=ON -DMINIZIP_INCLUDE_DIR="$prefix/include" \
        -DMINIZIP_LIBRARY="$prefix/lib/libminizip.dll.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DZLIB_LIBRARY="$prefix/lib/libz.dll.a" \
        -DCMAKE_C_FLAGS="$utf8_defines -I$shim/include" \
        -DCMAKE_SHARED_LINKER_FLAGS="$dll_ldflags" \
        -DCMAKE_C_STANDARD_LIBRARIES="$shim/lib/libhyjf_utf8io.a -lkernel32 -ladvapi32"
    ninja -C out -j"$njobs"
    cmake --install out
    pc_file xlsxwriter 1.1.4 -lxlsxwriter "A C library for creating Excel XLSX files" "minizip zlib"
}

# FreeXL, with the iconv of libs/iconv; its own tests run under Wine.
build_freexl() {
    fresh_copy freexl
    ./configure --host=$triplet --prefix="$prefix" --disable-static --enable-shared \
        CC="$cc" CFLAGS="-O2" CPPFLAGS="-I$shim/include" LDFLAGS="-L$shim/lib" \
        LIBS="-lhyjf_utf8io" lt_cv_deplibs_check_method=pass_all
    make -j"$njobs" CFLAGS="-O2 $utf8_defines"
    make install
    pc_file freexl 1.0.6 -lfreexl "A library to extract data from .xls spreadsheets"
    make -C tests -j"$njobs" check TESTS=
    cd tests
    local t failed=0 passed=0
    # shellcheck disable=SC2016
    for t in $(printf 'print:\n\t@echo $(check_PROGRAMS)\n' | make -s -f Makefile -f - print); do
        [[ -f .libs/$t ]] && t=.libs/$t
        if WINEPATH="$prefix/bin;/usr/lib/gcc/$triplet/12-posix;$mingw_root/lib" WINEDEBUG=-all \
            wine "$t" </dev/null; then
            passed=$((passed + 1))
        else
            echo "FAILED: $t"
            failed=$((failed + 1))
        fi
    done
    echo "freexl tests under wine: $passed passed, $failed failed"
    ((failed == 0 && passed > 0))
}

build_qt() {
    local qt=$build/qt
    cmake -S "$src/qt6-base" -B "$qt" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_openssl=OFF -DFEATURE_concurrent=ON \
        -DFEATURE_testlib=ON -DFEATURE_opengles2=OFF -DFEATURE_dynamicgl=OFF
    ninja -C "$qt" -j"$njobs"
    cmake --install "$qt" --prefix "$prefix"
    # Qt's own texts in Chinese: Debian's translation files fit every system of this version.
    install -D -m 644 /usr/share/qt6/translations/qtbase_zh_CN.qm \
        "$prefix/translations/qtbase_zh_CN.qm"
}

# Qt Charts for the dashboard, built against the Qt above with the toolchain it installed
# (no OpenGL, as there).
build_charts() {
    local charts=$build/charts
    cmake -S "$src/qt6-charts" -B "$charts" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    ninja -C "$charts" -j"$njobs"
    cmake --install "$charts" --prefix "$prefix"
}

fetch_sources
wineboot -u >/dev/null 2>&1 </dev/null || true
all_steps="shim zlib libtomcrypt sqlcipher libsodium minizip libxlsxwriter freexl qt charts"
for s in ${HYJF_WINDOWS_STEPS:-$all_steps}; do
    step "$s"
done
for s in $all_steps; do
    if [[ ! -f $prefix/.steps/$s ]]; then
        say "not complete yet: $prefix"
        exit 1
    fi
done
[[ -f $prefix/bin/libsqlcipher-0.dll && -f $prefix/bin/Qt6Core.dll && -f $prefix/bin/Qt6Charts.dll ]] ||
    die "the prefix lacks DLLs"
date -u +%FT%TZ >"$prefix/.complete"
say "prefix complete"
echo "$prefix"
