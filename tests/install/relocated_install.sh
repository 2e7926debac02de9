#!/usr/bin/env bash
# Installs the build into a scratch prefix, moves the whole tree elsewhere, and runs the
# installed program from an unrelated directory: it must find its plane files from where it
# now is. Then, with the plane files taken away, it must say where it looked.
# Usage: relocated_install.sh BUILD_DIR SOURCE_DATA_DIR
set -uo pipefail
source "$(dirname "$0")/../support/shell_checks.sh"
build=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

must_run "$work/install.log" "cmake --install" cmake --install "$build" --prefix "$work/first"
mv "$work/first" "$work/moved"
mkdir "$work/elsewhere" "$work/home"
program=$work/moved/bin/velvetreel
[ -x "$program" ] || { echo "FAILED: no $program"; exit 1; }

# Nothing of the user's or of the machine's may help: no data variable, a fresh home, and XDG
# data directories with no velvetreel in them (a velvetreel installed on this machine is not
# the one under test).
run() {
    (cd "$work/elsewhere" && env -u VELVETREEL_DATA -u XDG_DATA_HOME HOME="$work/home" \
        XDG_DATA_DIRS="$work/nowhere" XDG_CONFIG_HOME="$work/home/.config" "$@")
}

shot_args=(--headless --keys wait:Enter --max-frames 1 --shot 1=frame.txt)
if run "$program" "${shot_args[@]}" 2>"$work/err"; then
    echo "ok: the moved install runs from another directory"
else
    fail "the moved install did not run: $(cat "$work/err")"
fi
mv "$work/elsewhere/frame.txt" "$work/installed.txt" 2>/dev/null
# The same frame from the source tree's plane files: the installed ones were found, not some
# other picture.
run "$program" "${shot_args[@]}" --data "$data" 2>/dev/null
if [ -s "$work/installed.txt" ] && cmp -s "$work/installed.txt" "$work/elsewhere/frame.txt"; then
    echo "ok: it shows the scene of the installed plane files"
else
    fail "the moved install's first frame is not the scene's"
fi

# The window module is found from the moved program's place too.
if [ -e "$build/velvetreel-window.so" ]; then
    run "$program" --version | grep -q '^libraries: SDL 2' &&
        echo "ok: the moved install loads its window module" ||
        fail "the moved install does not load its window module: $(run "$program" --version)"
fi

# Taken away, the plane files are missed: exit status 1, one line naming the file.
rm -f "$work"/moved/share/velvetreel/TAMVOREL.*
rm -f "$work/elsewhere/frame.txt"
run "$program" --headless --keys "wait:Enter wait:Enter" --max-frames 1 >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 1 ] && echo "ok: without its plane files it ends with status 1" ||
    fail "without its plane files the status was $status: $(cat "$work/err")"
grep -q "TAMVOREL" "$work/err" && echo "ok: the error names the plane file" ||
    fail "the error does not name the plane file: $(cat "$work/err")"
places="., $work/moved/share/velvetreel, $work/moved/share/games/velvetreel,"
places+=" $work/home/.local/share/velvetreel, $work/nowhere/velvetreel, $work/moved/bin"
grep -qF "looked for in: $places" "$work/err" && echo "ok: it lists every place it looked in, in order" ||
    fail "the places looked in are not $places: $(cat "$work/err")"

verdict
