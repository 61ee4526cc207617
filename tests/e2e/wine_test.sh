#!/bin/bash
# The Windows program as a player gets it (the zip's yplconfig folder, unpacked into the game's
# folder and started by a double-click, so in its own folder), under Wine on its own X display,
# driven with xdotool. Usage: wine_test.sh <case> <the zip's yplconfig folder> [hold_file.exe];
# scripts/windows.sh sets the Wine prefix (YPL_WINE_PREFIX) and the Windows Qt (YPL_QT_WINDOWS),
# and runs the Wine server without root's power to write any file, as a player's.
set -euo pipefail

case_name=$1
package=$(realpath "$2")
helper=${3:+$(realpath "$3")}
fixtures=$(realpath "$(dirname "$0")/../fixtures")
run=$(realpath "$(dirname "$0")/../../scripts/wine-run.sh")

if [ -z "${YPL_DISPLAY_READY:-}" ]; then
    exec bash "$(dirname "$0")/../../scripts/with-display.sh" bash "$0" "$@"
fi

# A game that an installer put under Program Files (x86), where Windows redirects its writes.
case "$case_name" in
virtual-store*) installed_in="$YPL_WINE_PREFIX/drive_c/Program Files (x86)" ;;
*) installed_in=/tmp ;;
esac
game=$(mktemp -d "$installed_in/yplconfig-wine-XXXXXX")
pid=
# Ends the program itself, not only wine-run.sh that started it (whose child it is), and waits
# until it is gone: a case that fails leaves no window on the shared display for the next case
# to drive.
stop_program() {
    [ -n "$pid" ] || return 0
    local program
    program=$(ps -o pid= --ppid "$pid" || true)
    # shellcheck disable=SC2086 # the program's id, or none
    kill $program "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        # shellcheck disable=SC2086
        kill -0 $program 2>/dev/null || break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $program 2>/dev/null || true
    pid=
}
trap 'stop_program; rm -rf "$game"' EXIT
mkdir -p "$game/manual" "$game/bin"
cp -r "$package" "$game/yplconfig"
# shellcheck source=x11.sh
source "$(dirname "$0")/x11.sh"

start_program() { # as a double-click does: in the program's own folder
    (cd "$game/yplconfig" && YPL_WINE_OWN_DLLS=1 exec bash "$run" yplconfig.exe) &
    pid=$!
}

# What the program writes when run from a console under a locale (en_US: an English Windows, whose
# ANSI code page has no Japanese; ja_JP: a Japanese one, code page 932), made in the scratch
# folder from Debian's locale sources: to the console where Wine gives it one (a terminal), or
# sent to a file or a pipe, which get UTF-8 with a byte-order mark. The text, as UTF-8 without
# the mark, goes to $game/said; the program's status is returned.
said() { # locale, console|file|pipe, arguments...
    local locale=$1 how=$2 status=0
    shift 2
    [ -d "$game/locale/$locale.UTF-8" ] || { mkdir -p "$game/locale" && localedef -i "$locale" -f UTF-8 "$game/locale/$locale.UTF-8"; }
    local -a run=(env LOCPATH="$game/locale" LC_ALL="$locale.UTF-8" WINEPREFIX="$YPL_WINE_PREFIX"
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 yplconfig.exe "$@")
    cd "$game/yplconfig"
    case "$how" in
    file) timeout 60 "${run[@]}" >"$game/raw" 2>&1 </dev/null || status=$? ;;
    pipe)
        { timeout 60 "${run[@]}" 2>&1 </dev/null || echo $? >"$game/status"; } | cat >"$game/raw"
        status=$(cat "$game/status" 2>/dev/null || echo 0)
        rm -f "$game/status"
        ;;
    console)
        # script gives it a terminal; the program's status comes back as script's.
        timeout 60 script -qfec "$(printf '%q ' "${run[@]}")" /dev/null >"$game/raw" 2>&1 </dev/null || status=$?
        ;;
    esac
    cd - >/dev/null
    if [ "$how" = console ]; then
        # Written as text to the console, which has no byte-order mark.
        ! grep -q $'\xef\xbb\xbf' "$game/raw" || fail "$* ($locale, console) was not given a console"
        sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\r//g' "$game/raw" >"$game/said"
    else
        [ "$(head -c 3 "$game/raw" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
            fail "$* ($locale, $how) does not begin with a byte-order mark: $(head -c 40 "$game/raw" | od -c | head -3)"
        iconv -f UTF-8 -t UTF-8 "$game/raw" >/dev/null || fail "$* ($locale, $how) is no UTF-8"
        tail -c +4 "$game/raw" | tr -d '\r' >"$game/said"
    fi
    return "$status"
}

