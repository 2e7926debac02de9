#!/usr/bin/env bash
# Installs the build into a scratch root and checks that everything lands where a desktop looks
# for it: the program, its plane files, the manual page, the desktop entry and its icons.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/../support/shell_checks.sh"
build=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
id=io.github.velvetreel.velvetreel

must_run "$root.log" "cmake --install" env DESTDIR="$root" cmake --install "$build" --prefix /usr

for file in usr/bin/velvetreel usr/bin/velvetreel-picture \
    usr/share/velvetreel/TAMVOREL.BLU usr/share/velvetreel/TAMVOREL.GRN \
    usr/share/velvetreel/TAMVOREL.RED usr/share/velvetreel/TAMVOREL.INT \
    usr/share/man/man6/velvetreel.6.gz usr/share/man/man6/velvetreel-picture.6.gz \
    usr/share/applications/$id.desktop \
    usr/share/metainfo/$id.metainfo.xml; do
    [ -s "$root/$file" ] && echo "ok: $file" || fail "$file is missing"
done
for size in 16 32 48 256; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/velvetreel.png
    if [ -s "$root/$icon" ]; then
        if command -v identify >/dev/null; then
            [ "$(identify -format '%wx%h' "$root/$icon")" = "${size}x${size}" ] &&
                echo "ok: $icon" || fail "$icon is not ${size}x${size}"
        else
            echo "ok: $icon"
        fi
    else
        fail "$icon is missing"
    fi
done

# The checkers' every word counts: a warning or a hint is a failure too.
desktop=$root/usr/share/applications/$id.desktop
if [ -s "$desktop" ]; then
    grep -qx 'Exec=velvetreel' "$desktop" || fail "the desktop entry does not start velvetreel"
    grep -qx 'Icon=velvetreel' "$desktop" || fail "the desktop entry does not name its icon"
    # Docks match the running window to its entry by this class, which the window sets.
    grep -qx "StartupWMClass=$id" "$desktop" || fail "the desktop entry's StartupWMClass is not $id"
    if command -v desktop-file-validate >/dev/null; then
        said=$(desktop-file-validate "$desktop" 2>&1)
        [ $? -eq 0 ] && [ -z "$said" ] && echo "ok: desktop-file-validate" ||
            fail "desktop-file-validate: $said"
    else
        echo "skipped: desktop-file-validate is not installed"
    fi
fi
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [ -s "$metainfo" ]; then
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not name the desktop entry"
    grep -q "<icon type=\"stock\">velvetreel</icon>" "$metainfo" ||
        fail "the metainfo does not name the icon"
    for image in $(grep -o 'docs/images/[a-z0-9-]*\.png' "$metainfo"); do
        [ -s "$source/$image" ] || fail "the metainfo shows $image, which the project does not have"
    done
    if command -v appstreamcli >/dev/null; then
        said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
        [ $? -eq 0 ] && ! grep -qE '^[EWI]:' <<<"$said" && echo "ok: appstreamcli validate" ||
            fail "appstreamcli validate: $said"
    else
        echo "skipped: appstreamcli is not installed"
    fi
fi

if [ -s "$root/usr/share/man/man6/velvetreel.6.gz" ]; then
    manual=$root/velvetreel.6
    gzip -dc "$root/usr/share/man/man6/velvetreel.6.gz" >"$manual"
    grep -qE '@[A-Z_]+@' "$manual" && fail "the manual page has unfilled @names@"
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
    [ -z "$warnings" ] && echo "ok: the manual page formats cleanly" ||
        fail "groff: $warnings"
    # Every option the program lists is in its manual page.
    text=$(groff -man -Tascii "$manual" 2>/dev/null | sed 's/.\x08//g')
    for option in $("$root/usr/bin/velvetreel" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -qF -- "$option" <<<"$text" || fail "the manual page does not describe $option"
    done
fi

# The window module, where the installed program finds it from its own place.
if [ -e "$build/velvetreel-window.so" ]; then
    module=$(find "$root/usr" -name velvetreel-window.so)
    [ -n "$module" ] && echo "ok: ${module#"$root/"}" || fail "the window module is not installed"
    "$root/usr/bin/velvetreel" --version | grep -q '^libraries: SDL 2' &&
        echo "ok: the installed program loads its window module" ||
        fail "the installed program does not load its window module: $("$root/usr/bin/velvetreel" --version)"
fi

verdict
