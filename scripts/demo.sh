#!/usr/bin/env bash
# Tries Zarvo against the local demo service: installs what is missing, builds, starts the demo
# service on a free port and runs Zarvo in a fresh directory under scratch/ (Zarvo keeps its
# files in its working directory). The demo service stops when Zarvo ends.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) Zarvo simply opens there: log in as demo with
# the password demo123. Without one, the script plays the demo by itself on a virtual screen
# with a notification area: it remembers the demo account, lets Zarvo start with it, answers the
# alerts, selects a task, opens its response-time chart, saves screenshots and ends Zarvo, then
# writes the availability report from the command line and saves its first page as a picture,
# printing where the pictures are. That run also monitors the demo service's second account
# (demo2 / demo456) as a further account, so the main window shows two accounts.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARVO_BUILD_DIR:-$root/build}"
XS_TAG=demo
# shellcheck source=SCRIPTDIR/x11-session.sh
source "$root/scripts/x11-session.sh"

readonly DEMO_USER=demo
readonly DEMO_PASSWORD=demo123
# The demo service's second account, monitored beside the first in the headless run.
readonly SECOND_USER=demo2
readonly SECOND_PASSWORD=demo456
readonly MAIN_TITLE='^Zarvo \[作者：Quillfen\]$'
# The main account's alerts, and the second account's, captioned with its user name.
readonly ALERT_TITLE="^Zarvo 提示！(（$SECOND_USER）)?\$"
readonly CONFIRM_TITLE='^请确认！$'
readonly CHART_TITLE=' — 响应时间$'
readonly HISTORY_TITLE='^事件记录$'
# The failing demo task the pictures show, and the second account's failing task.
readonly SHOWN_TASK=用户登录接口
readonly SECOND_TASK=邮件网关

die() {
    xs_warn "error: $*"
    if [[ -n "${headless:-}" && -n "${DISPLAY:-}" && -n "${run:-}" ]]; then
        xs_warn "windows shown on the screen:"
        xs_describe_windows >&2
        [[ -n "${XS_BUS:-}" ]] && xs_atspi --timeout 1 dump 2>&1 | head -n 80 >&2
        xs_screenshot "$run/screenshots/failure.png" && xs_warn "screenshot: $run/screenshots/failure.png"
    fi
    [[ -n "${run:-}" ]] && xs_warn "logs: $run/logs"
    exit 1
}

on_exit() {
    local rc=$?
    trap - EXIT INT TERM HUP
    xs_stop_all
    exit "$rc"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

bash "$root/scripts/setup.sh" || die "scripts/setup.sh failed"
bash "$root/scripts/build.sh" || die "scripts/build.sh failed"
zarvo="$build/src/app/Zarvo"
demo="$build/demo/zarvo-demo"
save_account="$build/bench/zarvo-bench-account"
[[ -x "$zarvo" && -x "$demo" ]] || die "the build made no $zarvo or $demo"

mkdir -p "$root/scratch" || die "cannot make $root/scratch"
run=$(mktemp -d "$root/scratch/run-$(date +%Y%m%d-%H%M%S)-XXXX") || die "cannot make a run directory"
mkdir -p "$run/logs" "$run/screenshots"

headless=
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    headless=1
fi

# ---- With a display: the user drives Zarvo. -----------------------------------------------
if [[ -z "$headless" ]]; then
    xs_start_demo "$demo" "$run/logs" || die "the demo service did not start"
    xs_say "demo service at $XS_DEMO_URL"
    xs_say "Zarvo's working directory: $run"
    xs_say "log in with user name \"$DEMO_USER\" and password \"$DEMO_PASSWORD\", then press 开始监控"
    (cd "$run" && ZARVO_API_BASE="$XS_DEMO_URL" "$zarvo")
    rc=$?
    xs_say "Zarvo ended with exit code $rc"
    exit "$rc"
fi

# ---- Without a display: the script drives Zarvo on a screen of its own. ------------------
xs_check_tools Xvfb xdotool xwininfo xprop import compare trayer timeout pdftoppm ||
    die "install the missing programs (bash scripts/setup.sh)"

xs_say "no display: running the demo on a virtual screen"
xs_start_xvfb "$run/logs" || die "Xvfb could not start"
xs_start_session_bus "$run/logs" || die "the session bus could not start"
xs_start_tray "$run/logs" || die "trayer could not start"
xs_start_demo "$demo" "$run/logs" || die "the demo service did not start"
xs_say "demo service at $XS_DEMO_URL on display $DISPLAY"

# Presses Enter on every alert that comes up until the command succeeds.
# Usage: answer_alerts_until SECONDS COMMAND [ARG]...
answer_alerts_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds)) alert
    while ! "$@"; do
        ((SECONDS < deadline)) || return 1
        [[ -n "${XS_WATCH_PID:-}" ]] && xs_ended "$XS_WATCH_PID" && return 1
        for alert in $(xs_visible "$ALERT_TITLE"); do
            xs_focus "$alert" && xs_keys Return
            xs_wait_unmapped 10 "$alert"
        done
        sleep 0.1
    done
}

