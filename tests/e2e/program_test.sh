#!/bin/bash
# The real program in a scratch game folder on its own X display, driven with xdotool as a
# player would: keys and mouse clicks. Usage: program_test.sh <case> <path to yplconfig>
set -euo pipefail

case_name=$1
program=$(realpath "$2")
fixtures=$(realpath "$(dirname "$0")/../fixtures")

if [ -z "${YPL_DISPLAY_READY:-}" ]; then
    exec bash "$(dirname "$0")/../../scripts/with-display.sh" bash "$0" "$@"
fi

export LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
game=$(mktemp -d /tmp/yplconfig-e2e-XXXXXX)
pid=
trap '{ [ -n "$pid" ] && kill "$pid"; } 2>/dev/null || true; rm -rf "$game"' EXIT
mkdir -p "$game/rec" "$game/manual" "$game/bin"
mkdir -m 700 "$game/runtime"
export XDG_RUNTIME_DIR="$game/runtime"
# shellcheck source=x11.sh
source "$(dirname "$0")/x11.sh"

start_program() { # [arguments...], started in the game folder
    (cd "$game" && exec "$program" "$@") &
    pid=$!
}

# As the desktop menu starts it: in the player's home, which here is a scratch one.
start_from_menu() { # [arguments...]
    export HOME="$game/home"
    mkdir -p "$HOME"
    (cd "$HOME" && exec "$program" "$@") &
    pid=$!
}

# What a run as another account reads, copied into the game folder that the account is given: the
# checkout may lie in a folder only its owner may enter (a home of mode 0700, /root).
readable_by_player() {
    cp "${XAUTHORITY:?}" "$game/Xauthority"
    export XAUTHORITY="$game/Xauthority"
    cp "$program" "$game/bin/yplconfig"
    program=$game/bin/yplconfig
    local supp
    supp=$(tr ':' '\n' <<<"${LSAN_OPTIONS:-}" | sed -n 's/^suppressions=//p')
    if [ -n "$supp" ]; then
        cp "$supp" "$game/lsan.supp"
        export LSAN_OPTIONS=${LSAN_OPTIONS/suppressions=$supp/suppressions=$game/lsan.supp}
    fi
}

