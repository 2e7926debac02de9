#!/usr/bin/env bash
# The compiler launcher of every file the build compiles (cmake/Layers.cmake). It runs the compile
# as asked, then reads the compiler's own list of the headers the file used (its -MF file) and
# fails the compile when
#   - a header of the project was reached other than through an include folder the command line
#     names (the layer folders of build/layers/, tests/, tools/...), the file's own folder or a
#     header forced in with -include: a path relative to the file climbing out of its folder, an
#     absolute path, a path through a folder and back out of it;
#   - a header of a guarded library (SDL's, Emscripten's) was reached without its folder named on
#     the command line, as it is for the targets that link the library, or given with --may-see.
# Paths are compared as written, never through their links: a layer folder's link to a header
# counts as the layer's.
#
# Usage: check_includes.sh PROJECT_DIR [--guard PATH]... [--may-see PATH]... -- COMPILER ARGS...
set -uo pipefail

project=$(realpath -ms -- "$1")
shift
guards=()
may_see=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
        --guard) guards+=("$(realpath -ms -- "$2")") ;;
        --may-see) may_see+=("$(realpath -ms -- "$2")") ;;
        *) echo "check_includes.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
shift

"$@" || exit

depfile=""
object=""
source=""
roots=()
forced=()
# The command's words, those of its response files (@FILE, as Emscripten's builds pass the
# include folders) among them.
args=()
for arg in "$@"; do
    if [[ $arg == @* ]] && [ -f "${arg#@}" ]; then
        read -r -a words < <(tr '\n' ' ' <"${arg#@}")
        for word in "${words[@]}"; do
            word=${word#\"}
            args+=("${word%\"}")
        done
    else
        args+=("$arg")
    fi
done
for ((i = 1; i < ${#args[@]}; ++i)); do
    next=${args[i + 1]:-}
    case ${args[i]} in
        -MF) depfile=$next; ((++i)) ;;
        -o) object=$next; ((++i)) ;;
        -c) source=$next; ((++i)) ;;
        -include) forced+=("$next"); ((++i)) ;;
        -I | -isystem | -iquote | -idirafter) roots+=("$next"); ((++i)) ;;
        -I?*) roots+=("${args[i]#-I}") ;;
        -isystem?*) roots+=("${args[i]#-isystem}") ;;
    esac
done
[ -z "$source" ] && source=${args[${#args[@]} - 1]}
[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0

# inside PATH FOLDER...: whether PATH is one of the folders or below one of them.
inside() {
    local path=$1 folder
    shift
    for folder in "$@"; do
        [ "$path" = "$folder" ] || [[ $path == "$folder"/* ]] && return 0
    done
    return 1
}

mapfile -t roots < <([ ${#roots[@]} -gt 0 ] && realpath -ms -- "${roots[@]}")
mapfile -t forced < <([ ${#forced[@]} -gt 0 ] && realpath -ms -- "${forced[@]}")
# A unity source (CMake's, of the tests) stands for the files it includes by their paths: those
# and their folders are its own.
own_files=("$(realpath -ms -- "$source")")
if [[ $source == */Unity/unity_*.cxx ]]; then
    mapfile -t -O 1 own_files < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$source" |
        xargs -r realpath -ms --)
fi
own_folders=()
for file in "${own_files[@]}"; do
    own_folders+=("${file%/*}")
done
# The targets and continuation marks of the rule are not headers.
mapfile -t headers < <(tr -s ' \\' '\n\n' <"$depfile" | grep -v -e ':$' -e '^$' |
    xargs -r realpath -ms --)

refused=()
for header in "${headers[@]}"; do
    if inside "$header" "$project"; then
        folder=${header%/*}  # the paths are absolute: no fork for dirname
        for own in "${own_folders[@]}" ""; do
            [ "$folder" = "$own" ] && break
        done
        [ -n "$own" ] && continue
        inside "$header" "${own_files[@]}" "${roots[@]}" "${forced[@]}" && continue
        # Below the file's folder, by a name that one of the include folders gives the same
        # header by: the folder was looked in first, and found what the layer sees anyway.
        same=false
        for own in "${own_folders[@]}"; do
            inside "$header" "$own" || continue
            for root in "${roots[@]}"; do
                candidate=$root/${header#"$own"/}
                [ -e "$candidate" ] && [ "$(realpath -- "$candidate")" = "$(realpath -- "$header")" ] &&
                    same=true
            done
        done
        $same && continue
        refused+=("$header, a header of the project reached by a path of its own instead of through the include folders its layer sees")
    elif [ ${#guards[@]} -gt 0 ] && inside "$header" "${guards[@]}"; then
        named=false
        for guard in "${guards[@]}"; do
            inside "$header" "$guard" || continue
            for root in "${roots[@]}" "${may_see[@]}"; do
                inside "$root" "$guard" && named=true
            done
        done
        $named && continue
        refused+=("$header, a header of a library this part of the system does not use")
    fi
done
[ ${#refused[@]} -eq 0 ] && exit 0

# The first is the one to mend; the headers it brought in follow from it.
echo "$source: includes ${refused[0]}" >&2
[ ${#refused[@]} -gt 1 ] && echo "$source: and $((${#refused[@]} - 1)) more headers so" >&2
[ -n "$object" ] && rm -f "$object"
rm -f "$depfile"
exit 1
