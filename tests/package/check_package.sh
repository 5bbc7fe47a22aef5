#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks what it installs and what it depends
# on, and starts the program named by its desktop entry's Exec from the unpacked package.
# Usage: check_package.sh <build folder>
set -euo pipefail
build="$1"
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
for path in ./usr/bin/Zarvo ./usr/share/applications/zarvo.desktop \
    ./usr/share/icons/hicolor/32x32/apps/zarvo.png; do
    grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
done

[[ "$(dpkg-deb -f "$package" Version)" == "0.5.0.0" ]] || fail "wrong version"
depends="$(dpkg-deb -f "$package" Depends)"
for library in libqt6widgets6 libqt6charts6 libcurl4 libpugixml1v5 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$package" "$work/root"
entry="$work/root/usr/share/applications/zarvo.desktop"
grep -qx 'Name=Zarvo 网站监视器' "$entry" || fail "desktop entry name"
grep -qx 'Icon=zarvo' "$entry" || fail "desktop entry icon"
grep -q '^Categories=.*Network;.*Monitor;' "$entry" || fail "desktop entry categories"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry does not validate"
fi

# Start the program its Exec names, from the unpacked package, as a launcher would; it must
# still be running after two seconds (it only ends through its exit question).
program="$(sed -n 's/^Exec=//p' "$entry")"
mkdir "$work/run"
set +e
(cd "$work/run" && PATH="$work/root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen \
    ZARVO_API_BASE=http://127.0.0.1:9 timeout 2 "$program" >/dev/null 2>&1)
status=$?
set -e
[[ $status -eq 124 ]] || fail "$program ended early with status $status"
echo "PASS: the package installs Zarvo, its desktop entry and icon, and Exec starts it"