has_main_size() { xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Geometry: 313x354"; }
is_not() { [ "$1" != "$2" ]; }

# The shown main window, told from the message boxes that share its caption by its size.
main_window() { window_where "$main_title" has_main_size; }

# A window with the caption other than the given one: a box with the main window's caption.
other_window() { window_where "$1" is_not "$2"; }

click() { # window, x, y in the window's own pixels
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Where the layouts place the controls the cases click, by name, in their window's client area
# (a child of a group box at the box's place plus its own): left, top, width, height.
declare -A Controls=(
    [Form1.CheckBox1]="32 32 97 17" [Form1.Button3]="8 320 73 25"
    [Form1.Button4]="112 320 91 25" [Form1.Button5]="216 320 91 25"
    [Form2.CheckBox1]="32 144 113 17" [Form2.CheckBox5]="128 112 185 17"
    [Form2.Button2]="136 240 89 25"
)

# Clicks the middle of the named control of the window: click_control "$main" Form1.Button4.
click_control() { # window, Form.Control
    local place
    read -r -a place <<<"${Controls[$2]:?no control $2 in the layouts}"
    click "$1" $((place[0] + place[2] / 2)) $((place[1] + place[3] / 2))
}

# OK in the main window, then Enter in the notice: the program ends with 0.
save_with_ok() {
    click_control "$1" Form1.Button4 # OK(&O)
    notice=$(window "標準設定")
    xdotool key Return
    finish
    [ "$status" = 0 ] || fail "exit status $status after OK"
}

main_title="動作設定ツール"

# What the window manager is told of a window (X11 properties).
fixed_size() { # window, width, height: the window says it can be neither resized nor maximised
    local hints
    hints=$(xprop -id "$1" WM_NORMAL_HINTS _MOTIF_WM_HINTS)
    grep -q "program specified minimum size: $2 by $3" <<<"$hints" &&
        grep -q "program specified maximum size: $2 by $3" <<<"$hints" ||
        fail "window $1 is not fixed at $2x$3: $hints"
    # The second field holds the functions offered: 0x10 would be maximising.
    local functions
    functions=$(sed -n 's/^_MOTIF_WM_HINTS.* = 0x[0-9a-f]*, \(0x[0-9a-f]*\),.*/\1/p' <<<"$hints")
    [ -n "$functions" ] && [ $((functions & 0x10)) = 0 ] || fail "window $1 may be maximised: $hints"
}

transient_for() { # window, owner: it opens over its owner and takes no task-list entry
    xprop -id "$1" WM_TRANSIENT_FOR | grep -q "window id # $(printf '0x%x' "$2")$" ||
        fail "window $1 is not transient for $2: $(xprop -id "$1" WM_TRANSIENT_FOR)"
}

# A window manager, for the cases where which window is active matters.
start_window_manager() {
    openbox --sm-disable >"$game/openbox.log" 2>&1 &
    wm=$!
    trap '{ [ -n "$pid" ] && kill "$pid"; kill "$wm"; } 2>/dev/null || true; rm -rf "$game"' EXIT
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
    # openbox names itself before it manages new windows: a window mapped in between stays
    # unmanaged and unseen.
    sleep 1
}

# The program ends by itself within the seconds given.
ends_within() {
    for _ in $(seq $(($1 * 20))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    fail "the program did not end within $1 s"
}

# The shown windows with the caption: how many.
shown_with() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l
}

# An xdg-open on PATH that records the page, then does what it is given (a shell command), as
# xdg-open does when it waits for the browser it started.
fake_opener() { # command
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"$YPL_OPENED"\necho $$ >>"$YPL_OPENERS"\nexec >/dev/null 2>&1\n%s\n' \
        "$1" >"$game/bin/xdg-open"
    chmod +x "$game/bin/xdg-open"
    export PATH="$game/bin:$PATH" YPL_OPENED="$game/opened" YPL_OPENERS="$game/openers"
    rm -f "$game/opened"
}

# Presses ヘルプ(&H) in the main window and waits until the opener has the page.
ask_for_help() { # main window
    click_control "$1" Form1.Button3 # ヘルプ(&H)
    for _ in $(seq 100); do [ -s "$game/opened" ] && return; sleep 0.05; done
    fail "the page was not handed to xdg-open"
}

stop_openers() {
    if [ -f "$game/openers" ]; then
        xargs kill <"$game/openers" 2>/dev/null || true # those still running
    fi
    rm -f "$game/openers"
}

# A window's client area as the X server places it: x y width height.
client_area() {
    xdotool getwindowgeometry "$1" |
        sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p; s/^ *Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p' |
        tr '\n' ' '
}

gone() { # caption: waits until no window with it is shown
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "the window \"$1\" is still shown"
}

# Whether a file system is mounted at the folder, asked of the mount table: one that never
# answers is not even looked at.
mounted_at() { # folder
    awk -v point="$1" '$5 == point { found = 1 } END { exit !found }' /proc/self/mountinfo
}

# A FUSE mount that never answers (hung_mount.py, with its mode's arguments) at the folder;
# SKIP when this machine cannot mount one.
mount_hung() { # folder, [mode...]
    mkdir -p "$1"
    /usr/bin/python3 "$(dirname "$0")/hung_mount.py" "$@" >"$game/fuse.log" 2>&1 &
    fuse=$!
    for _ in $(seq 100); do mounted_at "$1" && break; sleep 0.05; done
    if ! mounted_at "$1"; then
        echo "SKIP: cannot mount a FUSE file system here: $(cat "$game/fuse.log")"
        exit 77
    fi
    hung=$1
    trap '{ [ -n "$pid" ] && kill -KILL "$pid"; kill -KILL "$fuse"; } 2>/dev/null || true
          umount -l "$hung" 2>/dev/null || true; rm -rf "$game" 2>/dev/null || true' EXIT
}

# Killed, the file system's process takes its waiting requests with it (it ignores SIGTERM).
unmount_hung() {
    kill -KILL "$fuse" 2>/dev/null || true
    umount -l "$hung" 2>/dev/null || fusermount3 -u -z "$hung" 2>/dev/null || true
}

# finish, for a program that must end within the seconds whatever its search is stuck in: not
# only its main thread, every thread (one stuck in a wait that cannot be interrupted would keep
# it from being reaped, and the launcher from its status).
finish_within() { # seconds
    for _ in $(seq $(($1 * 10))); do
        [ -e "/proc/$pid" ] || break
        grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null &&
            [ "$(ls "/proc/$pid/task" 2>/dev/null | wc -l)" -le 1 ] && break
        sleep 0.1
    done
    [ ! -e "/proc/$pid" ] || { grep -q '^State:.*Z' "/proc/$pid/status" &&
        [ "$(ls "/proc/$pid/task" | wc -l)" -le 1 ]; } ||
        fail "the program has not ended after $1 s: $(cat /proc/$pid/task/*/stat 2>/dev/null)"
    finish
}

# The list of games: the window with the main window's caption that the player may resize,
# at least 480 wide.
is_list() {
    local hints
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null) || return 1
    grep -q "program specified minimum size: 480 by" <<<"$hints" &&
        ! grep -q "program specified maximum size: 480 by" <<<"$hints"
}
list_of_games() { window_where "$main_title" is_list; }

# The search's process, started by the program: its pid.
search_process() {
    local child
    for _ in $(seq 50); do
        for child in $(pgrep -P "$pid" 2>/dev/null); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null)" = yplconfig-searc ] && { echo "$child"; return; }
        done
        sleep 0.1
    done
    fail "no search process under $pid"
}

