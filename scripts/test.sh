#!/bin/bash
# Installs what is missing, builds, and runs every test: the formatting check, then the normal
# build (with Debian's hardening) with its tests and the Debian package, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer (with a 30-second fuzz run of the
# reader), then the search's tests under ThreadSanitizer, then the Windows build and its tests
# under Wine (scripts/windows.sh). Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=${JOBS:-$(nproc)} # JOBS limits the builds and tests on a shared machine

echo "== formatting (clang-format)"
find store ui tests bench -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror

echo "== build, package and test"
# Hardened as Debian builds its packages; the package_build test makes build/yplconfig_*.deb.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYPL_WERROR=ON -DYPL_DEBIAN_FLAGS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DYPL_WERROR=ON \
    -DYPL_SANITIZE=ON -DYPL_FUZZ=ON
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== the search's threads under ThreadSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYPL_WERROR=ON \
    -DYPL_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target store_test yplconfig-search game_folder_test
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
build-tsan/tests/store_test --gtest_brief=1 --gtest_filter='GameSearch*:MountTable*:*/ConfiguredPlaces*:*/HungMount*:*/MountTypes*:*/OneGameFolderRule*:*/PrefixLayouts*:*/SystemFolders*'
QT_QPA_PLATFORM=offscreen build-tsan/tests/game_folder_test -silent
unset TSAN_OPTIONS

echo "== the Windows build, cross-built and tested under Wine"
bash scripts/windows.sh

echo "== all tests passed"
