#!/bin/bash
# Start-up to first paint and peak memory of the program next to a bare Qt dialog, interleaved,
# then the settings store next to its floors. Usage: bash bench/run.sh [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
pairs=${1:-40}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DYPL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"${JOBS:-$(nproc)}" >/dev/null
bin=$PWD/build-bench/bench

# A display and a session bus of their own, both ended with the run: without a bus each Qt start
# would launch a D-Bus daemon of its own that stays behind.
if [ -z "${YPL_DISPLAY_READY:-}" ]; then
    exec bash scripts/with-display.sh dbus-run-session -- bash "$0" "$@"
fi

game=$(mktemp -d /tmp/yplconfig-bench-XXXXXX)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/rec" "$game/runtime"
chmod 700 "$game/runtime"
cp scripts/demo-game/rec/ypl.cfg "$game/rec/"
export XDG_RUNTIME_DIR=$game/runtime
cd "$game"

run() { # prints: microseconds to first paint, peak KiB
    YPL_BENCH_T0=${EPOCHREALTIME/./} "$1"
}
run "$bin/startup_program" >/dev/null # warm the caches once for both
run "$bin/startup_baseline" >/dev/null
: >samples
for _ in $(seq "$pairs"); do
    read -r pt pm < <(run "$bin/startup_program")
    read -r bt bm < <(run "$bin/startup_baseline")
    echo "$pt $pm $bt $bm" >>samples
done

# Median, min and max of a column (or of a pair-by-pair ratio of two columns), scaled.
summary() {
    awk -v a="$1" -v b="${2:-0}" -v scale="${3:-1}" '{print (b ? $a / $b : $a / scale)}' samples |
        sort -g | awk '{v[NR] = $1} END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%8.3f  (%.3f .. %.3f)", m, v[1], v[NR]}'
}
echo "Start-up to first paint, $pairs interleaved pairs under Xvfb: median (min .. max)"
echo "  program  ms   $(summary 1 0 1000)"
echo "  baseline ms   $(summary 3 0 1000)"
echo "  ratio         $(summary 1 3)   target <= 1.15"
echo "Peak memory to first paint"
echo "  program  MiB  $(summary 2 0 1024)"
echo "  baseline MiB  $(summary 4 0 1024)"
echo "  ratio         $(summary 2 4)   target <= 1.15"

# From the desktop menu: started in the home, with the one game in ~/.wine found by the search
# (nothing remembered yet), next to a start in the game's folder, interleaved.
menu=$game/home
mkdir -p "$menu/.wine/drive_c/windows" "$menu/.wine/drive_c/Program Files/YuraponLu"
cp -r rec "$menu/.wine/drive_c/Program Files/YuraponLu/"
: >menu-samples
for _ in $(seq "$pairs"); do
    rm -rf "$game/config"
    read -r mt _ < <(cd "$menu" && HOME=$menu XDG_CONFIG_HOME=$game/config run "$bin/startup_program")
    read -r gt _ < <(run "$bin/startup_program")
    echo "$mt $gt" >>menu-samples
done
echo "Start-up from the menu, one game found, next to the game's folder ($pairs pairs)"
cp menu-samples samples
echo "  menu     ms   $(summary 1 0 1000)"
echo "  folder   ms   $(summary 2 0 1000)"
echo "  ratio         $(summary 1 2)   target <= 1.15"

echo "The search of five prefixes holding 20,000 folders, finding nothing (Google Benchmark):"
"$bin/search_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ {printf "  %-26s %8.2f ms%s\n", $1, $2, ($1 ~ /^Typical/ ? "   target < 50" : "   (worst case, for the record)")}'

"$bin/store_bench" "$pairs"
