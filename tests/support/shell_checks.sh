# Sourced by the tests written in shell: the tools they need and their verdicts.
# A test counts its failures in $failures and ends with `verdict`.

# require_tools TOOL...: skips the test (exit 77) when one of them is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed"
            exit 77
        fi
    done
}

failures=0
pass() { echo "ok: $*"; }
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# check NAME VALUE OP LIMIT: a number against a limit, e.g. check "notice" 0.97 ">" 0.9
check() {
    if awk "BEGIN { exit !(($2) $3 ($4)) }"; then
        pass "$1: $2 $3 $4"
    else
        fail "$1: $2, wanted $3 $4"
    fi
}
# expect WHAT GOT WANTED: two words the same
expect() {
    if [ "$2" = "$3" ]; then pass "$1: $2"; else fail "$1: got \"$2\", wanted \"$3\""; fi
}
# same_file WHAT A B: two files byte for byte
same_file() {
    if cmp -s "$2" "$3"; then pass "$1"; else fail "$1: $2 and $3 differ"; fi
}
# must_run LOG WHAT COMMAND...: a step the rest of the test stands on, its output into LOG; when
# it fails the test ends there, showing LOG.
must_run() {
    local log=$1 what=$2
    shift 2
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "FAILED: $what"
        exit 1
    fi
}
# verdict: the test's end, its status 1 when a check failed.
verdict() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failed"
        exit 1
    fi
    echo "all passed"
}