# Ends Zarvo the way a user does: Esc in the main window, then Yes to the exit question.
quit_zarvo() {
    local main=$1 pid=$2
    xs_focus "$main" || die "the main window did not take the keyboard focus"
    xs_keys Escape
    xs_wait_window 10 "$CONFIRM_TITLE" || die "no exit question within 10 s of Esc"
    xs_focus "$XS_WINDOW" || die "the exit question did not take the keyboard focus"
    xs_keys alt+y
    local XS_WATCH_PID=
    xs_wait_until 20 xs_ended "$pid" || die "Zarvo still runs 20 s after answering Yes"
    wait "$pid"
    local rc=$?
    ((rc == 0)) || die "Zarvo ended with exit code $rc"
}

start_done() {
    [[ -s "$1/user.ini" ]] && xs_no_splash Zarvo && [[ -z "$(xs_visible "$ALERT_TITLE")" ]]
}

main_shown() {
    [[ -n "$(xs_visible "$MAIN_TITLE")" ]] && xs_no_splash Zarvo
}

# The main window is up and the second account's task list is read, its alert answered.
both_accounts_shown() {
    main_shown && compgen -G "$1/accounts/$SECOND_USER-*/list.zv" >/dev/null && sleep 0.5 &&
        [[ -z "$(xs_visible "$ALERT_TITLE")" ]]
}

# First run, in a directory of its own: log in once with "remember me" checked, so that
# user.ini holds the demo account as Zarvo itself writes it.
prep="$run/logs/first-login/work"
mkdir -p "$prep"
xs_say "first run: logging in as $DEMO_USER so that Zarvo remembers the account"
xs_start_app "$prep" "$run/logs/first-login" "$zarvo" ZARVO_API_BASE="$XS_DEMO_URL" \
    XDG_DATA_HOME="$run/data" XDG_STATE_HOME="$run/state"
XS_WATCH_PID=$XS_APP_PID
xs_wait_window 30 "$MAIN_TITLE" || die "Zarvo's main window did not come up within 30 s"
main=$XS_WINDOW
xs_focus "$main" || die "the main window did not take the keyboard focus"
xs_atspi focus "$MAIN_TITLE" 用户名： || die "cannot reach the field 用户名："
xs_type "$DEMO_USER"
xs_atspi focus "$MAIN_TITLE" 密码： || die "cannot reach the field 密码："
xs_type "$DEMO_PASSWORD"
xs_keys Return
answer_alerts_until 60 start_done "$prep" || die "the first run did not write user.ini within 60 s"
quit_zarvo "$main" "$XS_WATCH_PID"
cp "$prep/user.ini" "$run/user.ini" || die "cannot copy user.ini"

# The second account as a further account, as the settings dialog would keep it: its section in
# the run's zarvo.conf (no password there) and its password in accounts.ini beside user.ini.
[[ -x "$save_account" ]] || die "the build made no $save_account"
mkdir -p "$run/logs/config/zarvo" || die "cannot make the run's settings folder"
printf '[Account 2]\nUserName=%s\nApiBase=\nEnabled=true\n' "$SECOND_USER" \
    >"$run/logs/config/zarvo/zarvo.conf" || die "cannot write the run's zarvo.conf"
(cd "$run" && "$save_account" --further "$SECOND_USER" "$SECOND_PASSWORD" "$XS_DEMO_URL") ||
    die "cannot keep the password of $SECOND_USER in accounts.ini"

