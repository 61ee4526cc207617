#!/bin/bash
# Puts together what a Windows player unzips into the game's folder: one folder "yplconfig" with
# the program, the Qt and MinGW runtime DLLs it needs, the platform and style plugins, Qt's own
# texts in Japanese, the IPA Gothic font (used where Windows has no Japanese UI font) with its
# licence, and a short Japanese README.txt. Usage: windows-zip.sh BUILD_DIR QT_PREFIX
set -euo pipefail
build=$(realpath "$1")
qt=$2
stage=$build/zip/yplconfig
rm -rf "$build/zip" "$build/yplconfig-windows-x64.zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/fonts"
x86_64-w64-mingw32-strip -o "$stage/yplconfig.exe" "$build/ui/yplconfig.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
    cp "$qt/bin/$dll.dll" "$stage/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"
cp /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf "$stage/fonts/"
cp /usr/share/doc/fonts-ipafont-gothic/copyright "$stage/fonts/IPAfont-LICENSE.txt"
cp "$(dirname "$0")/../LICENSE" "$stage/LICENSE.txt"
cp /usr/share/doc/libqt6core6/copyright "$stage/Qt-LICENSE.txt" # the Qt DLLs: LGPL v3
# Notepad reads UTF-8 with a byte-order mark on every Windows; lines end in CR LF.
printf '\xef\xbb\xbf' >"$stage/README.txt"
sed 's/$/\r/' "$(dirname "$0")/../package/README-windows.txt" >>"$stage/README.txt"
(cd "$build/zip" && zip -qr9X "$build/yplconfig-windows-x64.zip" yplconfig)
