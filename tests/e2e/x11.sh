# What the end-to-end tests (program_test.sh, wine_test.sh) share, sourced by them: waiting for a
# shown window and giving it the keyboard, the program's exit status, and the files it leaves.
# Expects $game (the scratch game folder) and $pid (the program started in the background).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits for a shown window with the caption that passes the check (a command, given the
# window's id last), and gives it the keyboard.
window_where() { # caption, check...
    local id caption=$1
    shift
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --name "$caption" 2>/dev/null); do
            if "$@" "$id"; then
                xdotool windowfocus --sync "$id" 2>/dev/null || true
                echo "$id"
                return
            fi
        done
        sleep 0.1
    done
    fail "no window \"$caption\" for which $* holds"
}

any() { true; }

# Waits for a shown window with the caption, and gives it the keyboard. (Not xdotool's own
# --sync: it fails at once when a window goes away while it looks.)
window() { # caption
    window_where "$1" any
}

has_size() { # width, height, window
    xdotool getwindowgeometry "$3" 2>/dev/null | grep -q "Geometry: $1x$2"
}

# Sets status to the program's exit status.
finish() {
    status=0
    wait "$pid" || status=$?
    pid=
}

expect_file() { # expected bytes, [the settings file]
    local file=${2:-$game/rec/ypl.cfg}
    cmp -s "$file" "$1" || {
        od -c "$file" | head -n 20 >&2
        fail "$file is not $1"
    }
}

# What OK saves for both-keyboards.cfg: the US keyboard wins.
both_keyboards_saved() {
    printf 'YPL20XP:Setting\r\nAUTOSAVE:Disable\r\nUSKEY:Enable\r\nJISKANA:Disable\r\nWINDOW:Enable\r\nFILTER:Disable\r\nNOWAIT:Disable\r\nHIGHPROC:Disable\r\nVMEMSYS:Disable\r\nEFFECT:0\r\nRATE:1\r\n' >"$game/expected"
    echo "$game/expected"
}