# Second run: the remembered account starts the monitoring before the main window shows.
xs_say "second run: Zarvo starts with the remembered account in $run"
xs_start_app "$run" "$run/logs" "$zarvo" ZARVO_API_BASE="$XS_DEMO_URL" \
    XDG_DATA_HOME="$run/data" XDG_STATE_HOME="$run/state"
XS_WATCH_PID=$XS_APP_PID
xs_wait_window 30 "$ALERT_TITLE" || die "no alert within 30 s of the start"
alert_png="$run/screenshots/first-alert.png"
xs_screenshot_settled "$alert_png" "$XS_WINDOW" || die "cannot save $alert_png"
xs_say "saved the first alert: $alert_png"
answer_alerts_until 60 both_accounts_shown "$run" ||
    die "the main window did not show both accounts within 60 s"
main=$(xs_visible "$MAIN_TITLE" | head -n 1)

# Both accounts in the tree: the first account's item folded (Home, Left), the second
# account's failing task selected, its report beside it. The keyboard goes to the tree and
# moves to it.
xs_focus "$main" || die "the main window did not take the keyboard focus"
xs_atspi select "$MAIN_TITLE" "$SHOWN_TASK" || die "cannot select $SHOWN_TASK in the tree"
xs_keys Home Left
xs_atspi select "$MAIN_TITLE" "$SECOND_TASK" || die "cannot select $SECOND_TASK in the tree"
main_png="$run/screenshots/main-window.png"
xs_screenshot_settled "$main_png" "$main" || die "cannot save $main_png"
xs_say "saved the main window with both accounts and a task's report: $main_png"

# The first account's item unfolded again, and its failing task selected for what follows.
xs_keys Home Right
xs_atspi select "$MAIN_TITLE" "$SHOWN_TASK" || die "cannot select $SHOWN_TASK in the tree"

# Open the selected task's chart from its context menu (the Menu key opens it at the task).
xs_focus "$main" || die "the main window did not take the keyboard focus"
xs_atspi menu 响应时间图表… || die "cannot choose 响应时间图表… in the task's menu"
xs_wait_window 20 "$CHART_TITLE" || die "no chart window within 20 s of choosing 响应时间图表…"
chart_png="$run/screenshots/chart.png"
xs_screenshot_settled "$chart_png" "$XS_WINDOW" || die "cannot save $chart_png"
xs_say "saved the response-time chart of the selected task: $chart_png"
chart=$XS_WINDOW
# Out of the way of the main window's next screenshot (this X server has no window manager).
xdotool windowunmap "$chart" >/dev/null 2>&1 || xs_warn "warning: cannot put the chart away"

# Mute the selected (failing) task for an hour from its context menu, then narrow the tree:
# "100" in the filter (Ctrl+F), and 只看异常 checked with Space.
xs_focus "$main" || die "the main window did not take the keyboard focus"
xs_atspi menu "静音 1 小时" || die "cannot choose 静音 1 小时 in the task's menu"
xs_keys ctrl+f
xs_type "100"
xs_atspi focus "$MAIN_TITLE" 只看异常 || die "cannot reach 只看异常"
xs_keys space
filter_png="$run/screenshots/filter-and-mute.png"
xs_screenshot_settled "$filter_png" "$main" || die "cannot save $filter_png"
xs_say "saved the filtered tree with a muted task: $filter_png"

# The selected task's 事件记录, from its context menu.
xs_atspi select "$MAIN_TITLE" "$SHOWN_TASK" || die "cannot go back to $SHOWN_TASK in the tree"
xs_atspi menu 查看事件记录 || die "cannot choose 查看事件记录 in the task's menu"
xs_wait_window 20 "$HISTORY_TITLE" || die "no 事件记录 window within 20 s of choosing 查看事件记录"
history_png="$run/screenshots/history.png"
xs_screenshot_settled "$history_png" "$XS_WINDOW" || die "cannot save $history_png"
xs_say "saved the task's 事件记录: $history_png"

xdotool windowunmap "$XS_WINDOW" >/dev/null 2>&1 || xs_warn "warning: cannot put the 事件记录 away"

