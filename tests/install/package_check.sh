#!/usr/bin/env bash
# Installs the Debian package on this machine, runs the installed program as a user would (from
# an unrelated directory, with no options naming its data), and removes the package again,
# checking that nothing of it is left. Needs root (CI runs as root); changes the machine's
# installed packages for its span.
# Usage: package_check.sh PACKAGE.deb SOURCE_DATA_DIR
set -uo pipefail
source "$(dirname "$0")/../support/shell_checks.sh"
deb=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if ! $sudo dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"
    echo "FAILED: dpkg -i"
    $sudo dpkg -r velvetreel >/dev/null 2>&1
    exit 1
fi
pass "dpkg -i $(basename "$deb")"
dpkg-query -L velvetreel | sort >"$work/files"

mkdir "$work/elsewhere" "$work/home"
run() {
    (cd "$work/elsewhere" && env -u VELVETREEL_DATA -u XDG_DATA_HOME -u XDG_DATA_DIRS \
        HOME="$work/home" PATH="/usr/games:$PATH" "$@")
}
[ "$(run sh -c 'command -v velvetreel')" = /usr/games/velvetreel ] && pass "velvetreel is /usr/games/velvetreel" ||
    fail "velvetreel is not found in /usr/games"
if run velvetreel --headless --keys wait:Enter --max-frames 1 --shot 1=first.txt 2>"$work/err"; then
    pass "the installed program runs from another directory"
else
    fail "the installed program did not run: $(cat "$work/err")"
fi
# The first picture of the show, as the source tree's plane files make it.
run velvetreel --headless --keys wait:Enter --max-frames 1 --shot 1=expected.txt --data "$data" \
    2>/dev/null
if [ -s "$work/elsewhere/first.txt" ] && [ "$(wc -l <"$work/elsewhere/first.txt")" -eq 201 ] &&
    cmp -s "$work/elsewhere/first.txt" "$work/elsewhere/expected.txt"; then
    pass "it shows the scene from /usr/share/games/velvetreel"
else
    fail "its first picture is not the scene's"
fi
run velvetreel --version >"$work/version" && grep -q "^libraries: SDL 2" "$work/version" &&
    pass "$(head -1 "$work/version"), $(sed -n 2p "$work/version")" || fail "--version: $(cat "$work/version")"
run velvetreel-picture --help >/dev/null && pass "velvetreel-picture runs" || fail "velvetreel-picture"
man -w velvetreel >/dev/null 2>&1 && pass "man velvetreel finds its page" ||
    { command -v man >/dev/null && fail "man velvetreel finds no page"; }

if $sudo dpkg -r velvetreel >"$work/dpkg.log" 2>&1; then
    pass "dpkg -r velvetreel"
else
    cat "$work/dpkg.log"
    fail "dpkg -r"
fi
status=$(dpkg-query -W -f='${Status}' velvetreel 2>/dev/null)
[ "${status% *}" = "${status}" ] || [ "${status##* }" = not-installed ] ||
    fail "after dpkg -r the package is still $status"
left=0
while read -r file; do
    # Directories that other packages share stay; velvetreel's own go.
    if [ -e "$file" ] && ! { [ -d "$file" ] && [ "${file#*velvetreel}" = "$file" ]; }; then
        echo "left behind: $file"
        left=$((left + 1))
    fi
done <"$work/files"
[ "$left" -eq 0 ] && pass "nothing of the package is left" || fail "$left files left behind"

verdict
