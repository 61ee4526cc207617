#!/bin/bash
# Runs a command on a virtual X display of its own, once the display answers. Xvfb runs with
# -noreset: otherwise it resets whenever its last client leaves, and a program started at that
# moment is refused ("could not connect to display"). Usage: with-display.sh command [args...]
set -euo pipefail
if [ -z "${YPL_DISPLAY_READY:-}" ]; then
    exec xvfb-run -a -s "-noreset -screen 0 1024x768x24" env YPL_DISPLAY_READY=1 bash "$0" "$@"
fi
for _ in $(seq 200); do
    if xdotool getdisplaygeometry >/dev/null 2>&1; then
        exec "$@"
    fi
    sleep 0.05
done
echo "with-display: the X display $DISPLAY never answered" >&2
exit 1