# The main window enlarged: the tree takes the height, the report list the width and height.
# The filter cleared first (Esc in its text, 只看异常 unchecked), so that every task shows.
xs_focus "$main" || die "the main window did not take the keyboard focus"
xs_keys ctrl+f Escape
xs_atspi focus "$MAIN_TITLE" 只看异常 || die "cannot reach 只看异常"
xs_keys space
# Moved to the screen's corner first: this X server has no window manager to keep it on screen.
xdotool windowmove "$main" 0 0 >/dev/null 2>&1 || die "cannot move the main window"
xdotool windowsize "$main" 1000 640 >/dev/null 2>&1 || die "cannot enlarge the main window"
sleep 1
enlarged_png="$run/screenshots/main-enlarged.png"
xs_screenshot_settled "$enlarged_png" "$main" || die "cannot save $enlarged_png"
xs_say "saved the enlarged main window: $enlarged_png"

quit_zarvo "$main" "$XS_WATCH_PID"
XS_WATCH_PID=

# Runs Zarvo again on the same account with the extra environment given, selects the failing
# task and saves the main window as PNG. Usage: shot_run PNG WHAT [VAR=VALUE]...
shot_run() {
    local png=$1 what=$2
    shift 2
    xs_say "another run: $what"
    xs_start_app "$run" "$run/logs" "$zarvo" ZARVO_API_BASE="$XS_DEMO_URL" \
        XDG_DATA_HOME="$run/data" "$@"
    XS_WATCH_PID=$XS_APP_PID
    xs_wait_window 30 "$ALERT_TITLE" || die "no alert within 30 s of the start ($what)"
    answer_alerts_until 60 both_accounts_shown "$run" ||
        die "the main window did not show both accounts within 60 s ($what)"
    local window
    window=$(xs_visible "$MAIN_TITLE" | head -n 1)
    xs_focus "$window" || die "the main window did not take the keyboard focus ($what)"
    xs_atspi select "$MAIN_TITLE" "$SHOWN_TASK" || die "cannot select $SHOWN_TASK ($what)"
    xs_screenshot_settled "$png" "$window" || die "cannot save $png"
    xs_say "saved the main window, $what: $png"
    quit_zarvo "$window" "$XS_WATCH_PID"
    XS_WATCH_PID=
}

# A dark colour scheme chosen in qt6ct, as a user would; the window comes back at the size the
# last run left it.
mkdir -p "$run/logs/config/qt6ct" || die "cannot make the qt6ct settings folder"
printf '[Appearance]\ncustom_palette=true\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\nstyle=Fusion\n' \
    >"$run/logs/config/qt6ct/qt6ct.conf" || die "cannot write qt6ct.conf"
dark_png="$run/screenshots/main-dark.png"
shot_run "$dark_png" "with a dark colour scheme" QT_QPA_PLATFORMTHEME=qt6ct \
    XDG_STATE_HOME="$run/state"
rm -f "$run/logs/config/qt6ct/qt6ct.conf"

# At scale 2, at the layout's size (a state folder of its own).
scaled_png="$run/screenshots/main-scale2.png"
shot_run "$scaled_png" "at scale 2" QT_SCALE_FACTOR=2 XDG_STATE_HOME="$run/state-scale2"

# The availability report of the demo's report days, written from the command line over what the
# run stored (both accounts), and its first page as a picture.
report_pdf="$run/screenshots/availability-report.pdf"
(cd "$run" && ZARVO_API_BASE="$XS_DEMO_URL" XDG_DATA_HOME="$run/data" \
    XDG_CONFIG_HOME="$run/logs/config" "$zarvo" --availability-report 2026-11-16..2026-12-15 \
    --output "$report_pdf") || die "Zarvo did not write $report_pdf"
report_png="$run/screenshots/availability-report.png"
pdftoppm -r 80 -png -f 1 -l 1 -singlefile "$report_pdf" "${report_png%.png}" ||
    die "cannot save $report_png"
xs_say "saved the first page of the availability report: $report_png"

xs_say "done. Screenshots:"
printf '  %s\n' "$alert_png" "$main_png" "$chart_png" "$filter_png" "$history_png" \
    "$enlarged_png" "$dark_png" "$scaled_png" "$report_png"
xs_say "Zarvo's working directory: $run"
