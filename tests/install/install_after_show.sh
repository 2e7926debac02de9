#!/usr/bin/env bash
# The README's path, as a new user takes it: scripts/show builds into a fresh folder, then
# cmake --install copies that build into a prefix. A second start with nothing to build says
# nothing of the build. An install after a build that lacks a file stops before it copies
# anything, saying what to run.
# Usage: install_after_show.sh SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/../support/shell_checks.sh"
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELVETREEL_BUILD_DIR=$work/build CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

must_run "$work/first.out" "scripts/show --version" "$source/scripts/show" --version
"$source/scripts/show" --version >"$work/second.out" 2>&1
if [ "$(head -1 "$work/second.out")" = "velvetreel 1.0.0" ] && ! grep -q '^\[' "$work/second.out"; then
    echo "ok: a start with nothing to build prints only the program's own lines"
else
    fail "a start with nothing to build printed: $(cat "$work/second.out")"
fi

if cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    echo "ok: cmake --install after scripts/show"
else
    fail "cmake --install after scripts/show: $(cat "$work/install.log")"
fi
id=io.github.velvetreel.velvetreel
for file in bin/velvetreel bin/velvetreel-picture share/velvetreel/TAMVOREL.INT \
    share/man/man6/velvetreel.6.gz share/man/man6/velvetreel-picture.6.gz \
    share/applications/$id.desktop share/icons/hicolor/256x256/apps/velvetreel.png; do
    [ -s "$work/prefix/$file" ] && echo "ok: $file" || fail "$file is not installed"
done
"$work/prefix/bin/velvetreel" --headless --keys wait:Enter --max-frames 1 >/dev/null 2>&1 &&
    echo "ok: the installed program runs" || fail "the installed program does not run"

# A build that has not made one of the files: nothing at all is installed.
rm "$work/build/packaging/icons/48x48/velvetreel.png"
if cmake --install "$work/build" --prefix "$work/partial" >"$work/partial.log" 2>&1; then
    fail "an install from an incomplete build succeeded"
else
    echo "ok: an install from an incomplete build fails"
fi
[ ! -e "$work/partial" ] && echo "ok: and leaves no tree" ||
    fail "an install from an incomplete build left: $(cd "$work/partial" && find . -type f)"
tr -s ' \n' ' ' <"$work/partial.log" >"$work/partial.said"
grep -qF "the build has not made packaging/icons/48x48/velvetreel.png yet" "$work/partial.said" &&
    grep -qF "cmake --build $work/build" "$work/partial.said" &&
    echo "ok: it names the missing file and the command to run" ||
    fail "it did not say what is missing and what to run: $(cat "$work/partial.log")"

verdict
