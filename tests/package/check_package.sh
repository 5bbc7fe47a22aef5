#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks what it installs and what it depends
# on, has lintian check it, validates the desktop entry, the AppStream metadata, the start-at-
# logon entry, the copyright file and the manual page, and starts the program named by its
# desktop entry's Exec from the unpacked package.
# Usage: check_package.sh <build folder> <zarvo-autostart-entry program>
set -euo pipefail
build="$1"
autostart_entry="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_tree="$(cd "$here/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/zarvo-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "building the package"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack did not build the package"
}
package="$(ls "$work"/out/zarvo_*.deb)"
echo "package: $(basename "$package")"

contents="$(dpkg-deb -c "$package")"
metainfo_path=./usr/share/metainfo/example.zarvo.Zarvo.metainfo.xml
for path in ./usr/bin/Zarvo ./usr/share/applications/zarvo.desktop \
    ./usr/share/icons/hicolor/scalable/apps/zarvo.svg "$metainfo_path" \
    ./usr/share/man/man1/Zarvo.1.gz ./usr/share/doc/zarvo/changelog.gz ./usr/share/doc/zarvo/copyright; do
    grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
done
readonly ICON_SIZES=(16 22 24 32 48 64 128 256)
for size in "${ICON_SIZES[@]}"; do
    path=./usr/share/icons/hicolor/${size}x${size}/apps/zarvo.png
    grep -qF " $path" <<<"$contents" || fail "the package lacks the $size px icon $path"
done

[[ "$(dpkg-deb -f "$package" Version)" == "0.5.0.0" ]] || fail "wrong version"
depends="$(dpkg-deb -f "$package" Depends)"
for library in libqt6widgets6 libqt6charts6 libqt6svg6 libcurl4 libpugixml1v5 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

recommends="$(dpkg-deb -f "$package" Recommends)"
for wanted in qt6-wayland sound-theme-freedesktop "fonts-noto-cjk | fonts-wqy-microhei" qt6-translations-l10n; do
    [[ "$recommends" == *"$wanted"* ]] || fail "Recommends lacks $wanted: $recommends"
done

# lintian as a Debian maintainer runs it. Info tags count too: one that is no fault may only be
# overridden, with a comment line giving the reason, in the package's overrides file.
echo "running lintian"
lintian_status=0
lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$package" \
    >"$work/lintian.log" 2>&1 || lintian_status=$?
# As root, lintian also says that it runs as root.
lintian_report="$(grep -v '^running with root privileges' "$work/lintian.log" || true)"
[[ $lintian_status -eq 0 && -z "$lintian_report" ]] ||
    fail "lintian (status $lintian_status) reports: $lintian_report"

