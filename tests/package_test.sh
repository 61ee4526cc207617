#!/bin/bash
# Builds the .deb into a build directory and checks its files and control fields.
set -euo pipefail
build=$(realpath "$1")

(cd "$build" && rm -f yplconfig_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/yplconfig_*.deb)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in ./usr/bin/yplconfig ./usr/share/doc/yplconfig/README.md; do
    grep -qx "$wanted" <<<"$files" || fail "$wanted is not in the package"
done
! grep -q -e '^./usr/lib' -e 'test' <<<"$files" || fail "tests or libraries in the package: $files"

[ "$(dpkg-deb -f "$deb" Package)" = yplconfig ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Version)" ] || fail "no version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt6core6 libqt6gui6 libqt6widgets6 fonts-ipafont-gothic; do
    grep -qw "$wanted" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
echo "PASS: $(basename "$deb"): $depends"
