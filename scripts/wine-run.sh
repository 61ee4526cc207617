#!/bin/bash
# Runs a Windows program of the Windows build under Wine: in the build's prefix, with the Windows
# Qt's DLLs and plugins found, and Qt's variables handed over (Wine passes a QT_* variable only
# as WINEQT_*). The emulator of the Windows build's tests (CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...], with YPL_WINE_PREFIX and YPL_QT_WINDOWS set.
set -euo pipefail
: "${YPL_WINE_PREFIX:?the Wine prefix}" "${YPL_QT_WINDOWS:?the Windows Qt}"
windows_path() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$YPL_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH
WINEPATH=$(windows_path "$YPL_QT_WINDOWS/bin")
export WINEQT_PLUGIN_PATH
WINEQT_PLUGIN_PATH=$(windows_path "$YPL_QT_WINDOWS/plugins")
export WINEQT_FORCE_STDERR_LOGGING=1 # QtTest writes to the debug channel otherwise
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR=$(windows_path /usr/share/fonts/opentype/ipafont-gothic)
for name in $(compgen -e); do # QT_* of the caller, as Wine wants them
    [[ $name == QT_* ]] && export "WINE$name=${!name}"
done
exec /usr/lib/wine/wine64 "$@"
