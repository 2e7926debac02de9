#!/usr/bin/env bash
# A window session replayed headless: the real program in its window on a private X server,
# driven by real key presses (xdotool through XTEST) with --save-keys; paused at a frame and a
# Ctrl+F5 raw screenshot taken there; fast-forwarded a while; then the session file replayed
# headless. The replay's shot of the paused frame and its final screen must be the window's,
# byte for byte. A second session ends by closing the window in the show.
#
# Usage: session_replay.sh VELVETREEL DATA_DIR CLOSE_WINDOW
# Exits 77 (skipped) when the X tools are missing.
set -uo pipefail

program=$1
data=$2
close_window=$3

source "$(dirname "$0")/../support/shell_checks.sh"
require_tools Xvfb xdotool

work=$(mktemp -d)
program_pid=""
xvfb_pid=""
wm_pid=""

cleanup() {
    stop_private_display
    if [ -n "${VELVETREEL_KEEP:-}" ]; then cp -r "$work" "$VELVETREEL_KEEP"; fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/private_display.sh"
start_private_display 1280x1024x24 wm
unset SDL_RENDER_DRIVER # the window's own choice

# start_session NAME [OPTION...]: the window with its session saved to $work/NAME.keys.
start_session() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    "$program" --data "$data" --capture-dir "$work/$name" --save-keys "$work/$name.keys" \
        --shot "final=$work/$name-window-final.png" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    program_pid=$!
    if ! find_program_window; then
        fail "no window appeared: $(cat "$work/$name.err")"
        exit 1
    fi
    focus_program_window
    sleep 0.5
}

press() { # KEY [SECONDS to wait after]
    xdotool key "$1"
    sleep "${2:-0.5}"
}

# --- A session: the show steered, paused, a screenshot, fast-forward, the ending ----------
start_session one
press Return 1.5
press x 0.8
press z 0.6
press question 0.8 # the help box: a key it throws away, then Enter closes it
press a 0.3
press Return 0.6
press F9 0.6
press Pause 0.3
title=""
for _ in $(seq 50); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null)
    [[ "$title" == *"paused at frame"* ]] && break
    sleep 0.1
done
frame=$(sed -n 's/.*paused at frame \([0-9]*\).*/\1/p' <<<"$title")
if [ -n "$frame" ]; then
    pass "paused at the end of frame $frame (title: $title)"
else
    fail "no pause at a frame: the title is \"$title\""
fi
press ctrl+F5 0.8
raw=$(head -1 "$work/one.out")
press Pause 0.5
xdotool keydown alt+F12
sleep 0.5
xdotool keyup F12 alt
sleep 0.5
press c 0.5
press Escape 0.1
wait_for_exit 120
if [ "${status:-still running}" = 0 ]; then pass "the session ended: status 0"; else
    fail "the session: status ${status:-still running}: $(cat "$work/one.err")"
fi
[ -s "$work/one.keys" ] && pass "session saved: $(grep -vc '^#' "$work/one.keys") lines" ||
    fail "no session file: $(cat "$work/one.out" "$work/one.err")"
grep -q '^clock ' "$work/one.keys" && pass "the clock the run started at is saved" ||
    fail "no clock in the session file"

"$program" --headless --data "$data" --replay "$work/one.keys" \
    --shot "${frame:-1}=$work/one-replay-frame.png" --shot "final=$work/one-replay-final.png" \
    >"$work/one-replay.out" 2>"$work/one-replay.err" ||
    fail "the headless replay: $(cat "$work/one-replay.err")"
if [ -n "$raw" ] && [ -s "$raw" ]; then
    same_file "the paused frame's Ctrl+F5 raw screenshot is the replay's shot of frame $frame" \
        "$raw" "$work/one-replay-frame.png"
else
    fail "no Ctrl+F5 screenshot: $(cat "$work/one.out")"
fi
same_file "the window's final screen is the replay's" "$work/one-window-final.png" \
    "$work/one-replay-final.png"

# --- A session closed in the show: it leaves as F1 would, at the frame it would -----------
start_session two
press Return 1.5
press x 1.2
"$close_window" "$wid"
wait_for_exit 20
if [ "${status:-still running}" = 0 ]; then pass "closed in the show: status 0"; else
    fail "closed in the show: status ${status:-still running}"
fi
grep -q ':F1$' "$work/two.keys" && pass "the close is saved as F1" ||
    fail "the close is not in the session file: $(cat "$work/two.keys")"
"$program" --headless --data "$data" --replay "$work/two.keys" \
    --shot "final=$work/two-replay-final.png" >/dev/null 2>"$work/two-replay.err" ||
    fail "the second replay: $(cat "$work/two-replay.err")"
same_file "closed in the show: the final screens are the same" "$work/two-window-final.png" \
    "$work/two-replay-final.png"

# What was watched, as a recording, in one command. (Not the first session: its fast-forward
# ran through a day of the show in a second and a half.)
if "$program" --headless --data "$data" --replay "$work/two.keys" --record "$work/two.gif" \
    >/dev/null 2>"$work/two-record.err" && [ -s "$work/two.gif" ]; then
    pass "the session recorded headless: $(stat -c %s "$work/two.gif") bytes"
else
    fail "the session not recorded: $(cat "$work/two-record.err")"
fi

verdict
