# Sourced by the window tests: a private Xvfb display for this test alone.
# start_private_display SIZE [wm] needs $work (a scratch directory); it sets xvfb_pid and, with
# "wm", wm_pid, exports DISPLAY and the SDL drivers, and skips the test (exit 77) without Xvfb.
# -noreset keeps the server accepting clients when its last one leaves.
start_private_display() {
    # Emptied first: a second display's number must not be read from the file the first wrote,
    # before the new server's shell has opened it anew.
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    if ! [ -s "$work/display" ]; then
        echo "SKIPPED: Xvfb did not start: $(tail -1 "$work/xvfb.log")"
        exit 77
    fi
    export DISPLAY=":$(head -1 "$work/display")"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
    # Fullscreen is the window manager's to grant; a small one stands in for the desktop's.
    if [ "${2:-}" = wm ] && command -v evilwm >/dev/null; then
        evilwm >/dev/null 2>&1 &
        wm_pid=$!
        sleep 0.5
    fi
}

# find_program_window: waits up to ten seconds for the program's window to be shown and sets wid;
# returns 1 when none appears.
find_program_window() {
    wid=""
    for _ in $(seq 1000); do
        wid=$(xdotool search --onlyvisible --name '^velvetreel' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.01
    done
    [ -n "$wid" ]
}

focus_program_window() {
    xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}

# wait_for_exit SECONDS: waits that long at most for the program ($program_pid, started in the
# background by the test) to end; sets $status, empty while it still runs.
wait_for_exit() {
    status=""
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$program_pid" 2>/dev/null; then
            wait "$program_pid"
            status=$?
            program_pid=""
            return
        fi
        sleep 0.1
    done
}

# stop_private_display: ends the program under test ($program_pid), the window manager and the
# display, those of them that run, and waits for them. For the test's cleanup.
stop_private_display() {
    [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
