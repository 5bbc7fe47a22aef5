#!/usr/bin/env bash
# End-to-end test of Zarvo in a real X session: a virtual screen (Xvfb) with a notification
# area (trayer) and a session bus with the accessibility bus, the demo service on a free port,
# and Zarvo in a temporary working directory, driven as a user would: with the keyboard
# (xdotool), a click on the tray icon, and through the accessibility interface (AT-SPI), which
# finds the widgets by their names and reads the message boxes.
#
# Usage: run_e2e.sh ZARVO_BINARY DEMO_BINARY
# Exits 0 when every step passed, 1 on the first failing step, 77 (skipped) only when no X
# server can be started at all.
set -uo pipefail
exec 2>&1  # one stream, so that messages keep their order in the test log

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
XS_TAG=e2e
# shellcheck source=SCRIPTDIR/../../scripts/x11-session.sh
source "$here/../../scripts/x11-session.sh"

if (($# != 2)); then
    echo "usage: $0 ZARVO_BINARY DEMO_BINARY" >&2
    exit 2
fi
zarvo_bin=$(realpath -- "$1")
demo_bin=$(realpath -- "$2")

readonly MAIN_TITLE='^Zarvo \[作者：Quillfen\]$'
readonly ALERT_TITLE='^Zarvo 提示！$'
readonly CONFIRM_TITLE='^请确认！$'
readonly TRAY_ICON_NAME='^Zarvo$'
# The demo service's default account fails on these tasks, listed in this order.
readonly FAILING_TASKS=("用户登录接口" "图片存储服务")
readonly TASK_IDS=(10001 10002 10003 10004 10005 10006 10007 10008 10009 10010 10011 10012)

step_name="preparing"
zarvo_pid=
started=$SECONDS

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-e2e.XXXXXX") || {
    echo "cannot make a temporary directory" >&2
    exit 1
}
work="$tmp/work"
mkdir -p "$work"

on_exit() {
    local rc=$?
    trap - EXIT INT TERM HUP
    xs_stop_all
    if ((rc == 0 || rc == 77)); then
        rm -rf "$tmp"
    else
        xs_say "kept the logs, the working directory and the screenshots in $tmp"
    fi
    exit "$rc"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

step() {
    step_name=$*
    xs_say "step: $*"
}

# Reports the failing step with what was on the screen, and ends the test.
fail() {
    xs_warn "FAILED at step \"$step_name\": $*"
    if [[ -n "${DISPLAY:-}" ]] && xdotool getmouselocation >/dev/null 2>&1; then
        xs_warn "windows shown on the screen:"
        xs_describe_windows >&2
        if xs_screenshot "$tmp/failure.png"; then
            xs_warn "screenshot: $tmp/failure.png"
        fi
    fi
    if [[ -n "$zarvo_pid" ]]; then
        if xs_alive "$zarvo_pid"; then
            xs_warn "Zarvo is still running; its windows and widgets:"
            xs_atspi dump 2>&1 | sed 's/^/    /' | head -n 80 >&2
        else
            xs_warn "Zarvo has ended"
        fi
    fi
    xs_warn "Zarvo's messages ($tmp/Zarvo.err):"
    sed 's/^/    /' "$tmp/Zarvo.err" 2>/dev/null | tail -n 20 >&2
    xs_warn "files in the working directory: $(cd "$work" && find . -mindepth 1 -printf "%P ")"
    exit 1
}

step "checking the tools"
xs_check_tools xdotool xwininfo xprop import trayer timeout ||
    fail "install the missing programs (bash scripts/setup.sh)"
[[ -x "$zarvo_bin" ]] || fail "no program at $zarvo_bin"
[[ -x "$demo_bin" ]] || fail "no demo service at $demo_bin"

step "starting the virtual screen (Xvfb)"
if ! xs_start_xvfb "$tmp"; then
    xs_say "SKIPPED: no X server can be started here, so there is no session to test in"
    exit 77
fi
xs_say "X display $DISPLAY"

step "starting the session bus and its accessibility bus"
xs_start_session_bus "$tmp" || fail "no session bus with an accessibility bus"

step "starting the notification area (trayer)"
xs_start_tray "$tmp" || fail "trayer did not start (log: $tmp/trayer.log)"

step "starting the demo service"
xs_start_demo "$demo_bin" "$tmp" || fail "the demo service did not start (log: $tmp/demo.err)"
xs_say "demo service at $XS_DEMO_URL"

# Zarvo started as the start-at-logon entry starts it: hidden in the tray. The wrapper keeps the
# program's name, so its log is Zarvo.err as for any start.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexec "%s" --minimized "$@"\n' "$zarvo_bin" >"$tmp/bin/Zarvo"
chmod +x "$tmp/bin/Zarvo"
step "starting Zarvo --minimized in $work"
xs_start_app "$work" "$tmp" "$tmp/bin/Zarvo" ZARVO_API_BASE="$XS_DEMO_URL"
zarvo_pid=$XS_APP_PID
XS_WATCH_PID=$zarvo_pid

step "waiting for the tray icon to dock in the notification area"
xs_wait_until 20 xs_find_tray_icon "$TRAY_ICON_NAME" ||
    fail "Zarvo's tray icon did not appear in trayer's panel within 20 s"
xs_say "tray icon $XS_ICON"

step "checking that the main window stays hidden"
sleep 1
[[ -z "$(xs_visible "$MAIN_TITLE")" ]] || fail "--minimized showed the main window"

step "clicking the tray icon to show the main window"
xs_click_window "$XS_ICON" || fail "cannot find the tray icon's position"
xs_wait_window 30 "$MAIN_TITLE" || fail "no window titled \"Zarvo [作者：Quillfen]\" within 30 s"
main=$XS_WINDOW
xs_say "main window $main"

step "typing the account: demo into 用户名：, demo123 into 密码：, Enter"
xs_focus "$main" || fail "the main window did not take the keyboard focus"
xs_atspi focus "$MAIN_TITLE" 用户名： || fail "cannot reach the field 用户名："
xs_type demo
xs_atspi focus "$MAIN_TITLE" 密码： || fail "cannot reach the field 密码："
xs_type demo123
xs_keys Return

for index in "${!FAILING_TASKS[@]}"; do
    task=${FAILING_TASKS[index]}
    expected="请注意：名称为 【${task}】 的监控项目出现异常，请检查！"
    step "waiting for alert $((index + 1)) of ${#FAILING_TASKS[@]} (task $task)"
    # The box before has gone from the screen, so any box shown now is a new one.
    xs_wait_window 30 "$ALERT_TITLE" ||
        fail "no window titled \"Zarvo 提示！\" within 30 s"
    alert=$XS_WINDOW
    text=$(xs_atspi text "$ALERT_TITLE") || fail "could not read the text of alert $alert"
    [[ "$text" == "$expected" ]] ||
        fail "alert $((index + 1)) says \"$text\", expected \"$expected\""
    xs_say "alert $((index + 1)) says: $text"

    step "closing alert $((index + 1)) with Enter"
    xs_focus "$alert" || fail "alert $alert did not take the keyboard focus"
    xs_keys Return
    xs_wait_unmapped 15 "$alert" || fail "alert $alert stayed open after Enter"
done

step "waiting for the loading splash to go"
xs_wait_until 30 xs_no_splash Zarvo ||
    fail "the loading splash is still shown 30 s after the alerts"

step "checking that no further alert came up"
others=$(xs_visible "$ALERT_TITLE")
[[ -z "$others" ]] || fail "more alerts than the ${#FAILING_TASKS[@]} failing tasks: $others"

step "checking list.zv, the ${#TASK_IDS[@]} report files and user.ini in the working directory"
expected_files=(list.zv user.ini)
for id in "${TASK_IDS[@]}"; do
    expected_files+=("$id.zv")
done
# The reports are fetched once the list is read, after the splash has gone.
all_files_written() {
    local file
    for file in "${expected_files[@]}"; do
        [[ -s "$work/$file" ]] || return 1
    done
}
xs_wait_until 30 all_files_written || true
for file in "${expected_files[@]}"; do
    [[ -s "$work/$file" ]] || fail "$file is missing or empty in $work 30 s after the splash"
done
grep -qx 'UserName=demo' "$work/user.ini" || fail "user.ini does not remember the user demo"
grep -qx 'Flag=1' "$work/user.ini" || fail "user.ini does not hold Flag=1"
grep -q '用户登录接口' "$work/list.zv" || fail "list.zv does not hold the demo account's tasks"

step "pressing 隐藏 (hide)"
xs_is_viewable "$main" || fail "the main window is not shown"
xs_atspi press "$MAIN_TITLE" 隐藏 || fail "cannot press 隐藏"
xs_wait_unmapped 10 "$main" || fail "the main window is still shown 10 s after 隐藏"
xs_find_tray_icon "$TRAY_ICON_NAME" || fail "the tray icon went away with the window"

# Size and modification time of every file in the working directory and the settings folder.
files_state() {
    find "$work" "$tmp/config" -type f -printf '%p %s %T@\n' | sort
}

step "starting Zarvo a second time in the same folder"
before=$(files_state)
second_started=$(date +%s%N)
(cd "$work" && env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="$XS_BUS" XDG_RUNTIME_DIR="$XS_RUNTIME_DIR" \
    XDG_CONFIG_HOME="$tmp/config" ZARVO_API_BASE="$XS_DEMO_URL" \
    timeout 10 "$zarvo_bin" >"$tmp/second.out" 2>"$tmp/second.err" </dev/null)
second_status=$?
second_ms=$((($(date +%s%N) - second_started) / 1000000))
xs_say "the second start ended with status $second_status after $second_ms ms"
((second_status == 0)) || fail "the second start ended with status $second_status: $(cat "$tmp/second.err")"
((second_ms < 1000)) || fail "the second start took $second_ms ms to hand over"
[[ "$(files_state)" == "$before" ]] || fail "the second start changed files: $(diff <(echo "$before") <(files_state))"
xs_wait_until 10 xs_is_viewable "$main" ||
    fail "the running Zarvo did not show its window within 10 s of the second start"

step "pressing 隐藏 (hide) again"
xs_atspi press "$MAIN_TITLE" 隐藏 || fail "cannot press 隐藏"
xs_wait_unmapped 10 "$main" || fail "the main window is still shown 10 s after 隐藏"

step "clicking the tray icon"
xs_click_window "$XS_ICON" || fail "cannot find the tray icon's position"
xs_wait_until 10 xs_is_viewable "$main" ||
    fail "the main window did not come back within 10 s of clicking the tray icon"

step "pressing Esc in the main window"
xs_focus "$main" || fail "the main window did not take the keyboard focus"
xs_keys Escape
xs_wait_window 10 "$CONFIRM_TITLE" || fail "no exit question (\"请确认！\") within 10 s of Esc"
confirm=$XS_WINDOW
text=$(xs_atspi text "$CONFIRM_TITLE") || fail "could not read the exit question"
[[ "$text" == "确定退出吗?" ]] || fail "the exit question says \"$text\""

step "answering the exit question with Yes (Alt+Y)"
xs_focus "$confirm" || fail "the exit question did not take the keyboard focus"
xs_keys alt+y
XS_WATCH_PID=
xs_wait_until 20 xs_ended "$zarvo_pid" || fail "Zarvo still runs 20 s after answering Yes"
wait "$zarvo_pid"
rc=$?
((rc == 0)) || fail "Zarvo ended with exit code $rc, expected 0"
[[ -s "$work/user.ini" ]] || fail "user.ini went away although the account was to be remembered"

xs_say "PASSED in $((SECONDS - started)) s"
