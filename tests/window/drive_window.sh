#!/usr/bin/env bash
# Runs the real program in its window on a private X server and drives it with real key presses
# (xdotool through XTEST): the notice, a key, the scene, Ctrl+F5, Alt+Enter, X and Z, Esc through
# the ending to the exit; then closing the window and SIGTERM. Window screenshots are compared
# with what the headless runner shows for the same screens.
#
# Usage: drive_window.sh VELVETREEL DATA_DIR CLOSE_WINDOW
# Exits 77 (skipped) when the X tools are missing. Set VELVETREEL_WINDOW_SHOTS=DIR to keep the
# screenshots.
set -uo pipefail

program=$1
data=$2
close_window=$3

source "$(dirname "$0")/../support/shell_checks.sh"
require_tools Xvfb xdotool xwininfo xprop import convert compare identify

work=$(mktemp -d)
# The window reads the user's configuration file; the test runs on none.
export XDG_CONFIG_HOME="$work/no-config"
program_pid=""
xvfb_pid=""
wm_pid=""

cleanup() {
    stop_private_display
    if [ -n "${VELVETREEL_WINDOW_SHOTS:-}" ]; then
        mkdir -p "$VELVETREEL_WINDOW_SHOTS"
        cp "$work"/*.png "$VELVETREEL_WINDOW_SHOTS"/ 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../support/private_display.sh"
start_private_display 1280x1024x24 wm

clock=(--clock 12:00:00.00)

# What the headless runner shows: the notice, and the scene with the performer at rest.
"$program" --headless --data "$data" "${clock[@]}" --keys "wait:Enter" \
    --shot "wait1=$work/headless-notice.png" --shot "100=$work/headless-scene.png" \
    --max-frames 100 || fail "the headless reference run"

start_window() {
    mkdir -p "$work/capture"
    local started
    started=$(date +%s%N)
    "$program" --data "$data" "${clock[@]}" --capture-dir "$work/capture" --no-messages "$@" \
        >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    if ! find_program_window; then
        fail "no window appeared: $(cat "$work/stderr")"
        exit 1
    fi
    start_up_ms=$((($(date +%s%N) - started) / 1000000))
    focus_program_window
    sleep 0.5
}

window_gone() { [ -z "$(xdotool search --name '^velvetreel' 2>/dev/null)" ]; }

shot() { import -window "$wid" "$work/$1.png"; }
size_of() { identify -format '%wx%h' "$1"; }

# similarity SHOT REFERENCE [CROP]: normalised cross-correlation of a window screenshot (or the
# CROP of it where the picture lies) with a screen picture enlarged to the same size.
similarity() {
    local shot=$1 reference=$2
    if [ -n "${3:-}" ]; then
        convert "$shot" -crop "$3" +repage "$work/cropped.png"
        shot=$work/cropped.png
    fi
    convert "$reference" -filter point -resize "$(size_of "$shot")!" "$work/enlarged.png"
    compare -metric NCC "$shot" "$work/enlarged.png" null: 2>&1 | awk '{ print $1 }'
}

# region_change A B CROP: how many pixels of CROP differ clearly between two screenshots.
region_change() {
    convert "$1" -crop "$3" +repage "$work/region-a.png"
    convert "$2" -crop "$3" +repage "$work/region-b.png"
    compare -metric AE -fuzz 12% "$work/region-a.png" "$work/region-b.png" null: 2>&1 |
        awk '{ print int($1) }'
}

# In a 960 x 720 window each screen pixel is 3 across and 3.6 down.
region() { # x y width height in screen pixels
    awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" \
        'BEGIN { printf "%dx%d+%d+%d", w * 3, h * 3.6, x * 3, y * 3.6 }'
}
# The left of the hands only: the wall's flickering lights reach into the rest.
hands=$(region 79 90 24 18)
mouth=$(region 82 84 17 6)

# Most pixels of REGION that change between any two of the SHOTS.
most_change() {
    local crop=$1 first=$2 most=0 n
    shift 2
    for other in "$@"; do
        n=$(region_change "$work/$first.png" "$work/$other.png" "$crop")
        [ "$n" -gt "$most" ] && most=$n
    done
    echo "$most"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }

# --- No display: a one-line error that suggests --headless, status 2 -----------------------
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --data "$data" \
    >"$work/stdout" 2>"$work/stderr" </dev/null &
program_pid=$!
wait_for_exit 10
check "no display: status" "${status:-still running}" "==" 2
if [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q -- --headless "$work/stderr"; then
    pass "no display: $(cat "$work/stderr")"
else
    fail "no display: wanted one line suggesting --headless, got: $(cat "$work/stderr")"
fi

# --- The whole show, driven by keys -------------------------------------------------------
start_window
echo "start-up to the window on the screen: ${start_up_ms} ms"
[ "$(size_of "$work/headless-notice.png")" = 640x400 ] || fail "headless notice size"
shot window-notice
[ "$(size_of "$work/window-notice.png")" = 960x720 ] && pass "the window opens at 960x720" ||
    fail "the window is $(size_of "$work/window-notice.png"), not 960x720"
check "notice like the headless notice" "$(similarity "$work/window-notice.png" \
    "$work/headless-notice.png")" ">" 0.9
# A dock matches the window to its desktop entry by the window's class: both the same name.
entry_class=$(sed -n 's/^StartupWMClass=//p' \
    "$(dirname "$0")/../../packaging/io.github.velvetreel.velvetreel.desktop")
window_class=$(xprop -id "$wid" WM_CLASS)
[ -n "$entry_class" ] && [ "$window_class" = "WM_CLASS(STRING) = \"$entry_class\", \"$entry_class\"" ] &&
    pass "the window's class is the desktop entry's: $window_class" ||
    fail "the window's class, $window_class, is not the desktop entry's ${entry_class:-(none)}"

xdotool key Return
sleep 3
shot window-scene
scene_likeness=$(similarity "$work/window-scene.png" "$work/headless-scene.png")
check "scene like the headless scene" "$scene_likeness" ">" 0.8
check "scene unlike the notice" "$(similarity "$work/window-scene.png" \
    "$work/headless-notice.png")" "<" "$scene_likeness - 0.3"

ticks_before=$(cpu_ticks)
sleep 10
ticks_after=$(cpu_ticks)
echo "CPU at the default pace, 10 s of the show: $(awk -v t=$((ticks_after - ticks_before)) \
    -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * t / hz / 10 }')% of one core"

xdotool key ctrl+F5
sleep 1
shot window-after-screenshot-key
mapfile -t written <"$work/stdout"
if [ "${#written[@]}" -eq 2 ] && [ -s "${written[0]}" ] && [ -s "${written[1]}" ]; then
    pass "Ctrl+F5 wrote ${written[*]}"
    [ "$(size_of "${written[0]}")" = 320x200 ] && pass "raw screenshot 320x200" ||
        fail "raw screenshot is $(size_of "${written[0]}")"
    [ "$(size_of "${written[1]}")" = 1600x1200 ] && pass "enlarged screenshot 1600x1200" ||
        fail "enlarged screenshot is $(size_of "${written[1]}")"
    check "Ctrl+F5's picture like the window" "$(similarity \
        "$work/window-after-screenshot-key.png" "${written[0]}")" ">" 0.8
    cp "${written[0]}" "$work/capture-raw.png"
else
    fail "Ctrl+F5 printed ${#written[@]} paths: ${written[*]:-nothing}"
fi

if [ -n "$wm_pid" ]; then
    xdotool key alt+Return
    sleep 1.5
    shot window-fullscreen
    size=$(size_of "$work/window-fullscreen.png")
    if [ "$size" = 1280x1024 ]; then
        pass "Alt+Enter: fullscreen 1280x1024"
        # 4:3 in 1280 x 1024: the picture 1280 x 960, bands of 32 rows above and below.
        check "fullscreen picture like the headless scene" "$(similarity \
            "$work/window-fullscreen.png" "$work/headless-scene.png" 1280x960+0+32)" ">" 0.8
        band=$(convert "$work/window-fullscreen.png" -crop 1280x32+0+0 -format '%[fx:maxima]' info:)
        check "letterbox band black" "$band" "==" 0
    else
        fail "Alt+Enter: the window is $size, not the whole 1280x1024 screen"
    fi
    xdotool key alt+Return
    sleep 1.5
    shot window-windowed-again
    [ "$(size_of "$work/window-windowed-again.png")" = 960x720 ] &&
        pass "Alt+Enter again: 960x720" ||
        fail "Alt+Enter again: $(size_of "$work/window-windowed-again.png")"
else
    echo "skipped: Alt+Enter, no window manager to grant fullscreen (evilwm is not installed)"
fi

# At rest the hands and mouth hold still; playing (X) moves the hands, singing (Z) the mouth.
for i in 1 2 3 4; do
    shot "rest-$i"
    sleep 0.4
done
xdotool key x
sleep 0.5
for i in 1 2 3 4 5 6 7 8; do
    shot "playing-$i"
    sleep 0.4
done
xdotool key z
sleep 0.5
for i in 1 2 3 4 5 6 7 8; do
    shot "singing-$i"
    sleep 0.4
done
rest_hands=$(most_change "$hands" rest-1 rest-2 rest-3 rest-4)
rest_mouth=$(most_change "$mouth" rest-1 rest-2 rest-3 rest-4)
check "X moves the hands" "$(most_change "$hands" rest-1 playing-{1..8})" ">" "$rest_hands + 200"
check "Z moves the mouth" "$(most_change "$mouth" rest-1 singing-{1..8})" ">" "$rest_mouth + 60"

xdotool key Escape
ticks_before=$(cpu_ticks)
sleep 6
shot window-ending
sleep 4
ticks_after=$(cpu_ticks)
echo "CPU through the ending's countdown, blow-out and waits, 10 s: $(awk \
    -v t=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * t / hz / 10 }')% of one core"
wait_for_exit 90
check "Esc through the ending to the exit: status" "${status:-still running}" "==" 0
window_gone && pass "the window is gone" || fail "a window is left"

# --- Ways out -----------------------------------------------------------------------------
start_window
xdotool key Return
sleep 2
"$close_window" "$wid"
wait_for_exit 10
check "closing the window in the show: status" "${status:-still running}" "==" 0

start_window
xdotool key Return
sleep 1.5
xdotool key Escape
sleep 7
"$close_window" "$wid"
wait_for_exit 10
check "closing the window in the ending: status" "${status:-still running}" "==" 0

# Without the display the scene needs: the display-error screen, then out on a key or a close.
"$program" --headless --data "$data" "${clock[@]}" --adapter cga --keys "wait:Enter wait:Enter" \
    --shot "wait2=$work/headless-display-error.png" || fail "the headless display-error run"
start_window --adapter cga
xdotool key Return
sleep 1.5
shot window-display-error
check "display-error screen like the headless one" "$(similarity \
    "$work/window-display-error.png" "$work/headless-display-error.png")" ">" 0.9
xdotool key Return
wait_for_exit 10
check "a key on the display-error screen: status" "${status:-still running}" "==" 0

start_window --adapter cga
xdotool key Return
sleep 1.5
"$close_window" "$wid"
wait_for_exit 10
check "closing the window on the display-error screen: status" "${status:-still running}" "==" 0

start_window
kill -TERM "$program_pid"
wait_for_exit 10
check "SIGTERM at the notice: status" "${status:-still running}" "==" 0

start_window
"$close_window" "$wid"
wait_for_exit 10
check "closing the window at the notice: status" "${status:-still running}" "==" 0

verdict
