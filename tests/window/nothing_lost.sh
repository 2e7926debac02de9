#!/usr/bin/env bash
# Nothing the user has is lost in the window, whatever happens to it: the real program on private
# X servers, driven by real key presses (xdotool through XTEST).
#  - Two windows sharing one capture folder, Ctrl+F5 and Ctrl+F7 pressed in both at once: every
#    capture named is on the disk, under a name of its own.
#  - The display lost (the window destroyed from outside, the connection killed, the server
#    gone): the recordings finished and in place, the session saved, no temporary file, one line
#    and status 2.
#  - A session file that cannot be written is refused before the window opens.
#  - A home or a configuration folder that is not a folder is no configuration file.
#  - A window that cannot start, started where nobody reads its standard error, says why in a
#    message box as well.
#
# Usage: nothing_lost.sh VELVETREEL DATA_DIR
# Exits 77 (skipped) when the X tools are missing. Set VELVETREEL_KEEP=DIR to keep the files.
set -uo pipefail

program=$1
data=$2

source "$(dirname "$0")/../support/shell_checks.sh"
require_tools Xvfb xdotool xwininfo import

work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/no-config"
program_pid=""
xvfb_pid=""
wm_pid=""
second_program_pid=""
second_xvfb_pid=""

cleanup() {
    [ -n "$second_program_pid" ] && kill "$second_program_pid" 2>/dev/null
    [ -n "$second_xvfb_pid" ] && kill "$second_xvfb_pid" 2>/dev/null
    stop_private_display
    if [ -n "${VELVETREEL_KEEP:-}" ]; then cp -r "$work" "$VELVETREEL_KEEP"; fi
    rm -rf "$work"
}
trap cleanup EXIT

expect_one_line() { # WHAT FILE PATTERN
    if [ "$(wc -l <"$2")" -eq 1 ] && grep -q -- "$3" "$2"; then
        pass "$1: $(cat "$2")"
    else
        fail "$1: wanted one line with \"$3\", got: $(cat "$2")"
    fi
}
no_temporary_files() { # WHAT DIR
    local left
    left=$(find "$2" -name '.*.part' | head -3)
    if [ -z "$left" ]; then pass "$1: no temporary file left"; else fail "$1: left $left"; fi
}
# wait_or_end SECONDS: wait_for_exit, then ends a program still running, so that no window of a
# failed case is left for the next to find.
wait_or_end() {
    wait_for_exit "$1"
    if [ -n "$program_pid" ]; then
        kill -9 "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
        program_pid=""
    fi
}
# find_message_box: waits up to five seconds for the box that says why the window cannot
# start and sets box (its title is set as UTF-8, which xdotool's search by name does not read).
find_message_box() {
    box=""
    for _ in $(seq 100); do
        box=$(xwininfo -root -tree | awk '/"velvetreel cannot start"/ { print $1; exit }')
        [ -n "$box" ] && break
        sleep 0.05
    done
    [ -n "$box" ]
}
# close_message_box: presses Enter in it, as its user would.
close_message_box() {
    xdotool windowfocus "$box" 2>/dev/null
    sleep 0.3
    xdotool key Return
}
# The window the show runs in, by its name alone.
show_window_open() { xwininfo -root -tree | grep -q '"velvetreel"'; }
# A GIF whole to its trailer.
whole_gif() {
    [ "$(head -c 6 "$1")" = GIF89a ] && [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 3b ]
}

source "$(dirname "$0")/../support/private_display.sh"
start_private_display 1280x1024x24

# start_window DIR [OPTION...]: the window on the current display, output into DIR/out and
# DIR/err; sets program_pid and wid.
start_window() {
    local dir=$1
    shift
    mkdir -p "$dir"
    "$program" --data "$data" --clock 12:00:00.00 --no-messages "$@" >"$dir/out" 2>"$dir/err" &
    program_pid=$!
    if ! find_program_window; then
        fail "no window appeared: $(cat "$dir/err")"
        exit 1
    fi
    focus_program_window
    sleep 0.5
}