not_size() { ! has_size "$@"; }
main_window() { window_where "動作設定ツール" has_size 313 354; }
# A message box over the main window: neither the window nor the notice that a save waits.
message_box() { window_where "動作設定ツール" is_message_box; }
is_message_box() { ! has_size 313 354 "$1" && ! has_size 320 84 "$1"; }
no_message_box() {
    local id
    for id in $(xdotool search --onlyvisible --name "動作設定ツール" 2>/dev/null); do
        ! is_message_box "$id" || return 1
    done
}

windows_path() { echo "Z:${1//\//\\}"; }

# Another program holds a file of the game's folder: the game ("none": shares it with no one) or
# a scanner ("read"), for the milliseconds given; held once this returns. Sets holder.
holder=
hold() { # path in the game's folder, none|read, milliseconds
    rm -f "$game/held"
    WINEPREFIX=$YPL_WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        /usr/lib/wine/wine64 "$helper" "$(windows_path "$game/$1")" "$2" "$3" \
        "$(windows_path "$game/held")" >/dev/null 2>&1 </dev/null &
    holder=$!
    for _ in $(seq 100); do [ -e "$game/held" ] && return; sleep 0.1; done
    fail "$1 is not held"
}
let_go() { kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; }

# The player's %LOCALAPPDATA% in the prefix, and the VirtualStore copy of the game's rec.
local_app_data() {
    local folder="$YPL_WINE_PREFIX/drive_c/users/$(id -un)/AppData/Local"
    [ -d "$folder" ] || fail "no $folder"
    echo "$folder"
}
virtual_rec() { echo "$(local_app_data)/VirtualStore/Program Files (x86)/$(basename "$game")/rec"; }

# Waits for a shown window as window_where does, but leaves the keyboard where the system put it.
shown_window() { # caption, check...
    local id
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            if "${@:2}" "$id"; then
                echo "$id"
                return
            fi
        done
        sleep 0.1
    done
    fail "no window \"$1\" for which ${*:2} holds"
}

# The notice is drawn, its face with its text, not a black window (as Qt's small dialogs can be
# under Wine): looked at until its first paint has had a moment.
drawn() { # window
    local pixels
    pixels=$(dirname "$0")/window_pixels.py
    for _ in $(seq 30); do
        python3 "$pixels" "$1" >/dev/null && return 0
        sleep 0.1
    done
    python3 "$pixels" "$1" >&2
    return 1
}

save_with_ok() {
    xdotool key alt+o
    notice=$(window_where "標準設定" any)
    drawn "$notice" || fail "the notice is not drawn"
    xdotool key Return
    finish
    [ "$status" = 0 ] || fail "exit status $status after OK"
}

case "$case_name" in
ok)
    # The title, and OK writes the exact bytes; the notice's Enter ends with 0.
    mkdir -p "$game/rec"
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    xprop -id "$main" WM_NAME | grep -q "ゆらぽんLu　動作設定ツール" || fail "title: $(xprop -id "$main" WM_NAME)"
    save_with_ok
    expect_file "$(both_keyboards_saved)" "$game/rec/ypl.cfg"
    ;;
esc)
    mkdir -p "$game/rec"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    expect_file "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    ;;
