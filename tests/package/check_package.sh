#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks what it installs and what it depends
# on, validates the desktop entry, the AppStream metadata and the start-at-logon entry, and
# starts the program named by its desktop entry's Exec from the unpacked package.
# Usage: check_package.sh <build folder> <zarvo-autostart-entry program>
set -euo pipefail
build="$1"
autostart_entry="$2"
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
    ./usr/share/icons/hicolor/scalable/apps/zarvo.svg "$metainfo_path"; do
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

[[ "$(dpkg-deb -f "$package" Recommends)" == *qt6-wayland* ]] ||
    fail "Recommends lacks qt6-wayland: $(dpkg-deb -f "$package" Recommends)"

dpkg-deb -x "$package" "$work/root"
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
program="$(sed -n 's/^Exec=//p' "$entry")"
# Its one-instance guard goes into a temporary folder of this test, which goes with it.
mkdir "$work/run" "$work/tmp"
set +e
(cd "$work/run" && PATH="$work/root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" \
    ZARVO_API_BASE=http://127.0.0.1:9 timeout 2 "$program" >/dev/null 2>&1)
status=$?
set -e
[[ $status -eq 124 ]] || fail "$program ended early with status $status"
echo "PASS: the package installs Zarvo, its desktop entry, every icon size and metainfo, they validate, and Exec starts it"