# The search holds its two pipes and /dev/null, and else only the folders it reads: nothing of
# the program's, not the launcher's output, which the program was given.
holds_only_its_own() { # search pid
    local fd target
    for fd in /proc/"$1"/fd/*; do
        target=$(readlink "$fd") || continue # closed meanwhile
        case "${fd##*/}" in
        0 | 1) [[ $target == pipe:* ]] || fail "the search's ${fd##*/} is $target" ;;
        2) [ "$target" = /dev/null ] || fail "the search's errors go to $target" ;;
        *) [[ $target == /* ]] || fail "the search holds descriptor ${fd##*/}: $target" ;;
        esac
        for own in 1 2; do
            [ "$target" != "$(readlink "/proc/$pid/fd/$own")" ] ||
                fail "the search holds the program's descriptor $own ($target)"
        done
    done
}

case "$case_name" in
ok)
    # Enter presses OK, the notice's OK ends the program with 0.
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(window "$main_title")
    save_with_ok "$main"
    expect_file "$(both_keyboards_saved)"
    ;;
esc)
    # Esc ends the program with -1 (255 to a shell) and saves nothing.
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(window "$main_title")
    click_control "$main" Form1.CheckBox1 # USキーボード: a change that must not be saved
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    expect_file "$fixtures/full.cfg"
    ;;
help)
    # Help hands the manual page to the desktop's handler, here a recording xdg-open.
    cat >"$game/bin/xdg-open" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >> "$YPL_OPENED"
SCRIPT
    chmod +x "$game/bin/xdg-open"
    echo '<html></html>' >"$game/manual/config1.html"
    export PATH="$game/bin:$PATH" YPL_OPENED="$game/opened"
    start_program
    main=$(window "$main_title")
    click_control "$main" Form1.Button3 # ヘルプ(&H)
    for _ in $(seq 50); do [ -s "$game/opened" ] && break; sleep 0.1; done
    xdotool key Escape
    finish
    [ "$(cat "$game/opened" 2>/dev/null)" = "file://$game/manual/config1.html" ] ||
        fail "opened: $(cat "$game/opened" 2>/dev/null)"
    ;;
dangerous)
    # Alt+D, tick the confirmation, switch on high priority, OK, close the notice, then
    # cancel the main window: the file holds the switch and the basic settings as loaded.
    cp "$fixtures/taking-part.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(window "$main_title")
    click_control "$main" Form1.CheckBox1 # USキーボード, unsaved in the main window
    xdotool key alt+d
    form2=$(window "動作変更ツール")
    click_control "$form2" Form2.CheckBox5 # 上記を理解した上で変更します。
    click_control "$form2" Form2.CheckBox1 # XP/2k:Proc-HIGH
    click_control "$form2" Form2.Button2 # OK(&O)
    notice=$(window "危険な設定")
    xdotool key Return
    main=$(window "$main_title")
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Cancel"
    printf 'YPL20XP:Setting\r\nAUTOSAVE:Disable\r\nUSKEY:Disable\r\nJISKANA:Disable\r\nWINDOW:Enable\r\nFILTER:Disable\r\nNOWAIT:Disable\r\nHIGHPROC:Enable\r\nVMEMSYS:Disable\r\nEFFECT:2\r\nRATE:2\r\nM@IL[player@example.jp]\r\n' >"$game/expected"
    expect_file "$game/expected"
    ;;