help)
    # Help hands the page to Windows' handler, which Wine passes on to xdg-open.
    mkdir -p "$game/rec"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' "$game/opened" >"$game/bin/xdg-open"
    chmod +x "$game/bin/xdg-open"
    echo '<html></html>' >"$game/manual/config1.html"
    export PATH="$game/bin:$PATH"
    start_program
    main=$(main_window)
    xdotool key alt+h
    for _ in $(seq 100); do [ -s "$game/opened" ] && break; sleep 0.1; done
    grep -q "manual/config1.html$" "$game/opened" 2>/dev/null ||
        fail "opened: $(cat "$game/opened" 2>/dev/null)"
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    ;;
command-line)
    # The help says what the Windows program does: it looks beside itself, never in a
    # compatibility layer's prefixes, and remembers nothing, so it has no --choose. It reads the
    # same on an English and a Japanese Windows: in the console, and sent to a file or a pipe.
    for locale in en_US ja_JP; do
        for how in file pipe console; do
            status=0
            said "$locale" "$how" --help || status=$?
            [ "$status" = 0 ] || fail "--help ($locale, $how) ended with $status"
            help=$(cat "$game/said")
            grep -q "使い方: yplconfig.exe \[GAME_FOLDER\]" <<<"$help" || fail "--help ($locale, $how) printed: $help"
            grep -q "yplconfig.exe のあるフォルダー" <<<"$help" || fail "--help does not say where it looks"
            ! grep -q -e "Wine" -e "~/" -e "--choose" <<<"$help" || fail "--help tells of Linux: $help"
        done
    done
    status=0
    said en_US file --choose || status=$?
    [ "$status" = 2 ] || fail "--choose ended with $status"
    grep -q "知らないオプション「--choose」です。" "$game/said" || fail "--choose said: $(cat "$game/said")"
    ;;
dangerous)
    # The dangerous window takes the keyboard as it opens: Esc closes it, and the next Esc ends.
    mkdir -p "$game/rec"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    xdotool key alt+d
    dangerous=$(shown_window "動作変更ツール" any)
    sleep 0.5 # as a player would take to press a key
    xdotool key Escape
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "動作変更ツール" >/dev/null 2>&1 || break
        sleep 0.1
    done
    ! xdotool search --onlyvisible --name "動作変更ツール" >/dev/null 2>&1 ||
        fail "Esc did not reach the dangerous window: the keyboard was at $(xdotool getwindowfocus getwindowname)"
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    expect_file "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    ;;
upper-case)
    # REC\YPL.CFG, as an old archive unpacks: found, saved into, and no second file made.
    mkdir -p "$game/REC"
    cp "$fixtures/both-keyboards.cfg" "$game/REC/YPL.CFG"
    start_program
    main=$(main_window)
    save_with_ok
    expect_file "$(both_keyboards_saved)" "$game/REC/YPL.CFG"
    [ "$(ls "$game/REC" | grep -vc yplconfig-lock)" = 1 ] || fail "files in REC: $(ls -a "$game/REC")"
    ;;
read-only)
    # A file marked read-only is left as it is, and the box says why.
    mkdir -p "$game/rec"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    chmod a-w "$game/rec/ypl.cfg" # Wine shows it as read-only
    start_program
    main=$(main_window)
    xdotool key alt+o
    box=$(window_where "動作設定ツール" not_size 313 354)
    xdotool key Return
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    expect_file "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    ;;
hold-moment)
    # A scanner reads the file for 1.5 s just as OK saves it: the save waits for it, the window
    # going on meanwhile, and goes through.
    mkdir -p "$game/rec"
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    hold rec/ypl.cfg read 1500
    save_with_ok
    expect_file "$(both_keyboards_saved)"
    let_go
    ;;
