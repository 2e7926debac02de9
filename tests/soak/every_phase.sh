#!/usr/bin/env bash
# Ends the real program in every phase and checks it leaves cleanly: exit status 0, the screen
# back in the cleared text mode, nothing left running, and the phase after it never begun.
#
# Each run stops the program under gdb at the first moment of a phase (a breakpoint on the
# function that begins it), then, while it is held there, sends the ending: SIGTERM or SIGINT
# (gdb's `signal`, delivered as the program resumes), or in the window a close request as a
# window manager's close button sends it. Key scripts (--keys) take each run to its phase.
#
# Usage: every_phase.sh headless VELVETREEL DATA_DIR
#        every_phase.sh window VELVETREEL DATA_DIR CLOSE_WINDOW
# Exits 77 (skipped) when gdb, or for the window Xvfb and xdotool, are missing.
set -uo pipefail

mode=$1
program=$2
data=$3
close_window=${4:-}

needed=(gdb)
[ "$mode" = window ] && needed+=(Xvfb xdotool)
source "$(dirname "$0")/../support/shell_checks.sh"
require_tools "${needed[@]}"

work=$(mktemp -d)
# The window reads the user's configuration file; the test runs on none.
export XDG_CONFIG_HOME="$work/no-config"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# LeakSanitizer cannot run under a debugger; everything else of the sanitizers stays on.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

if [ "$mode" = window ]; then
    source "$(dirname "$0")/../support/private_display.sh"
    start_private_display 1024x768x24
    host=()
else
    host=(--headless)
fi

# Whether gdb can hold a program here at all (ptrace may be forbidden in a container).
if ! gdb -q -batch -nx -ex run --args /bin/true >"$work/probe" 2>&1 ||
    ! grep -q "exited normally" "$work/probe"; then
    echo "SKIPPED: gdb cannot run programs here: $(tail -1 "$work/probe")"
    exit 77
fi

# What the host runs at every refresh of the display (70 a second of emulated time), and more
# refreshes than the program takes to leave once asked: half a second.
if [ "$mode" = window ]; then
    refresh_function=velvetreel::host::WindowHost::refresh
else
    refresh_function=velvetreel::host::HeadlessHost::refresh
fi
refreshes_to_leave=35

# run_case NAME ENDING PHASE_FUNCTION NEXT KEYS [OPTION...]
# ENDING: SIGTERM, SIGINT or close. NEXT: the function that begins the phase after it, or
# "refreshes" for a phase that ends by itself, or "-".
run_case() {
    local name=$1 ending=$2 phase=$3 next=$4 keys=$5
    shift 5
    local exit_shot=$work/exit-$name-$ending.txt log=$work/gdb-$name-$ending.log
    local deliver=(-ex "signal $ending")
    if [ "$ending" = close ]; then
        deliver=(-ex "shell $close_window \$(xdotool search --name '^velvetreel' | head -1)"
            -ex continue)
    fi
    local watch_next=()
    if [ "$next" = refreshes ]; then
        # A phase that ends by itself after seconds: more refreshes than a leave takes.
        watch_next=(-ex "break $refresh_function" -ex "ignore 2 $refreshes_to_leave")
    elif [ "$next" != - ]; then
        watch_next=(-ex "break $next")
    fi
    rm -f "$exit_shot"
    timeout 120 gdb -q -batch -nx \
        -ex 'set pagination off' -ex 'set confirm off' \
        -ex 'handle SIGTERM nostop noprint pass' -ex 'handle SIGINT nostop noprint pass' \
        -ex "break $phase" -ex run -ex delete "${watch_next[@]}" "${deliver[@]}" \
        -ex 'echo GDB-DONE\n' -ex kill \
        --args "$program" "${host[@]}" --data "$data" --clock 12:00:00.00 \
        --machine-speed max --max-frames 1000000000 --keys "$keys" \
        --shot "exit=$exit_shot" "$@" >"$log" 2>&1
    local what="$ending in the $name"
    if ! grep -q "^Breakpoint 1, " "$log"; then
        fail "$what: the phase ($phase) was never reached"
        return
    fi
    if grep -q "^Breakpoint 2, " "$log"; then
        fail "$what: the program went on ($next)"
        return
    fi
    if ! grep -q "exited normally\]" "$log"; then
        fail "$what: $(grep -E 'exited with code|terminated with signal|GDB-DONE' "$log" |
            head -1)"
        tail -20 "$log"
        return
    fi
    if ! [ -s "$exit_shot" ] || [ "$(wc -l <"$exit_shot")" -ne 25 ] ||
        grep -q '[^ ]' "$exit_shot"; then
        fail "$what: the program did not leave in the cleared text mode"
        return
    fi
    if [ "$mode" = window ] && [ -n "$(xdotool search --name '^velvetreel' 2>/dev/null)" ]; then
        fail "$what: a window is left"
        return
    fi
    pass "$what: status 0, the text mode, nothing left"
}

endings=(SIGTERM SIGINT)
[ "$mode" = window ] && endings+=(close)

for ending in "${endings[@]}"; do
    run_case notice "$ending" velvetreel::flow::show_notice \
        velvetreel::display::load_scene_picture "wait:Enter"
    run_case show "$ending" velvetreel::scene::draw_flame \
        velvetreel::ending::ending_countdown_step "wait:Enter 300:Esc"
    run_case help-box "$ending" velvetreel::input::show_help_box \
        velvetreel::ending::ending_countdown_step "wait:Enter 30:? wait:Enter 300:Esc"
    run_case countdown "$ending" velvetreel::ending::ending_countdown_step \
        velvetreel::ending::play_blow_out "wait:Enter 30:Esc"
    run_case blow-out "$ending" flare rise_and_fade "wait:Enter 30:Esc"
    run_case smoke "$ending" rise_and_fade velvetreel::ending::play_closing_titles \
        "wait:Enter 30:Esc"
    run_case wipe "$ending" zoom_out_wipe film_strip "wait:Enter 30:Esc"
    run_case title-card "$ending" film_strip refreshes "wait:Enter 30:Esc"
    run_case display-error "$ending" velvetreel::program::show_display_error - \
        "wait:Enter" --video-memory 128
done

verdict
