#!/bin/bash
# The Windows program's costs: the size of the player's zip, and start-up to first paint of
# yplconfig.exe under Wine next to a bare Qt dialog with 25 Japanese children built with the same
# toolchain, interleaved pair by pair. Needs scripts/windows.sh to have run (the Windows Qt, the
# zip). Usage: bash bench/windows.sh [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-20}
qt=$(bash scripts/windows-qt.sh)
[ -f build-windows/yplconfig-windows-x64.zip ] || bash scripts/windows.sh

cmake -S . -B build-windows-bench -DCMAKE_BUILD_TYPE=Release -DYPL_BENCH=ON -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build build-windows-bench -j"${JOBS:-$(nproc)}" --target startup_program startup_baseline >/dev/null

if [ -z "${YPL_DISPLAY_READY:-}" ]; then
    exec bash scripts/with-display.sh bash "$0" "$@"
fi

export YPL_WINE_PREFIX=$PWD/build-windows/wine YPL_QT_WINDOWS=$qt
bash scripts/wine-prefix.sh "$YPL_WINE_PREFIX"
WINEPREFIX=$YPL_WINE_PREFIX /usr/lib/wine/wineserver -p 2>/dev/null || true # or one runs already
trap 'WINEPREFIX=$YPL_WINE_PREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$game"' EXIT
game=$(mktemp -d /tmp/yplconfig-bench-XXXXXX)
mkdir -p "$game/rec"
cp scripts/demo-game/rec/ypl.cfg "$game/rec/"
# Both programs beside the zip's DLLs and plugins, as a player has them.
unzip -q build-windows/yplconfig-windows-x64.zip -d "$game/unpacked"
bin=$game/unpacked/yplconfig
cp build-windows-bench/bench/startup_program.exe build-windows-bench/bench/startup_baseline.exe "$bin/"

wine_run=$PWD/scripts/wine-run.sh
run() { # prints: microseconds to first paint, peak KiB
    (cd "$game" && YPL_BENCH_T0=${EPOCHREALTIME/./} YPL_WINE_OWN_DLLS=1 \
        bash "$wine_run" "$bin/$1.exe" | tail -n 1)
}
run startup_program >/dev/null # warm the caches once for both
run startup_baseline >/dev/null
: >"$game/samples"
for _ in $(seq "$pairs"); do
    read -r pt pm < <(run startup_program)
    read -r bt bm < <(run startup_baseline)
    echo "$pt $pm $bt $bm" >>"$game/samples"
done
summary() {
    awk -v a="$1" -v b="${2:-0}" -v scale="${3:-1}" '{print (b ? $a / $b : $a / scale)}' "$game/samples" |
        sort -g | awk '{v[NR] = $1} END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%8.3f  (%.3f .. %.3f)", m, v[1], v[NR]}'
}
size=$(stat -c %s build-windows/yplconfig-windows-x64.zip)
echo "The player's zip: $((size / 1024)) KiB   target <= 25 MiB"
echo "Start-up of yplconfig.exe under Wine to first paint, $pairs interleaved pairs: median (min .. max)"
echo "  program  ms   $(summary 1 0 1000)"
echo "  baseline ms   $(summary 3 0 1000)"
echo "  ratio         $(summary 1 3)   target <= 1.15"