# --- Two windows, one capture folder --------------------------------------------------------
# Each window on a display of its own, so that each has the keyboard: a key pressed on both
# displays at once reaches both windows at once.
shared="$work/shared"
mkdir -p "$shared"
first_display=$DISPLAY
start_window "$work/first" --capture-dir "$shared"
first_pid=$program_pid
xvfb_first=$xvfb_pid
start_private_display 1280x1024x24
second_display=$DISPLAY
second_xvfb_pid=$xvfb_pid
xvfb_pid=$xvfb_first
start_window "$work/second" --capture-dir "$shared"
second_program_pid=$program_pid
program_pid=$first_pid
both() { # KEY: pressed on both displays at the same moment
    local first second
    DISPLAY=$first_display xdotool key "$1" &
    first=$!
    DISPLAY=$second_display xdotool key "$1" &
    second=$!
    wait "$first" "$second"
}
both Return
sleep 1
for _ in 1 2 3 4 5 6 7; do
    both ctrl+F5
    sleep 0.3
done
both ctrl+F7
sleep 1.5
both ctrl+F7
sleep 1.5
DISPLAY=$first_display xdotool key F1
DISPLAY=$second_display xdotool key F1
wait_or_end 20
expect "the first window: status" "${status:-still running}" 0
program_pid=$second_program_pid
second_program_pid=""
wait_or_end 20
expect "the second window: status" "${status:-still running}" 0
kill "$second_xvfb_pid" 2>/dev/null
wait "$second_xvfb_pid" 2>/dev/null
second_xvfb_pid=""
export DISPLAY=$first_display

# Every screenshot named (two files each) is on the disk, each under its own name.
cat "$work/first/out" "$work/second/out" | grep -v '^velvetreel: ' >"$work/screenshots"
expect "screenshot files named" "$(wc -l <"$work/screenshots")" 28
expect "screenshot names, each once" "$(sort -u "$work/screenshots" | wc -l)" 28
expect "screenshot files on the disk" "$(find "$shared" -name 'velvetreel-*.png' | wc -l)" 28
# Each named file holds a picture that window took.
missing=0
while read -r file; do [ -s "$file" ] || missing=$((missing + 1)); done <"$work/screenshots"
expect "screenshots named but not there" "$missing" 0
# Both recordings, whole, under two names.
grep -h '^velvetreel: recorded ' "$work/first/out" "$work/second/out" |
    sed 's/^velvetreel: recorded \(.*\): [0-9]* frames.*/\1/' >"$work/recordings"
expect "recordings named" "$(sort -u "$work/recordings" | wc -l)" 2
whole=0
while read -r file; do whole_gif "$file" && whole=$((whole + 1)); done <"$work/recordings"
expect "recordings whole on the disk" "$whole" 2
expect "GIFs in the folder" "$(find "$shared" -name 'velvetreel-*.gif' | wc -l)" 2
no_temporary_files "two windows" "$shared"

# --- The display lost ------------------------------------------------------------------------
# lose_display HOW: the window recording (--record and Ctrl+F7) with its session saved, then
# its display lost HOW: destroyed (the window destroyed from outside), killed (the server drops
# the connection) or gone (the server ends).
lose_display() {
    local how=$1 dir="$work/lost-$1" kept_display=$DISPLAY kept_xvfb=$xvfb_pid
    [ "$how" = gone ] && start_private_display 1280x1024x24
    start_window "$dir" --capture-dir "$dir" --record "$dir/run.gif" --save-keys "$dir/run.keys"
    xdotool key Return
    sleep 1
    xdotool key ctrl+F7
    sleep 1
    case $how in
        destroyed) xdotool windowclose "$wid" ;;
        killed) xdotool windowkill "$wid" ;;
        gone)
            kill "$xvfb_pid"
            wait "$xvfb_pid" 2>/dev/null
            xvfb_pid=$kept_xvfb
            export DISPLAY=$kept_display
            ;;
    esac
    wait_or_end 20
    expect "display $how: status" "${status:-still running}" 2
    expect_one_line "display $how: what it says" "$dir/err" "lost"
    whole_gif "$dir/run.gif" && pass "display $how: --record's recording whole" ||
        fail "display $how: --record's recording not whole"
    local toggled
    toggled=$(sed -n 's/^velvetreel: recorded \(.*velvetreel-[0-9]*\.gif\): .*/\1/p' "$dir/out")
    [ -n "$toggled" ] && whole_gif "$toggled" && pass "display $how: Ctrl+F7's recording whole" ||
        fail "display $how: Ctrl+F7's recording not whole: $(cat "$dir/out")"
    no_temporary_files "display $how" "$dir"
    if [ -s "$dir/run.keys" ] && "$program" --headless --data "$data" --replay "$dir/run.keys" \
        >/dev/null 2>"$dir/replay.err"; then
        pass "display $how: the session saved and replayed"
    else
        fail "display $how: no session to replay: $(cat "$dir/out" "$dir/replay.err" 2>&1)"
    fi
}
lose_display destroyed
lose_display killed
lose_display gone