fifo)
    # A FIFO at the settings name: start-up neither waits for a writer nor replaces it; a
    # warning comes before the main window.
    mkfifo "$game/rec/ypl.cfg"
    start_program
    warning=$(window "$main_title")
    ! xdotool getwindowgeometry "$warning" | grep -q "Geometry: 313x354" ||
        fail "the main window opened without a warning"
    # Before any window of the program, it is a window of its own, not one owned by Qt's hidden
    # window.
    ! xprop -id "$warning" WM_TRANSIENT_FOR | grep -q "window id" ||
        fail "the warning belongs to another window: $(xprop -id "$warning" WM_TRANSIENT_FOR)"
    xdotool key Return
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    [ -p "$game/rec/ypl.cfg" ] || fail "rec/ypl.cfg is no longer a FIFO"
    ;;
upper-case)
    # A game folder named on the command line, its path with spaces, its names in upper case:
    # OK saves into REC/YPL.CFG and creates no second file.
    folder="$game/Program Files/ゆらぽんLu"
    mkdir -p "$folder/REC"
    cp "$fixtures/both-keyboards.cfg" "$folder/REC/YPL.CFG"
    start_program "$folder"
    main=$(main_window)
    save_with_ok "$main"
    expect_file "$(both_keyboards_saved)" "$folder/REC/YPL.CFG"
    # (and the lock file that saves keep beside it)
    [ "$(cd "$folder" && find . ! -name .YPL.CFG.yplconfig-lock | sort | tr '\n' ' ')" = \
        ". ./REC ./REC/YPL.CFG " ] || fail "files after the save: $(cd "$folder" && find .)"
    [ ! -e "$game/rec/ypl.cfg" ] || fail "saved in the working folder"
    ;;
not-utf8)
    # A folder whose name is not UTF-8 (Latin-1 "é"), as old archives unpack: the argument's own
    # bytes are the path, and OK saves into it.
    folder="$game/Jeu-"$'\xe9'
    mkdir -p "$folder/rec"
    cp "$fixtures/both-keyboards.cfg" "$folder/rec/ypl.cfg"
    start_program "$folder"
    main=$(main_window)
    save_with_ok "$main"
    expect_file "$(both_keyboards_saved)" "$folder/rec/ypl.cfg"
    ;;
menu-one-game)
    # From the menu, the one game in ~/.wine is found: the main window opens at once, OK saves
    # into the game's file, and the folder is remembered in the program's own settings file.
    folder="$game/home/.wine/drive_c/Program Files/YuraponLu"
    mkdir -p "$folder/rec" "$game/home/.wine/drive_c/windows"
    cp "$fixtures/both-keyboards.cfg" "$folder/rec/ypl.cfg"
    start_from_menu
    main=$(main_window)
    save_with_ok "$main"
    expect_file "$(both_keyboards_saved)" "$folder/rec/ypl.cfg"
    grep -q "LastGameFolder" "$HOME/.config/yplconfig/yplconfig.conf" || fail "not remembered"
    ;;
menu-cancel)
    # From the menu with no game anywhere: the folder chooser; Esc there ends the program with
    # 255 before any settings window opened.
    start_from_menu
    chooser=$(window "ゲームのフォルダーを選んでください")
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc in the chooser"
    [ ! -e "$HOME/.config/yplconfig" ] || fail "a cancelled choice was remembered"
    ;;
accessibility | accessibility-list)
    # On the real accessibility bus (a session bus of its own): see accessibility.py. In the game's
    # folder, where help finds no program for the page; or from the menu with two games.
    if [ "$case_name" = accessibility ]; then
        cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
        echo '<html></html>' >"$game/manual/config1.html"
        printf '#!/bin/sh\nexit 3\n' >"$game/bin/xdg-open"
        chmod +x "$game/bin/xdg-open"
        export PATH="$game/bin:$PATH"
        arguments=(main "$program" "$game")
    else
        for name in One Two; do
            mkdir -p "$game/home/.wine/drive_c/$name/rec"
            cp "$fixtures/full.cfg" "$game/home/.wine/drive_c/$name/rec/ypl.cfg"
        done
        arguments=(list "$program" "$game/home")
    fi
    dbus-run-session -- bash -c '
        /usr/libexec/at-spi-bus-launcher --launch-immediately &
        launcher=$!
        status=0
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 /usr/bin/python3 "$@" || status=$?
        kill "$launcher"
        exit "$status"' bash "$(dirname "$0")/accessibility.py" "${arguments[@]}" ||
        fail "accessibility"
    ;;
