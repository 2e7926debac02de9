#!/usr/bin/env bash
# Prints what the real window costs at the default pace under Xvfb with SDL's software renderer:
# CPU per second of show over 30 s, the same through the ending's waits, and start-up to the
# window on the screen. Not a test: the figures depend on the machine.
# Usage: tests/window/measure_window.sh [path/to/velvetreel] [DATA_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${1:-build/default/velvetreel}
data=${2:-data}
work=$(mktemp -d)
xvfb_pid="" program_pid=""
trap 'kill $program_pid $xvfb_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

start() {
    local began
    began=$(date +%s%N)
    "$program" --data "$data" "$@" >/dev/null 2>&1 &
    program_pid=$!
    until xdotool search --onlyvisible --name '^velvetreel' >/dev/null 2>&1; do sleep 0.005; done
    echo "start-up to the window on the screen: $((($(date +%s%N) - began) / 1000000)) ms"
}

start --keys "wait:Enter"
sleep 3
before=$(ticks)
sleep 30
echo "the show, 30 s: $(percent $(($(ticks) - before)) 30)% of one core"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true

# Esc at frame 30: the countdown, blow-out and smoke take about 10 s; then come the waits
# (2 s, the lights, 3 s, the wipe, 3 s, the title card's 5 s).
start --keys "wait:Enter 30:Esc"
sleep 13
before=$(ticks)
sleep 10
echo "the ending's waits, 10 s: $(percent $(($(ticks) - before)) 10)% of one core"
wait "$program_pid" 2>/dev/null || true
program_pid=""
