#!/usr/bin/env bash
# A headless run loads no library of the window's: the program needs only the C and C++
# runtimes, libpng and libz (and a sanitizer's runtime, in such a build), and nothing more is
# loaded during a whole run, as the dynamic linker itself reports every object it starts. The
# same report for --version, which loads the window module, shows SDL: the check sees what is
# loaded at run time.
# Usage: headless_libraries.sh VELVETREEL DATA_DIR
set -uo pipefail
source "$(dirname "$0")/../support/shell_checks.sh"
program=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
allowed='/(ld-linux[^/]*|libc|libm|libstdc\+\+|libgcc_s|libpng16|libz|lib(a|ub|l|t)san)\.so[.0-9]*$'

needed=$(ldd "$program" | awk '$1 !~ /^linux-vdso/ { print ($3 != "" ? $3 : $1) }')
unexpected=$(grep -Ev "$allowed" <<<"$needed")
[ -z "$unexpected" ] && echo "ok: the program needs only: $(xargs -n1 basename <<<"$needed" | xargs)" ||
    fail "the program needs more than the runtimes, libpng and libz: $(xargs <<<"$unexpected")"

# The objects the dynamic linker starts, at the program's start and at any later load.
started() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: //p' | sort -u; }
(cd "$work" && started "$program" --headless --data "$data" --clock 21:30:00.00 \
    --keys "wait:Enter 30:X 60:Z 120:? wait:Enter 200:Esc" --record show.gif --shot final=end.png) \
    >"$work/headless"
[ -s "$work/end.png" ] && [ -s "$work/show.gif" ] || fail "the headless run did not end with its shot and recording"
unexpected=$(grep -Ev "$allowed" "$work/headless")
[ -s "$work/headless" ] && [ -z "$unexpected" ] && echo "ok: a whole headless run loads nothing more" ||
    fail "a headless run loaded: $(xargs <"$work/headless")"

started "$program" --version >"$work/version"
if grep -q '/libSDL2' "$work/version"; then
    echo "ok: --version loads the window module and SDL with it"
else
    fail "--version loaded no SDL, so the check could not see it: $(xargs <"$work/version")"
fi
verdict
