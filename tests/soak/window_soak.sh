#!/usr/bin/env bash
# The real program in its window on a private X server for a few minutes at the default pace,
# pressed with random show keys (xdotool through XTEST), a flood of thousands of keys typed at
# once, resizes and fullscreen toggles: it keeps running, its memory stays flat, and Esc still
# takes it through the ending to status 0. Prints its CPU time and memory at the start and the
# end.
#
# Usage: window_soak.sh VELVETREEL DATA_DIR [SECONDS]
# SECONDS (default 180, or VELVETREEL_WINDOW_SOAK_SECONDS) is how long the keys go on.
# Exits 77 (skipped) when Xvfb or xdotool are missing.
set -uo pipefail

program=$1
data=$2
seconds=${3:-${VELVETREEL_WINDOW_SOAK_SECONDS:-180}}
# Resident memory may grow this much from the start (after the first keys) to the end.
allowed_growth_kb=4096

source "$(dirname "$0")/../support/shell_checks.sh"
require_tools Xvfb xdotool

# Under AddressSanitizer freed memory is held back to catch late uses; hold back little, so that
# what is measured is what the program keeps.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1

work=$(mktemp -d)
# The window reads the user's configuration file; the test runs on none.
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

"$program" --data "$data" --capture-dir "$work" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
if ! find_program_window; then
    echo "FAILED: no window appeared: $(cat "$work/stderr")"
    exit 1
fi
focus_program_window
sleep 0.5

running() { kill -0 "$program_pid" 2>/dev/null; }
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$program_pid/stat"
}
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status"; }
figures() { echo "$1: CPU $(cpu_seconds) s, resident $(resident_kb) KB, after $SECONDS s"; }

# The notice, then a moment of the show, a resize and a fullscreen toggle, so that everything
# made once (and the largest picture buffers) is made before the first reading.
xdotool key Return
sleep 2
xdotool windowsize "$wid" 1200 900
sleep 0.5
if [ -n "$wm_pid" ]; then
    xdotool key alt+Return
    sleep 0.5
    xdotool key alt+Return
    sleep 0.5
fi
xdotool windowsize "$wid" 960 720
sleep 3
# shellcheck disable=SC2034  # SECONDS is bash's own clock
SECONDS=0
figures start
start_cpu=$(cpu_seconds)
start_kb=$(resident_kb)

# The show's keys, no Esc and no F1; Enter after ? closes the help box.
keys=(z x c space question slash F9 F10 F7 a 1 Tab Up)
RANDOM=1989
presses=0
flooded=no
while [ "$SECONDS" -lt "$seconds" ] && running; do
    key=${keys[RANDOM % ${#keys[@]}]}
    xdotool key "$key"
    presses=$((presses + 1))
    [ "$key" = question ] || [ "$key" = slash ] && sleep 0.3 && xdotool key Return
    if [ "$flooded" = no ] && [ "$SECONDS" -ge $((seconds / 2)) ]; then
        # Thousands of keys at once: the PC's buffer keeps 15, the rest are dropped.
        xdotool type --delay 0 "$(head -c 3000 /dev/zero | tr '\0' 'q')"
        flooded=yes
        figures "after a flood of 3000 keys"
    fi
    if [ $((presses % 97)) -eq 0 ]; then
        sizes=("640 480" "1200 900" "330 210" "960 720")
        # shellcheck disable=SC2086  # the size is two words
        xdotool windowsize "$wid" ${sizes[$(((presses / 97) % 4))]}
        sleep 0.3
        if [ -n "$wm_pid" ]; then
            xdotool key alt+Return
            sleep 0.5
            xdotool key alt+Return
        fi
    fi
    sleep 0.$((RANDOM % 5))
done

if ! running; then
    wait "$program_pid"
    echo "FAILED: the program ended during the soak with status $?: $(tail -3 "$work/stderr")"
    program_pid=""
    exit 1
fi
# Back to the size of the first reading.
xdotool windowsize "$wid" 960 720
sleep 2
figures end
end_cpu=$(cpu_seconds)
end_kb=$(resident_kb)
echo "window soak: $presses key presses in $SECONDS s; CPU $(awk -v a="$start_cpu" -v b="$end_cpu" \
    -v s="$SECONDS" 'BEGIN { printf "%.2f s, %.1f%% of one core", b - a, 100 * (b - a) / s }');" \
    "resident $start_kb KB at the start, $end_kb KB at the end"

failures=0
if [ $((end_kb - start_kb)) -gt "$allowed_growth_kb" ]; then
    echo "FAILED: resident memory grew by $((end_kb - start_kb)) KB"
    failures=1
fi

# Esc takes the show through its ending to the exit.
xdotool windowfocus "$wid" 2>/dev/null
xdotool key Escape
for _ in $(seq 900); do
    running || break
    sleep 0.1
done
if running; then
    echo "FAILED: still running 90 s after Esc"
    exit 1
fi
wait "$program_pid"
status=$?
program_pid=""
if [ "$status" -ne 0 ]; then
    echo "FAILED: exit status $status after Esc: $(tail -3 "$work/stderr")"
    exit 1
fi
if [ -n "$(xdotool search --name '^velvetreel' 2>/dev/null)" ]; then
    echo "FAILED: a window is left"
    exit 1
fi
[ "$failures" -eq 0 ] && echo "ok: the window soak, and Esc through the ending to status 0"
exit "$failures"
