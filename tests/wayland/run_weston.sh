#!/usr/bin/env bash
# Runs Zarvo's Wayland checks in a headless weston: starts weston with its headless back end
# and its own runtime folder, runs the check program as a Wayland client of it, and stops it.
# Where weston refuses to run as root, weston and the checks run as an unprivileged user made
# for the test (ZARVO_WESTON_AS_USER=1 asks for that also where root would do).
#
# Usage: run_weston.sh CHECK_PROGRAM
# Exits with the check program's status; 77 (skipped) only when weston or Qt's Wayland plugin
# is not installed.
set -uo pipefail
exec 2>&1

if (($# != 1)); then
    echo "usage: $0 CHECK_PROGRAM" >&2
    exit 2
fi
check=$(realpath -- "$1")
readonly TEST_USER=zarvo-wayland
readonly SOCKET=zarvo-weston-$$

say() { echo "run_weston: $*"; }

if ! command -v weston >/dev/null || ! command -v weston-screenshooter >/dev/null; then
    say "SKIPPED: weston is not installed"
    exit 77
fi
if ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
    say "SKIPPED: Qt's Wayland platform plugin (qt6-wayland) is not installed"
    exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-weston.XXXXXX") || exit 1
chmod 0755 "$tmp"
weston_pid=
created_user=
as_user=()

cleanup() {
    local rc=$?
    if [[ -n "$weston_pid" ]] && kill -0 "$weston_pid" 2>/dev/null; then
        kill "$weston_pid"
        wait "$weston_pid" 2>/dev/null
    fi
    if [[ -n "$created_user" ]]; then
        userdel "$TEST_USER" || say "could not remove the user $TEST_USER"
    fi
    if ((rc == 0 || rc == 77)); then
        rm -rf "$tmp"
    else
        say "kept weston's log and the screenshots in $tmp"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Everything the session needs lives in $tmp/<name>: the runtime folder (private to its owner,
# as the protocol asks), the home folder and the temporary folder of the checks.
prepare_session() {
    local owner=$1
    session="$tmp/$owner"
    mkdir -p "$session/runtime" "$session/home" "$session/tmp" "$session/shots"
    chmod 0700 "$session/runtime"
    chown -R "$owner:" "$session"
}

# Runs a command as the session's user in the session's environment only; `exec` replaces this
# shell with it (for a background job whose process id is then the command's own).
run() {
    "${as_user[@]}" env -i PATH="$PATH" HOME="$session/home" TMPDIR="$session/tmp" \
        XDG_RUNTIME_DIR="$session/runtime" LANG=C.UTF-8 "$@"
}
exec_run() {
    exec "${as_user[@]}" env -i PATH="$PATH" HOME="$session/home" TMPDIR="$session/tmp" \
        XDG_RUNTIME_DIR="$session/runtime" LANG=C.UTF-8 "$@"
}

# One plain colour behind the windows, no panel with a clock, and no animations: what is on the
# screen then changes only with Zarvo's windows.
write_weston_ini() {
    cat >"$session/weston.ini" <<'INI'
[core]
idle-time=0

[shell]
background-color=0xff204060
panel-position=none
startup-animation=none
close-animation=none
animation=none
focus-animation=none
INI
    chmod 0644 "$session/weston.ini"
}

start_weston() {
    say "starting weston as $(id -un "$1")"
    write_weston_ini
    (exec_run weston --backend=headless-backend.so --socket="$SOCKET" --use-pixman \
        --width=1024 --height=768 --config="$session/weston.ini" --debug \
        >"$session/weston.log" 2>&1) &
    weston_pid=$!
    local waited
    for ((waited = 0; waited < 100; ++waited)); do
        [[ -S "$session/runtime/$SOCKET" ]] && return 0
        kill -0 "$weston_pid" 2>/dev/null || break
        sleep 0.1
    done
    say "weston did not start:"
    sed 's/^/    /' "$session/weston.log" | tail -n 15
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    weston_pid=
    return 1
}

use_test_user() {
    if ! id -u "$TEST_USER" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$TEST_USER" ||
            { say "cannot create the user $TEST_USER"; return 1; }
        created_user=yes
    fi
    as_user=(setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --clear-groups --)
    prepare_session "$TEST_USER"
}

if [[ $(id -u) -eq 0 && "${ZARVO_WESTON_AS_USER:-0}" == 1 ]]; then
    use_test_user || exit 1
    start_weston "$TEST_USER" || exit 1
else
    prepare_session "$(id -un)"
    if ! start_weston "$(id -u)"; then
        [[ $(id -u) -eq 0 ]] || exit 1
        say "weston refused to run as root; trying an unprivileged user"
        use_test_user || exit 1
        start_weston "$TEST_USER" || exit 1
    fi
fi

# weston's headless back end has no seat. Qt 6.4's Wayland input context then dereferences the
# missing input device when a line edit draws its cursor and crashes; a desktop session always
# has a seat, so the checks run without an input method.
say "running $(basename "$check")"
run WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland QT_IM_MODULE=none \
    ZARVO_SCREENSHOT_DIR="$session/shots" "$check"
status=$?
say "checks ended with status $status"
exit "$status"