windows)
    # The class the desktop entry names, the program's icon, fixed sizes, and which window each
    # belongs to: the main window to nothing; the dangerous window, the notice and a message box
    # to the window that opened them.
    mkfifo "$game/rec/ypl.cfg" # so that OK fails and shows its box
    start_program
    warning=$(window "$main_title")
    xdotool key Return
    main=$(main_window)
    props=$(xprop -id "$main")
    grep -q 'WM_CLASS(STRING) = "yplconfig", "yplconfig"' <<<"$props" || fail "class: $props"
    grep -q "^WM_TRANSIENT_FOR" <<<"$props" && fail "the main window belongs to another"
    for size in 16 24 32 48 64 128; do
        grep -q "Icon ($size x $size)" <<<"$props" || fail "no $size px icon"
    done
    grep -qx "StartupWMClass=yplconfig" "$(dirname "$0")/../../package/io.github.yplconfig.YplConfig.desktop.in" ||
        fail "the desktop entry names another class"
    fixed_size "$main" 313 354
    xdotool key alt+d
    form2=$(window "動作変更ツール")
    fixed_size "$form2" 337 273
    transient_for "$form2" "$main"
    xdotool key Escape
    main=$(main_window)
    xdotool key alt+o
    box=$(other_window "$main_title" "$main") # the save failure, over the main window
    transient_for "$box" "$main"
    xdotool key Return
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    # The notice, from a save that works.
    rm "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    xdotool key alt+o
    notice=$(window "標準設定")
    fixed_size "$notice" 218 90
    transient_for "$notice" "$main"
    xdotool key Return
    finish
    [ "$status" = 0 ] || fail "exit status $status after OK"
    ;;
wayland)
    # On a Wayland compositor (weston, headless): the main window is mapped with its title and
    # app_id and a buffer, and SIGTERM ends the program at once.
    export WAYLAND_DISPLAY=yplconfig-test-$$
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
        >"$game/weston.log" 2>&1 &
    weston=$!
    trap '{ [ -n "$pid" ] && kill "$pid"; kill "$weston"; } 2>/dev/null || true; rm -rf "$game"' EXIT
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.05; done
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start: $(cat "$game/weston.log")"
    (cd "$game" && exec env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" \
        2>"$game/trace") &
    pid=$!
    title='xdg_toplevel@[0-9]*\.set_title("ゆらぽんLu　動作設定ツール")'
    for _ in $(seq 200); do
        grep -q "$title" "$game/trace" && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$game/trace" &&
            grep -q 'wl_surface@[0-9]*\.commit()' "$game/trace" && break
        sleep 0.05
    done
    grep -q "$title" "$game/trace" || fail "no window titled on Wayland: $(tail -5 "$game/trace")"
    grep -q 'set_app_id("io.github.yplconfig.YplConfig")' "$game/trace" || fail "another app_id"
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$game/trace" || fail "no buffer attached"
    kill -TERM "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    ! kill -0 "$pid" 2>/dev/null || fail "still running after SIGTERM"
    finish
    [ "$status" = 143 ] || fail "exit status $status after SIGTERM, not 143"
    pid=
    ;;
lock-wait)
    # Another program holds the save's lock: the window keeps working, a notice says it waits,
    # with キャンセル (Esc), and the wait ends by itself once the lock is free. A second OK before
    # the notice starts no second save, and the player who stopped waiting saves nothing later.
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    lock="$game/rec/.ypl.cfg.yplconfig-lock"
    hold_lock() {
        flock -o "$lock" sleep 60 >/dev/null 2>&1 & # -o: flock holds it, not its command
        holder=$!
        for _ in $(seq 100); do flock -n "$lock" true || break; sleep 0.05; done # until held
    }
    free_lock() {
        kill "$holder"
        for _ in $(seq 100); do flock -n "$lock" true && break; sleep 0.05; done
    }
    hold_lock
    start_program
    main=$(main_window)
    xdotool key alt+o alt+o # the second press comes before the notice
    waiting=$(window_where "$main_title" has_size 320 84)
    xdotool key Escape # the player stops waiting: back to the window, nothing saved
    main=$(main_window)
    free_lock
    sleep 1 # a save still waiting, or a second one, would now go through
    expect_file "$fixtures/both-keyboards.cfg"
    xdotool search --onlyvisible --name "標準設定" >/dev/null 2>&1 &&
        fail "a save went on after the player stopped waiting"
    hold_lock
    xdotool key alt+o
    waiting=$(window_where "$main_title" has_size 320 84)
    free_lock
    notice=$(window "標準設定")
    xdotool key Return
    finish
    [ "$status" = 0 ] || fail "exit status $status after OK"
    expect_file "$(both_keyboards_saved)"
    ;;
