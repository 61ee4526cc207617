#!/bin/bash
# Runs a Windows program of the Windows build under Wine: in the build's prefix, with the Windows
# Qt's DLLs and plugins found, and Qt's variables handed over (Wine passes a QT_* variable only
# as WINEQT_*). The emulator of the Windows build's tests (CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...], with YPL_WINE_PREFIX and YPL_QT_WINDOWS set;
# with YPL_WINE_OWN_DLLS=1 the program uses only the DLLs and plugins beside it, as a player's.
set -euo pipefail
: "${YPL_WINE_PREFIX:?the Wine prefix}" "${YPL_QT_WINDOWS:?the Windows Qt}"
windows_path() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$YPL_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${YPL_WINE_OWN_DLLS:-}" ]; then
    export WINEPATH WINEQT_PLUGIN_PATH
    WINEPATH=$(windows_path "$YPL_QT_WINDOWS/bin")
    WINEQT_PLUGIN_PATH=$(windows_path "$YPL_QT_WINDOWS/plugins")
fi
export WINEQT_FORCE_STDERR_LOGGING=1 # QtTest writes to the debug channel otherwise
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR=$(windows_path /usr/share/fonts/opentype/ipafont-gothic)
for name in $(compgen -e); do # QT_* of the caller, as Wine wants them
    [[ $name == QT_* ]] && export "WINE$name=${!name}"
done
# Never through a pipe: helper processes Wine starts (its browser, its services) would keep a pipe
# open, and the reader waits for them. The output goes to a file, shown once the program ends.
output=$(mktemp /tmp/yplconfig-wine-output-XXXXXX)
status=0
/usr/lib/wine/wine64 "$@" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
rm -f "$output"
exit "$status"
