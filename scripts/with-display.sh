#!/bin/bash
# Runs a command on a virtual X display of its own, once the display answers. The X server picks
# a free display number itself (-displayfd), so that runs beside other work (or beside each
# other) never take a display that is in use. Xvfb runs with -noreset: otherwise it resets
# whenever its last client leaves, and a program started at that moment is refused ("could not
# connect to display"). Usage: with-display.sh command [args...]
set -euo pipefail
if [ -n "${YPL_DISPLAY_READY:-}" ]; then
    exec "$@"
fi
# Only this run's clients may connect: a cookie of its own, as xvfb-run gives (the server takes
# every cookie in its file, whatever the display; clients look theirs up by number).
work=$(mktemp -d)
cookie=$(mcookie)
: >"$work/auth"
xauth -q -f "$work/auth" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$work/auth" -noreset -nolisten tcp -screen 0 1024x768x24 \
    3>"$work/number" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    if [ "$(tail -c 1 "$work/number" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; then
        break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
number=$(tr -d '\n' <"$work/number")
[ -n "$number" ] || {
    echo "with-display: Xvfb did not start" >&2
    exit 1
}
xauth -q -f "$work/auth" add ":$number" . "$cookie"
export DISPLAY=:$number XAUTHORITY=$work/auth YPL_DISPLAY_READY=1
for _ in $(seq 200); do
    if xdotool getdisplaygeometry >/dev/null 2>&1; then
        status=0
        "$@" || status=$?
        exit "$status"
    fi
    sleep 0.05
done
echo "with-display: the X display $DISPLAY never answered" >&2
exit 1