notice-focus)
    # With a window manager: after the dangerous window's OK and its notice, the main window is
    # active again, with the keyboard at the control that had it (カナ入力モード, the first).
    start_window_manager
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    xdotool key alt+d
    form2=$(window "動作変更ツール")
    xdotool key space # the focus starts on the confirmation tick, the guarded boxes disabled
    click_control "$form2" Form2.Button2 # OK(&O)
    notice=$(window "危険な設定")
    xdotool key Return
    for _ in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && break; sleep 0.1; done
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] ||
        fail "the main window is not active after the notice: $(xdotool getactivewindow 2>&1)"
    xdotool key space # unticks カナ入力モード, where the keyboard was
    xdotool key alt+o
    notice=$(window "標準設定")
    xdotool key Return
    finish
    [ "$status" = 0 ] || fail "exit status $status after OK"
    grep -q "JISKANA:Disable" "$game/rec/ypl.cfg" ||
        fail "the keyboard did not come back to カナ入力モード: $(cat "$game/rec/ypl.cfg")"
    ;;
dangerous-place)
    # With a window manager: the dangerous window opens at the same place each time, its client
    # area centred over the main window's.
    start_window_manager
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    start_program
    main=$(main_window)
    places=()
    for _ in 1 2 3; do
        xdotool key alt+d
        form2=$(window "動作変更ツール")
        sleep 0.3 # for the window manager to have placed it for good
        places+=("$(client_area "$form2")")
        xdotool key Escape
        gone "動作変更ツール"
        main=$(main_window)
    done
    [ "${places[0]}" = "${places[1]}" ] && [ "${places[1]}" = "${places[2]}" ] ||
        fail "the dangerous window moved: ${places[*]}"
    read -r mx my mw mh <<<"$(client_area "$main")"
    read -r fx fy fw fh <<<"${places[0]}"
    dx=$(((fx + fw / 2) - (mx + mw / 2)))
    dy=$(((fy + fh / 2) - (my + mh / 2)))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
        fail "the dangerous window ($fx,$fy ${fw}x$fh) is not centred over the main window ($mx,$my ${mw}x$mh)"
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    ;;
help-no-viewer)
    # No program can show the page (xdg-open ends with 3, "no method available"): a box says so,
    # over the window whose help was asked for: the main window, then the dangerous window.
    printf '#!/bin/sh\nexit 3\n' >"$game/bin/xdg-open"
    chmod +x "$game/bin/xdg-open"
    echo '<html></html>' >"$game/manual/config1.html"
    echo '<html></html>' >"$game/manual/config2.html"
    export PATH="$game/bin:$PATH"
    start_program
    main=$(main_window)
    click_control "$main" Form1.Button3 # ヘルプ(&H)
    box=$(other_window "$main_title" "$main")
    has_size 313 354 "$box" && fail "no box for the missing viewer"
    transient_for "$box" "$main"
    xdotool key Return
    main=$(main_window)
    xdotool key alt+d
    form2=$(window "動作変更ツール")
    xdotool key alt+h
    box=$(other_window "動作変更ツール" "$form2")
    transient_for "$box" "$form2"
    xdotool key Return
    form2=$(window "動作変更ツール")
    xdotool key Escape
    gone "動作変更ツール"
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    ;;
help-not-started)
    # An opener that cannot be started (its interpreter is missing): a box says so, over the
    # main window.
    printf '#!/nonexistent/sh\n' >"$game/bin/xdg-open"
    chmod +x "$game/bin/xdg-open"
    echo '<html></html>' >"$game/manual/config1.html"
    export PATH="$game/bin:$PATH"
    start_program
    main=$(main_window)
    click_control "$main" Form1.Button3 # ヘルプ(&H)
    box=$(other_window "$main_title" "$main")
    transient_for "$box" "$main"
    xdotool key Return
    main=$(main_window)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    ;;
