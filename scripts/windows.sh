#!/bin/bash
# The game's own platform: installs what is missing, gets the Windows Qt (built once into a cache
# outside the clone, or unpacked from a cached copy), cross-builds the program and its tests for
# Windows, runs the tests under Wine on a virtual X display, and leaves the player's zip:
# build-windows/yplconfig-windows-x64.zip. scripts/test.sh runs it too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh windows
jobs=${JOBS:-$(nproc)} # JOBS limits the builds and tests on a shared machine
qt=$(bash scripts/windows-qt.sh)

echo "== Windows: cross-build"
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DYPL_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" -DYPL_QT_WINDOWS="$qt" >/dev/null
cmake --build build-windows -j"$jobs"

echo "== Windows: the player's zip"
bash scripts/windows-zip.sh build-windows "$qt"

echo "== Windows: tests under Wine"
# What the Linux build makes of the text corpus, to compare with.
if [ ! -x build/tests/text_corpus ]; then
    cmake -S . -B build >/dev/null
    cmake --build build -j"$jobs" --target text_corpus
fi
export YPL_WINE_PREFIX=$PWD/build-windows/wine YPL_QT_WINDOWS=$qt
export YPL_LINUX_TEXT_CORPUS=$PWD/build/tests/text_corpus
bash scripts/wine-prefix.sh "$YPL_WINE_PREFIX"
# As a player: root's power to write any file is set aside, so that the Wine server, which opens
# the files, refuses what the Unix permissions refuse (a folder or file that is not the player's).
as_player=()
[ "$(id -u)" -ne 0 ] || as_player=(setpriv --bounding-set=-dac_override,-dac_read_search,-fowner)
# One Wine server for the whole run: a program then starts in well under a second. A server this
# prefix still has from before may have root's power: it goes first.
WINEPREFIX=$YPL_WINE_PREFIX /usr/lib/wine/wineserver -k 2>/dev/null && WINEPREFIX=$YPL_WINE_PREFIX /usr/lib/wine/wineserver -w || true
WINEPREFIX=$YPL_WINE_PREFIX "${as_player[@]}" /usr/lib/wine/wineserver -p 2>/dev/null || true
trap 'WINEPREFIX=$YPL_WINE_PREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
"${as_player[@]}" bash scripts/with-display.sh ctest --test-dir build-windows --output-on-failure -j"$jobs"
echo "== Windows: all tests passed; $(ls -sh build-windows/yplconfig-windows-x64.zip)"
