#!/bin/bash
# Runs a Windows test with a game that an installer left under Program Files (x86) of the Wine
# prefix: its folders the Wine user may not write, its settings file another account's and
# marked read-only (YPL_OTHERS_GAME, the folder as Windows names it). Only root can give a file
# to another account: elsewhere the test runs without it. scripts/windows.sh runs the Wine server
# without root's power to write any file, as a player's.
# Usage: others_file_test.sh <test.exe> [arguments]
set -euo pipefail
exe=$1
shift
run=$(realpath "$(dirname "$0")/../scripts/wine-run.sh")
: "${YPL_WINE_PREFIX:?the Wine prefix}"
if [ "$(id -u)" = 0 ]; then
    installed=$YPL_WINE_PREFIX/drive_c/Program\ Files\ \(x86\)
    game=$(mktemp -d "$installed/yplconfig-others-XXXXXX")
    trap 'chmod u+w "$game" "$game/rec"; rm -rf "$game"' EXIT
    mkdir "$game/rec"
    printf 'YPL20XP:Setting\r\nWINDOW:Disable\r\n' >"$game/rec/ypl.cfg"
    chmod 0444 "$game/rec/ypl.cfg"
    chown 65534:65534 "$game/rec/ypl.cfg"
    chmod 0555 "$game/rec" "$game"
    YPL_OTHERS_GAME="C:\\Program Files (x86)\\$(basename "$game")"
    export YPL_OTHERS_GAME
fi
bash "$run" "$exe" "$@"