help-browser-stays)
    # xdg-open waits for the browser, which stays open: Esc, or OK and its notice, end the program
    # at once and with their own status, with no box, and the browser is neither waited for nor
    # ended.
    trap '{ [ -n "$pid" ] && kill "$pid"; stop_openers; } 2>/dev/null || true; rm -rf "$game"' EXIT
    echo '<html></html>' >"$game/manual/config1.html"
    cp "$fixtures/full.cfg" "$game/rec/ypl.cfg"
    fake_opener 'exec sleep 60'
    for ending in Escape ok; do
        start_program
        main=$(main_window)
        ask_for_help "$main"
        sleep 0.5
        if [ "$ending" = ok ]; then
            xdotool key alt+o
            notice=$(window "標準設定")
            xdotool key Return
            wanted=0
        else
            xdotool key Escape
            wanted=255
        fi
        ends_within 5
        finish
        [ "$status" = "$wanted" ] || fail "exit status $status after $ending, not $wanted"
        kill -0 "$(tail -n 1 "$game/openers")" 2>/dev/null ||
            fail "the opener (the browser it waits for) was ended with the program"
        stop_openers
        rm -f "$game/opened"
    done
    ;;
help-browser-fails)
    # What the browser does once it runs is not the page's failure: xdg-open ending with 3 after
    # the first moments (the browser it waited for failed), or at once with another status, shows
    # no box.
    trap '{ [ -n "$pid" ] && kill "$pid"; stop_openers; } 2>/dev/null || true; rm -rf "$game"' EXIT
    echo '<html></html>' >"$game/manual/config1.html"
    for opener in 'sleep 4; exit 3' 'exit 4' 'sleep 1; exit 1'; do
        fake_opener "$opener"
        start_program
        main=$(main_window)
        ask_for_help "$main"
        for _ in $(seq 200); do
            kill -0 "$(tail -n 1 "$game/openers")" 2>/dev/null || break
            sleep 0.05
        done
        sleep 1
        [ "$(shown_with "$main_title")" = 1 ] || fail "a box after an opener that did: $opener"
        xdotool key Escape
        ends_within 5
        finish
        [ "$status" = 255 ] || fail "exit status $status after Esc"
        stop_openers
    done
    ;;
menu-list)
    # Two games from the menu: the list, which the player may resize (is_list); its other-folder
    # button opens the chooser, whose Esc comes back to the list; Esc there ends the program with
    # 255.
    for name in One Two; do
        mkdir -p "$game/home/.wine/drive_c/$name/rec"
        cp "$fixtures/full.cfg" "$game/home/.wine/drive_c/$name/rec/ypl.cfg"
    done
    start_from_menu
    list=$(list_of_games)
    xdotool key alt+f
    chooser=$(window "ゲームのフォルダーを選んでください")
    xdotool key Escape
    list=$(list_of_games)
    xdotool key Escape
    finish
    [ "$status" = 255 ] || fail "exit status $status after Esc in the list"
    ;;
menu-hung-mount)
    # A mount below drive_c whose opening never answers is never touched: the one game beside it
    # opens at once, and OK saves into it.
    folder="$game/home/.wine/drive_c/YuraponLu"
    mkdir -p "$folder/rec"
    cp "$fixtures/both-keyboards.cfg" "$folder/rec/ypl.cfg"
    mount_hung "$game/home/.wine/drive_c/Network" dead
    start_from_menu
    main=$(main_window)
    save_with_ok "$main"
    expect_file "$(both_keyboards_saved)" "$folder/rec/ypl.cfg"
    unmount_hung
    ;;
