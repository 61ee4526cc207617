#!/bin/bash
# Prints the prefix of a Windows build of Qt (qtbase 6.4.2, MinGW-w64, shared), made once and
# kept in a cache outside the clone: unpacked from a cached copy where one is at hand
# (../shared/qt6-mingw-6.4.2.tar.xz beside the clone), else built from Debian's own qt6-base
# source with Debian's MinGW-w64 (about 20 minutes on two cores). Progress goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${XDG_CACHE_HOME:-$HOME/.cache}/yplconfig
prefix=$cache/qt6-mingw
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$cache"
for archive in "$repo/../shared/qt6-mingw-6.4.2.tar.xz" "${YPL_QT_MINGW_ARCHIVE:-}"; do
    if [ -n "$archive" ] && [ -f "$archive" ]; then
        echo "windows-qt: unpacking $archive" >&2
        rm -rf "$prefix.partial" && mkdir -p "$prefix.partial"
        tar xJf "$archive" -C "$prefix.partial"
        mv "$prefix.partial/qt6-mingw" "$prefix" && rm -rf "$prefix.partial"
        echo "$prefix"
        exit 0
    fi
done

# From Debian's source package: its deb-src entry is the machine's own Debian entry, as source.
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] || continue
        sed 's/^Types: deb$/Types: deb-src/' "$sources" |
            "${as_root[@]}" tee "/etc/apt/sources.list.d/yplconfig-src-$(basename "$sources")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            "${as_root[@]}" tee /etc/apt/sources.list.d/yplconfig-src.list >/dev/null
    fi
    "${as_root[@]}" apt-get update >&2
fi
work=$cache/qt6-base-build
rm -rf "$work" && mkdir -p "$work"
echo "windows-qt: building qtbase for Windows in $work (this takes a while, once)" >&2
(cd "$work" && apt-get source qt6-base >&2)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_icu=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_tabletevent=OFF -DFEATURE_testlib=ON \
    -DFEATURE_widgets=ON -DFEATURE_gui=ON >&2
cmake --build "$work/build" -j"${JOBS:-$(nproc)}" >&2
# Into a folder of its own first, so that a run stopped halfway leaves no Qt that looks whole.
rm -rf "$prefix.partial"
cmake --install "$work/build" --strip >&2
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
for dll in "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" \
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll; do
    x86_64-w64-mingw32-strip -o "$prefix.partial/bin/$(basename "$dll")" "$dll"
done
# Which source it was, exactly: the zip's licences say where to get it (scripts/windows-zip.sh).
echo "qt6-base $(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)" \
    >"$prefix.partial/yplconfig-qt-source"
mv "$prefix.partial" "$prefix"
rm -rf "$work"
echo "$prefix"
