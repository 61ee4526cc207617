#!/bin/bash
# Installs what is missing, builds, and starts the tool in a demo game folder (./demo). When the
# tool ends, prints its exit status and what it means; the demo ends with 0 after the tool's own
# normal endings (OK, the close button, Cancel or Esc) and passes any other status on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"${JOBS:-$(nproc)}" --target yplconfig

# The demo folder keeps what was saved in it; delete it to start again.
if [ ! -d demo ]; then
    cp -r scripts/demo-game demo
fi
cd demo
echo "Starting yplconfig in $(pwd); rec/ypl.cfg is its settings file."
run=(../build/ui/yplconfig)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running on a virtual X display (stop with Ctrl+C)."
    run=(bash ../scripts/with-display.sh ../build/ui/yplconfig)
fi
status=0
"${run[@]}" || status=$?

case $status in
0) echo "yplconfig ended with 0: OK saved the settings, or the close button ended it unsaved." ;;
255) echo "yplconfig ended with 255 (-1): Cancel or Esc, nothing saved." ;;
1) echo "yplconfig ended with 1: it could not reach a display." ;;
2) echo "yplconfig ended with 2: a wrong command line." ;;
3) echo "yplconfig ended with 3: an unexpected error (it showed a message box)." ;;
*) echo "yplconfig ended with $status$([ "$status" -gt 128 ] && echo ", killed by signal $((status - 128))")." ;;
esac
case $status in
0 | 255) exit 0 ;;
*) exit "$status" ;;
esac