menu-hung-prefix)
    # A prefix on a FUSE mount that never answers is not even looked at: with no other game, the
    # chooser opens at once, and its Esc ends the program with 255 while the mount still hangs.
    mount_hung "$game/home/Games/Stuck" dead
    start_from_menu
    chooser=$(window "ゲームのフォルダーを選んでください")
    xdotool key Escape
    finish_within 10
    [ "$status" = 255 ] || fail "exit status $status after Esc in the chooser"
    unmount_hung
    ;;
menu-hung-home)
    # The home on a network file system where one folder (~/Games/Stuck) never answers: the
    # search waits for it, a window says that it searches, and after a few seconds it gives up
    # with what it found: the game in ~/.wine, in the list (not started at once, as another copy
    # may lie where it did not look) with a line saying where it gave up. The game opens; the
    # stuck search holds only its own pipes, and the program reaps it as soon as it ends (the
    # file system gone); the program ends with its status.
    backing="$game/home-backing"
    folder="$backing/.wine/drive_c/YuraponLu"
    mkdir -p "$folder/rec" "$backing/Games/Stuck"
    cp "$fixtures/full.cfg" "$folder/rec/ypl.cfg"
    mount_hung "$game/home" mirror "$backing" /Games/Stuck
    start_from_menu
    search=$(search_process)
    holds_only_its_own "$search"
    searching=$(window_where "$main_title" has_size 320 84)
    list=$(list_of_games)
    xdotool key Return
    main=$(main_window)
    [ -e "/proc/$search" ] || fail "the search ended though its folder never answers"
    holds_only_its_own "$search"
    unmount_hung
    for _ in $(seq 50); do [ -e "/proc/$search" ] || break; sleep 0.1; done
    [ ! -e "/proc/$search" ] || fail "the search is not reaped: $(cat "/proc/$search/stat")"
    xdotool key Escape
    finish_within 10
    [ "$status" = 255 ] || fail "exit status $status after Esc"
    unmount_hung
    ;;
menu-dead-share)
    # The folder remembered from last time lies on a share that never answers: the mount table
    # is asked first, and the list shows the game found in ~/.wine at once (not after the search's
    # few seconds), saying that the remembered folder could not be checked; Esc there ends the
    # program with 255 while the share still hangs.
    mkdir -p "$game/home/.wine/drive_c/YuraponLu/rec" "$game/home/.config/yplconfig"
    cp "$fixtures/full.cfg" "$game/home/.wine/drive_c/YuraponLu/rec/ypl.cfg"
    mount_hung "$game/share" readdir
    printf '[General]\nLastGameFolder=%s\n' "$game/share/YuraponLu" \
        >"$game/home/.config/yplconfig/yplconfig.conf"
    started=$(date +%s%N)
    start_from_menu
    list=$(list_of_games)
    took=$((($(date +%s%N) - started) / 1000000))
    [ "$took" -lt 3000 ] || fail "the list came after $took ms"
    xdotool key Escape
    finish_within 10
    [ "$status" = 255 ] || fail "exit status $status after Esc in the list"
    ;;
read-only-rec)
    # A rec/ that takes no new file, the file the player's own: OK rewrites it where it stands,
    # as the player (root may write anything), and leaves no copy and no stray file behind.
    cp "$fixtures/both-keyboards.cfg" "$game/rec/ypl.cfg"
    export HOME="$game/home"
    mkdir -p "$HOME"
    as_player=()
    if [ "$(id -u)" = 0 ]; then
        as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        readable_by_player
        chown -R 65534:65534 "$game"
    fi
    chmod 555 "$game/rec"
    inode=$(stat -c %i "$game/rec/ypl.cfg")
    (cd "$game" && exec "${as_player[@]}" "$program") &
    pid=$!
    main=$(main_window)
    xdotool key alt+o
    notice=$(window "標準設定")
    xdotool key Return
    finish
    chmod 755 "$game/rec"
    [ "$status" = 0 ] || fail "exit status $status after OK"
    expect_file "$(both_keyboards_saved)"
    [ "$(stat -c %i "$game/rec/ypl.cfg")" = "$inode" ] || fail "the file was replaced, not rewritten"
    [ "$(ls -A "$game/rec" | grep -cv yplconfig-lock)" = 1 ] || fail "files in rec: $(ls -A "$game/rec")"
    copies=$(ls -A "$HOME/.local/share/yplconfig" 2>/dev/null | grep -v '^ypl.cfg.lock-' || true)
    [ -z "$copies" ] || fail "copies left in the data folder: $copies"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
