#!/usr/bin/env bash
# The window's pace as a viewer meets it, on a private X server with real key presses (xdotool
# through XTEST). Fast-forward: frames of the show per second of wall time while Alt+F12 is
# held, against the normal pace measured in the same run, read from the frame the title names
# at each pause: 8 times by default, --fast-forward's multiple, or far more with max. And the
# start-up after the notice, whose screen is black while the picture loads: a pause asked there
# begins with the first frame, and F1 typed there still leaves.
#
# Usage: window_pace.sh VELVETREEL DATA_DIR
# Exits 77 (skipped) when the X tools are missing.
set -uo pipefail

program=$1
data=$2

source "$(dirname "$0")/../support/shell_checks.sh"
require_tools Xvfb xdotool

work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/no-config"
program_pid=""
xvfb_pid=""
wm_pid=""

cleanup() {
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/private_display.sh"
start_private_display 1280x1024x24 wm

start_window() {
    "$program" --data "$data" --capture-dir "$work" "$@" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    if ! find_program_window; then
        fail "no window appeared: $(cat "$work/stderr")"
        exit 1
    fi
    focus_program_window
    sleep 0.5
}

end_window() {
    xdotool key F1
    wait_for_exit 5
    [ "${status:-}" = 0 ] || fail "F1 did not end the window (status ${status:-still running})"
    if [ -n "$program_pid" ]; then
        kill "$program_pid"
        wait "$program_pid"
        program_pid=""
    fi
}

title() { xdotool getwindowname "$wid"; }

# paused_frame: pauses, and prints the frame the title names once the pause has begun.
paused_frame() {
    xdotool key Pause
    local name
    for _ in $(seq 100); do
        name=$(title)
        if [[ $name =~ \[paused\ at\ frame\ ([0-9]+)\] ]]; then
            echo "${BASH_REMATCH[1]}"
            return
        fi
        sleep 0.02
    done
    echo 0
}

# measure_pace OPTION...: the show's frames per second of wall time, for 4 s at the normal pace
# and then for 2 s with Alt+F12 held, as "normal fast".
measure_pace() {
    start_window "$@"
    xdotool key Return
    sleep 1
    local first second third
    first=$(paused_frame)
    xdotool key Pause
    sleep 4
    second=$(paused_frame)
    xdotool key Pause keydown alt+F12
    sleep 2
    xdotool keyup F12 keyup alt
    third=$(paused_frame)
    xdotool key Pause
    end_window
    awk -v a="$first" -v b="$second" -v c="$third" \
        'BEGIN { printf "%.2f %.2f\n", (b - a) / 4, (c - b) / 2 }'
}

for multiple in default 3 max; do
    options=()
    [ "$multiple" != default ] && options=(--fast-forward "$multiple")
    read -r normal fast < <(measure_pace "${options[@]}")
    echo "fast-forward $multiple: $normal frames a second at the normal pace, $fast held"
    check "the normal pace ($multiple)" "$normal" ">" 5
    ratio=$(awk -v n="$normal" -v f="$fast" 'BEGIN { printf "%.2f", (n > 0) ? f / n : 0 }')
    case $multiple in
    default)
        check "fast-forward is 8 times the pace" "$ratio" ">=" 7
        check "fast-forward is 8 times the pace" "$ratio" "<=" 9
        ;;
    3)
        check "--fast-forward 3 is 3 times the pace" "$ratio" ">=" 2.6
        check "--fast-forward 3 is 3 times the pace" "$ratio" "<=" 3.4
        ;;
    max) check "--fast-forward max is far past the pace" "$ratio" ">" 50 ;;
    esac
done

# A pause asked while the picture loads begins with the first frame, the scene on the screen.
start_window
xdotool key Return Pause
sleep 0.5
name=$(title)
[ "$name" = "velvetreel [paused at frame 1]" ] && pass "a pause in the start-up: $name" ||
    fail "a pause in the start-up shows '$name', not the first frame"
xdotool key Pause
end_window

# F1 typed while the picture loads, before the show has armed it, still leaves.
start_window
xdotool key Return F1
wait_for_exit 5
[ "${status:-}" = 0 ] && pass "F1 typed in the start-up leaves" ||
    fail "F1 typed in the start-up did not leave (status ${status:-still running})"
[ -n "$program_pid" ] && kill "$program_pid" && wait "$program_pid"
program_pid=""

verdict