dpkg-deb -x "$package" "$work/root"
overrides="$work/root/usr/share/lintian/overrides/zarvo"
if [[ -e "$overrides" ]]; then
    previous=""
    while IFS= read -r line; do
        if [[ -n "$line" && "$line" != \#* ]]; then
            [[ "$previous" == \#?* ]] || fail "the lintian override '$line' has no reason above it"
            tag="${line#zarvo: }"
            tag="${tag%% *}"
            [[ "$(lintian-explain-tags "$tag")" =~ Visibility:\ (info|pedantic) ]] ||
                fail "the lintian override of $tag hides more than an info tag"
        fi
        previous="$line"
    done <"$overrides"
fi

# The program is built with the stack protector (lintian checks the other hardening flags).
symbols="$(readelf -W --dyn-syms "$work/root/usr/bin/Zarvo")"
grep -q ' __stack_chk_fail@' <<<"$symbols" ||
    fail "the program is built without the stack protector"

# The changelog is the package's: its newest entry is this version, of the metainfo's release
# date. It and the manual page are compressed as gzip -n -9 does: no name, no time, and the
# "maximum compression" flag.
changelog="$work/root/usr/share/doc/zarvo/changelog.gz"
entry_version="$(gzip -dc "$changelog" | dpkg-parsechangelog -l - -S Version)"
[[ "$entry_version" == "$(dpkg-deb -f "$package" Version)" ]] ||
    fail "the changelog's newest entry is $entry_version"
entry_date="$(date -u -d "$(gzip -dc "$changelog" | dpkg-parsechangelog -l - -S Date)" +%F)"
grep -qF "<release version=\"$entry_version\" date=\"$entry_date\"" \
    "$work/root/${metainfo_path#./}" || fail "the changelog's date $entry_date is not the metainfo's"
for compressed in "$changelog" "$work/root/usr/share/man/man1/Zarvo.1.gz"; do
    [[ "$(od -A n -t x1 -N 9 "$compressed" | tr -d ' ')" == 1f8b08000000000002 ]] ||
        fail "$(basename "$compressed") is not compressed with gzip -n -9"
done

python3 "$here/check_copyright.py" "$work/root/usr/share/doc/zarvo/copyright" "$source_tree" \
    "$work/root/${metainfo_path#./}" "$(sed -n 's/^SIMPLEINI_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt")" ||
    fail "the copyright file is not a sound machine-readable one"

# The manual page (lintian has checked that it renders without a warning) covers every option
# the program lists, every file and setting of the user guide's tables and every exit code the
# user guide gives. It is rendered wide, so that no word is broken.
manual="$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$work/root/usr/share/man/man1/Zarvo.1.gz")"
section() {
    awk -v title="$1" '/^[A-Z]/ { inside = ($0 == title) } inside' <<<"$manual"
}
guide_table_names() {
    awk -v title="$1" '/^#/ { inside = ($0 == title) } inside && /^\| `/' "$source_tree/docs/user-guide.md" |
        cut -d'|' -f2 | grep -o '`[^`]*`' | tr -d '`'
}
# check_covered <manual section> <what the names are> <names, one a line>
check_covered() {
    local text
    text="$(section "$1")"
    [[ -n "$3" ]] || fail "found no $2 to look for in the manual page"
    while IFS= read -r name; do
        grep -qF -- "$name" <<<"$text" || fail "the manual page's $1 lacks $name"
    done <<<"$3"
}
help="$("$work/root/usr/bin/Zarvo" --help)"
check_covered OPTIONS "options in --help" \
    "$(grep -oE '^ +(-[a-z], )?--[a-z-]+' <<<"$help" | tr ',' '\n' | tr -d ' ' || true)"
check_covered FILES "files in the user guide" "$(guide_table_names '### Files' || true)"
check_covered ENVIRONMENT "settings in the user guide" "$(guide_table_names '### Other settings' || true)"
exit_codes="$(section 'EXIT STATUS')"
for code in $(grep -oE '(exit code|ends with) [0-9]+' "$source_tree/docs/user-guide.md" | grep -oE '[0-9]+$' | sort -u); do
    grep -qE "^ +$code( |$)" <<<"$exit_codes" || fail "the manual page's EXIT STATUS lacks $code"
done

# Every installed PNG is a picture of the size its folder names, and the SVG is one.
for size in "${ICON_SIZES[@]}"; do
    png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/zarvo.png"
    [[ "$(identify -format '%m %wx%h' "$png")" == "PNG ${size}x${size}" ]] ||
        fail "the ${size} px icon is $(identify -format '%m %wx%h' "$png")"
done
grep -q '<svg' "$work/root/usr/share/icons/hicolor/scalable/apps/zarvo.svg" ||
    fail "the scalable icon is no SVG"
entry="$work/root/usr/share/applications/zarvo.desktop"
grep -qx 'Name=Zarvo 网站监视器' "$entry" || fail "desktop entry name"
grep -qx 'Icon=zarvo' "$entry" || fail "desktop entry icon"
grep -q '^Categories=.*Network;.*Monitor;' "$entry" || fail "desktop entry categories"
# desktop-file-validate passes entries with warnings; any word from it is a failure here.
validate_entry() {
    local report
    report="$(desktop-file-validate "$1" 2>&1)" || fail "$2 does not validate: $report"
    [[ -z "$report" ]] || fail "$2: $report"
}
validate_entry "$entry" "the desktop entry"

# The start-at-logon entry as Zarvo writes it, for the installed program started in a folder
# whose name needs escaping.
"$autostart_entry" /usr/bin/Zarvo '/home/someone/my "zarvo" \ folder' >"$work/ZVShortCut.desktop"
validate_entry "$work/ZVShortCut.desktop" "the start-at-logon entry"
grep -q '^Exec=.* --minimized$' "$work/ZVShortCut.desktop" ||
    fail "the start-at-logon entry does not start Zarvo hidden: $(grep '^Exec=' "$work/ZVShortCut.desktop")"

metainfo="$work/root/${metainfo_path#./}"
grep -qF '<launchable type="desktop-id">zarvo.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
grep -qF '<release version="0.5.0.0"' "$metainfo" || fail "the metainfo's release"
appstreamcli validate --no-net "$metainfo" || fail "the AppStream metainfo does not validate"

# Start the program its Exec names, from the unpacked package, as a launcher would; it must
# still be running after two seconds (it only ends through its exit question).
read -r -a program <<<"$(sed -n 's/^Exec=//p' "$entry")"
# Its one-instance guard goes into a temporary folder of this test, which goes with it, and its
# data folder into a home folder of the test.
mkdir "$work/run" "$work/tmp" "$work/home"
set +e
(cd "$work/run" && PATH="$work/root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" \
    HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" \
    XDG_CONFIG_HOME="$work/home/config" ZARVO_API_BASE=http://127.0.0.1:9 \
    timeout 2 "${program[@]}" >/dev/null 2>&1)
status=$?
set -e
[[ $status -eq 124 ]] || fail "${program[*]} ended early with status $status"
# The menu entry's start works in the data folder, which only the user can enter.
[[ "$(stat -c %a "$work/home/data/zarvo")" == 700 ]] ||
    fail "the menu entry's start did not make the data folder with mode 0700"
echo "PASS: lintian accepts the package; it installs Zarvo, its desktop entry, every icon size, metainfo, manual page, changelog and copyright file, they validate, and Exec starts it"
