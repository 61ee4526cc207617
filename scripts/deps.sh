#!/bin/bash
# Installs the Debian packages that building, testing and running need, when any is missing;
# with "windows", also those of the Windows build: MinGW-w64, Wine, and what builds Qt.
set -euo pipefail

packages=(
    build-essential cmake clang-format
    clang libclang-rt-14-dev
    qt6-base-dev libgl-dev
    libgtest-dev libbenchmark-dev
    nlohmann-json3-dev libyaml-cpp-dev
    fonts-ipafont-gothic fontconfig qt6-translations-l10n
    xvfb xauth xdotool x11-utils acl openbox fuse3 python3-fusepy btrfs-progs strace
    at-spi2-core dbus-daemon python3 python3-pyatspi
    weston qt6-wayland qt6-gtk-platformtheme
    dpkg-dev lintian desktop-file-utils appstream man-db
)

if [ "${1:-}" = windows ]; then
    packages+=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
        wine wine64 zip xz-utils ninja-build googletest x11-apps locales
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