# --- Outputs checked before the window opens -------------------------------------------------
# Started as a launcher starts it (standard error to a file nobody reads), the refusal is shown
# in a message box too; the show's window never opens.
mkfifo "$work/fifo.keys"
for keys in "$work/missing/run.keys" "$work/fifo.keys" "$work"; do
    "$program" --data "$data" --save-keys "$keys" </dev/null >"$work/refused.out" \
        2>"$work/refused.err" &
    program_pid=$!
    if find_message_box; then
        show_window_open && fail "--save-keys $keys: the show's window opened"
        close_message_box
    else
        fail "--save-keys $keys: no message box"
    fi
    wait_or_end 10
    expect "--save-keys $keys: status" "${status:-still running}" 2
    expect_one_line "--save-keys $keys: refused" "$work/refused.err" "^velvetreel: --save-keys: "
done
[ -p "$work/fifo.keys" ] && pass "the FIFO is left as it was" || fail "the FIFO was replaced"

# --- A home that is not a folder ---------------------------------------------------------------
: >"$work/a-file"
for place in "HOME=/dev/null" "XDG_CONFIG_HOME=$work/a-file"; do
    env -u XDG_CONFIG_HOME "$place" "$program" --data "$data" --no-messages \
        >"$work/home.out" 2>"$work/home.err" &
    program_pid=$!
    if find_program_window; then
        pass "$place: the window opens"
        kill -TERM "$program_pid"
    else
        fail "$place: no window: $(cat "$work/home.err")"
    fi
    wait_or_end 10
    expect "$place: status" "${status:-still running}" 0
    expect "$place: nothing said" "$(cat "$work/home.err")" ""
done

# --- A window that cannot start says so in a message box ---------------------------------------
mkdir -p "$work/config/velvetreel"
printf 'filtr = crt\n' >"$work/config/velvetreel/velvetreel.conf"
# Started as a launcher starts it: standard error to a file nobody reads.
XDG_CONFIG_HOME="$work/config" "$program" --data "$data" </dev/null >"$work/box.out" \
    2>"$work/box.err" &
program_pid=$!
if find_message_box; then
    pass "a message box says why the window cannot start"
    import -window "$box" "$work/message-box.png" 2>/dev/null
    close_message_box
else
    fail "no message box: $(cat "$work/box.err")"
fi
wait_or_end 10
expect "the message box: status" "${status:-still running}" 2
expect_one_line "the message box: standard error" "$work/box.err" "unknown key \"filtr\""
# From a terminal nobody needs a box: standard error is read there.
if command -v script >/dev/null; then
    XDG_CONFIG_HOME="$work/config" script -qec "'$program' --data '$data'" /dev/null \
        >"$work/terminal.out" 2>&1 </dev/null &
    program_pid=$!
    wait_or_end 10
    expect "from a terminal: status" "${status:-still running}" 2
    grep -q 'unknown key "filtr"' "$work/terminal.out" && pass "from a terminal: said there" ||
        fail "from a terminal: $(cat "$work/terminal.out")"
fi
# A headless run has no box.
XDG_CONFIG_HOME="$work/config" "$program" --headless --config \
    "$work/config/velvetreel/velvetreel.conf" >"$work/headless.out" 2>"$work/headless.err" &
program_pid=$!
wait_or_end 10
expect "headless, the same file: status" "${status:-still running}" 2
xwininfo -root -tree | grep -q 'velvetreel' && fail "headless: a window or a box" ||
    pass "headless: no message box"

verdict