hold-long)
    # Held for long: the box says so within about 10 s, and the file is as it was.
    mkdir -p "$game/rec"
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    hold rec/ypl.cfg read 25000
    started=$SECONDS
    xdotool key alt+o
    box=$(message_box)
    ((SECONDS - started <= 12)) || fail "told after $((SECONDS - started)) s"
    xdotool key Return
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    let_go
    expect_file "$fixtures/both-keyboards.cfg"
    ;;
held-at-start)
    # The game holds the file without sharing it from before the program starts until well after:
    # the box says so and the window shows the start values. OK while the game still holds it
    # writes nothing and says why; once the game lets go the window shows the file and says so,
    # and OK saves what it shows: the player's own settings, with no backup beside them.
    mkdir -p "$game/rec"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    hold rec/ypl.cfg none 20000
    start_program
    box=$(message_box)
    xdotool key Return
    main=$(main_window)
    xdotool key alt+o
    box=$(message_box)
    kill -0 "$holder" 2>/dev/null || fail "the game let go before OK was told that it holds the file"
    xdotool key Return
    expect_file "$fixtures/full.cfg"
    for _ in $(seq 50); do no_message_box && break; sleep 0.1; done
    no_message_box || fail "a box is open while the game still holds the file"
    kill -0 "$holder" 2>/dev/null || fail "the game let go too early for this test"
    wait "$holder" || fail "the game's stand-in failed"
    box=$(message_box) # the file read, and shown
    xdotool key Return
    main=$(main_window)
    save_with_ok
    expect_file "$fixtures/full.cfg"
    [ ! -e "$game/rec/ypl.cfg.bak" ] || fail "the player's file was kept aside as rec/ypl.cfg.bak"
    ;;
in-place)
    # rec\ takes no new file (not even a lock file: the player's own lock is taken), but the
    # file may be written: it is rewritten where it stands.
    mkdir -p "$game/rec"
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    chmod 0555 "$game/rec"
    before=$(stat -c %i "$game/rec/ypl.cfg")
    start_program
    main=$(main_window)
    save_with_ok
    chmod 0755 "$game/rec"
    [ "$(stat -c %i "$game/rec/ypl.cfg")" = "$before" ] || fail "replaced, not rewritten in place"
    expect_file "$(both_keyboards_saved)"
    [ "$(ls -A "$game/rec")" = ypl.cfg ] || fail "files in rec: $(ls -A "$game/rec")"
    ;;
virtual-store)
    # Windows keeps the game's own copy in the VirtualStore: that copy is shown and saved, and
    # the installed file is left as it is.
    mkdir -p "$game/rec" "$(virtual_rec)"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    cp "$fixtures/both-keyboards.cfg" "$(virtual_rec)/ypl.cfg"
    start_program
    main=$(main_window)
    save_with_ok
    expect_file "$(both_keyboards_saved)" "$(virtual_rec)/ypl.cfg"
    expect_file "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    [ "$(ls -A "$game/rec")" = ypl.cfg ] || fail "files in the installed rec: $(ls -A "$game/rec")"
    rm -rf "$(dirname "$(virtual_rec)")"
    ;;
virtual-store-new)
    # The installed file is not the player's (another account's, as Program Files' are): OK makes
    # the VirtualStore copy that the game's own save would make, folders and all, and never
    # touches the installed file.
    mkdir -p "$game/rec"
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    if [ "$(id -u)" = 0 ]; then
        chown 65534:65534 "$game/rec/ypl.cfg"
    else
        chmod 0464 "$game/rec/ypl.cfg" # not its owner's to write, and not marked read-only
    fi
    [ ! -e "$(virtual_rec)" ] || fail "a VirtualStore copy is there already"
    start_program
    main=$(main_window)
    save_with_ok
    expect_file "$(both_keyboards_saved)" "$(virtual_rec)/ypl.cfg"
    expect_file "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    [ "$(ls -A "$game/rec")" = ypl.cfg ] || fail "files in the installed rec: $(ls -A "$game/rec")"
    rm -rf "$(dirname "$(virtual_rec)")"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
