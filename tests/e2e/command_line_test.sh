#!/bin/bash
# The real program's command line, and its start without a display: nothing here needs an X
# server. Usage: command_line_test.sh <path to yplconfig>
set -euo pipefail

program=$(realpath "$1")
export LC_ALL=C.UTF-8
scratch=$(mktemp -d /tmp/yplconfig-cli-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/game folder/rec"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the program without any display; sets status, out and err.
run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$scratch/out" 2>"$scratch/err" ||
        status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

expect() { # status, then a description
    [ "$status" = "$1" ] || fail "$2: status $status, not $1 (stdout: $out, stderr: $err)"
}

run "$program" --help
expect 0 "--help"
grep -q "^使い方: yplconfig \[--choose\] \[GAME_FOLDER\]" <<<"$out" || fail "--help printed: $out"
grep -q "yplconfig.conf に覚えます" <<<"$out" || fail "--help does not say what is remembered"
grep -q "探し終えて一つならそこで始め" <<<"$out" || fail "--help does not say that one game starts once the search ended"
grep -q -- "--version" <<<"$out" || fail "--help does not name --version"

run "$program" --version
expect 0 "--version"
[[ "$out" =~ ^yplconfig\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"

run "$program" --no-such-option
expect 2 "an unknown option"
grep -q -- "--no-such-option" <<<"$err" || fail "the unknown option is not named: $err"

# A value given to an option that takes none is told in Japanese, as other wrong command lines.
for given in --choose=x --help=1; do
    run "$program" "$given"
    expect 2 "$given"
    grep -q "オプション「${given%%=*}」には値を付けられません。" <<<"$err" || fail "$given: $err"
    grep -q "使い方は「yplconfig --help」で表示されます。" <<<"$err" || fail "$given: no usage line"
done

run "$program" "$scratch/not there"
expect 2 "a missing folder"
grep -q "$scratch/not there" <<<"$err" || fail "the missing folder is not named: $err"

run "$program" "$scratch/game folder" "$scratch"
expect 2 "two folders"

# No display at all: one clear line and status 1, not Qt's abort.
run "$program" "$scratch/game folder"
expect 1 "no display"
[ "$(wc -l <"$scratch/err")" = 1 ] || fail "more than one line without a display: $err"

# A display that cannot be reached: the same.
run env DISPLAY=:4242 "$program" "$scratch/game folder"
expect 1 "an unreachable display"
[ "$(wc -l <"$scratch/err")" = 1 ] || fail "more than one line for an unreachable display: $err"
grep -q "DISPLAY=:4242" <<<"$err" || fail "the display is not named: $err"

echo "PASS: command line"
