# Helpers for scripts that drive Zarvo in an X session of their own: a virtual screen (Xvfb),
# a notification area (trayer), a session bus with the accessibility bus (AT-SPI), the demo
# service, window look-ups, the keyboard, the accessibility driver (atspi_drive.py beside this
# file), screenshots, and stopping every process started here. Source this file; it sets no
# shell options.
#
# Every process started through these helpers is remembered, and xs_stop_all ends them, the
# latest first. Scripts call it from their EXIT trap.
#
# Results come back in XS_* variables, read by the scripts that source this file.
# shellcheck disable=SC2034

XS_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
XS_PIDS=()
XS_NAMES=()
XS_TAG="${XS_TAG:-zarvo}"

xs_say() {
    printf '[%s] %s\n' "$XS_TAG" "$*"
}

xs_warn() {
    printf '[%s] %s\n' "$XS_TAG" "$*" >&2
}

# Tools every X session here needs, the accessibility driver's among them; prints the missing
# ones and returns 1 when any is.
xs_check_tools() {
    local missing=() tool
    for tool in "$@" dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' >/dev/null 2>&1 ||
        missing+=("python3-gi with Atspi 2.0")
    if ((${#missing[@]})); then
        xs_warn "missing programs: ${missing[*]} (scripts/setup.sh installs them)"
        return 1
    fi
}

xs_track() {
    XS_PIDS+=("$1")
    XS_NAMES+=("$2")
}

# True while the process runs; a zombie counts as ended.
xs_alive() {
    local state
    [[ -r /proc/$1/stat ]] || return 1
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n "$state" && "$state" != Z ]]
}

xs_ended() {
    ! xs_alive "$1"
}

# True when the file has a line matching the expression, or when process PID has ended (the
# caller then tells the two apart).
xs_line_or_ended() {
    local file=$1 regex=$2 pid=$3
    grep -q -- "$regex" "$file" 2>/dev/null || xs_ended "$pid"
}

# Polls a command every tenth of a second until it succeeds or `seconds` have passed. When
# XS_WATCH_PID names a process, the wait also gives up as soon as that process has ended, as
# nothing it would do can come any more.
# Usage: xs_wait_until SECONDS COMMAND [ARG]...
xs_wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    while :; do
        "$@" && return 0
        ((SECONDS >= deadline)) && return 1
        if [[ -n "${XS_WATCH_PID:-}" ]] && xs_ended "$XS_WATCH_PID"; then
            "$@" && return 0
            return 1
        fi
        sleep 0.1
    done
}

# Ends one process: SIGTERM, up to ten seconds to go, then SIGKILL.
xs_stop_pid() {
    local pid=$1 name=$2
    local XS_WATCH_PID=  # these waits are for the process itself
    if xs_alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        if ! xs_wait_until 10 xs_ended "$pid"; then
            xs_warn "$name (pid $pid) still runs 10 s after SIGTERM; killing it"
            kill -KILL "$pid" 2>/dev/null
            xs_wait_until 5 xs_ended "$pid"
        fi
    fi
    wait "$pid" 2>/dev/null
    return 0
}

# Stops every remembered process, the latest started first.
xs_stop_all() {
    local i
    for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
        xs_stop_pid "${XS_PIDS[i]}" "${XS_NAMES[i]}"
    done
    XS_PIDS=()
    XS_NAMES=()
}

# Starts Xvfb on a free display number and exports DISPLAY. Logs go to DIR. Returns 1 when no
# X server could be started.
xs_start_xvfb() {
    local dir=$1 size=${2:-1280x800x24}
    command -v Xvfb >/dev/null 2>&1 || {
        xs_warn "Xvfb is not installed"
        return 1
    }
    : >"$dir/xvfb.display"
    # -displayfd: Xvfb takes the first free display and writes its number once it accepts
    # connections.
    Xvfb -displayfd 9 -screen 0 "$size" -nolisten tcp -noreset \
        9>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 </dev/null &
    local pid=$!
    xs_track "$pid" Xvfb
    if ! xs_wait_until 20 xs_line_or_ended "$dir/xvfb.display" '^[0-9][0-9]*$' "$pid"; then
        xs_warn "Xvfb did not start within 20 s; its log:"
        sed 's/^/    /' "$dir/xvfb.log" >&2
        return 1
    fi
    local display
    display=$(tr -dc '0-9' <"$dir/xvfb.display")
    if ! xs_alive "$pid" || [[ -z "$display" ]]; then
        xs_warn "Xvfb could not start; its log:"
        sed 's/^/    /' "$dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display"
    unset WAYLAND_DISPLAY
}

# Starts a session bus of the session's own with the accessibility bus on it, which the
# programs started by xs_start_app show their widgets on; after xs_start_xvfb, as the
# accessibility bus announces itself on the screen too. Sets XS_BUS (its address) and
# XS_RUNTIME_DIR (the session's runtime folder, which holds both buses' sockets).
xs_start_session_bus() {
    local dir=$1 launcher
    # The accessibility bus of a desktop the script was started from is not this session's.
    unset AT_SPI_BUS_ADDRESS
    XS_RUNTIME_DIR="$dir/runtime"
    XS_BUS="unix:path=$XS_RUNTIME_DIR/bus"
    mkdir -p "$XS_RUNTIME_DIR" && chmod 700 "$XS_RUNTIME_DIR" || return 1
    XDG_RUNTIME_DIR="$XS_RUNTIME_DIR" dbus-daemon --session --nofork --address="$XS_BUS" \
        >"$dir/session-bus.log" 2>&1 </dev/null &
    xs_track $! dbus-daemon
    # Asking for the accessibility bus starts it (Qt only looks for it at start-up); the
    # session bus starts its launcher as a process apart, which is ended here too.
    xs_wait_until 20 dbus-send --bus="$XS_BUS" --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1 || {
        xs_warn "the session bus or its accessibility bus did not start (log: $dir/session-bus.log)"
        return 1
    }
    launcher=$(dbus-send --bus="$XS_BUS" --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.Bus |
        awk '/uint32/ { print $2 }')
    [[ -n "$launcher" ]] && xs_track "$launcher" at-spi-bus-launcher
}

# Runs the accessibility driver (scripts/atspi_drive.py) on the session's bus.
# Usage: xs_atspi [--timeout SECONDS] COMMAND ARGUMENT...
xs_atspi() {
    DBUS_SESSION_BUS_ADDRESS="$XS_BUS" /usr/bin/python3 "$XS_HERE/atspi_drive.py" "$@"
}

# The window ids of trayer's panel (its notification area), one a line.
xs_tray_panels() {
    local id
    for id in $(xdotool search --onlyvisible --name '^panel$' 2>/dev/null); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"trayer"' && echo "$id"
    done
}

xs_panel_or_ended() {
    [[ -n "$(xs_tray_panels)" ]] || xs_ended "$1"
}

# Starts trayer, a notification area that docks tray icons, at the top right of the screen,
# and waits until its panel is on the screen.
xs_start_tray() {
    local dir=$1
    NO_AT_BRIDGE=1 trayer --edge top --align right --widthtype request --height 24 \
        --transparent false --SetDockType true >"$dir/trayer.log" 2>&1 </dev/null &
    local pid=$!
    xs_track "$pid" trayer
    if ! xs_wait_until 20 xs_panel_or_ended "$pid"; then
        xs_warn "trayer's panel did not come up within 20 s"
        return 1
    fi
    if ! xs_alive "$pid"; then
        xs_warn "trayer ended at start; its log:"
        sed 's/^/    /' "$dir/trayer.log" >&2
        return 1
    fi
}

# Starts the demo service on a free port and sets XS_DEMO_URL to its base URL.
# Usage: xs_start_demo DEMO_BINARY LOG_DIR [OPTION]...
xs_start_demo() {
    local binary=$1 dir=$2
    shift 2
    "$binary" --port 0 "$@" >"$dir/demo.out" 2>"$dir/demo.err" </dev/null &
    local pid=$!
    xs_track "$pid" zarvo-demo
    if ! xs_wait_until 20 xs_line_or_ended "$dir/demo.out" '^zarvo-demo listening on ' "$pid"; then
        xs_warn "zarvo-demo did not report its address within 20 s"
        return 1
    fi
    XS_DEMO_URL=$(sed -n 's/^zarvo-demo listening on //p' "$dir/demo.out" | head -n 1)
    if [[ -z "$XS_DEMO_URL" ]]; then
        xs_warn "zarvo-demo ended at start; its messages:"
        sed 's/^/    /' "$dir/demo.err" >&2
        return 1
    fi
}

# Starts a Qt program of this project on the session's screen, in WORKDIR, with its output in
# LOGDIR/NAME.out and LOGDIR/NAME.err, where NAME is the program file's name. Any VAR=VALUE
# given goes into its environment. Sets XS_APP_PID.
# The program is on the session's bus with its accessibility on, for atspi_drive.py. That bus
# has no StatusNotifierItem host, so Qt docks the tray icon by the X tray protocol (the one
# trayer speaks). The Fusion style keeps the pictures the same whatever desktop settings the
# environment carries.
# Usage: xs_start_app WORKDIR LOGDIR PROGRAM [VAR=VALUE]...
xs_start_app() {
    local workdir=$1 logdir=$2 program=$3
    shift 3
    local name
    name=$(basename -- "$program")
    mkdir -p "$logdir/config"
    (
        cd "$workdir" &&
            exec env -u QT_QPA_PLATFORMTHEME -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS \
                QT_QPA_PLATFORM=xcb \
                QT_STYLE_OVERRIDE=Fusion \
                QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
                DBUS_SESSION_BUS_ADDRESS="$XS_BUS" \
                XDG_RUNTIME_DIR="$XS_RUNTIME_DIR" \
                XDG_CONFIG_HOME="$logdir/config" \
                "$@" "$program"
    ) >"$logdir/$name.out" 2>"$logdir/$name.err" </dev/null &
    XS_APP_PID=$!
    xs_track "$XS_APP_PID" "$name"
}

# Visible (mapped and viewable) windows whose WM_NAME matches the regular expression.
xs_visible() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null
}

# Visible windows of the program's class that are splash screens.
xs_visible_splashes() {
    local id
    for id in $(xdotool search --onlyvisible --class "^$1\$" 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_SPLASH &&
            echo "$id"
    done
}

xs_no_splash() {
    [[ -z "$(xs_visible_splashes "$1")" ]]
}

# Waits until a window whose name matches the expression is visible and sets XS_WINDOW to it.
# Usage: xs_wait_window SECONDS REGEX
xs_wait_window() {
    XS_WINDOW=
    xs_wait_until "$1" xs_pick_window "$2"
}

# Sets XS_WINDOW to the first visible window whose name matches.
xs_pick_window() {
    XS_WINDOW=$(xs_visible "$1" | head -n 1)
    [[ -n "$XS_WINDOW" ]]
}

# Waits until the window is no longer visible.
xs_wait_unmapped() {
    local seconds=$1 id=$2
    xs_wait_until "$seconds" xs_not_viewable "$id"
}

xs_not_viewable() {
    ! xs_is_viewable "$1"
}

xs_is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Sets XS_X, XS_Y (absolute, on the screen), XS_W and XS_H of the window.
xs_geometry() {
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    XS_X=$(awk -F: '/Absolute upper-left X/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    XS_Y=$(awk -F: '/Absolute upper-left Y/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    XS_W=$(awk -F: '/^ *Width/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    XS_H=$(awk -F: '/^ *Height/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    [[ -n "$XS_X" && -n "$XS_Y" && -n "$XS_W" && -n "$XS_H" ]]
}

# Clicks the middle of a window with the left button (a tray icon is a window of its own).
xs_click_window() {
    xs_geometry "$1" || return 1
    xdotool mousemove $((XS_X + XS_W / 2)) $((XS_Y + XS_H / 2)) click 1
}

# Gives the window the keyboard focus, as a window manager would on a click into it, and
# waits until the X server reports it focused.
xs_focus() {
    local id=$1
    xdotool windowfocus "$id" 2>/dev/null
    xs_wait_until 10 xs_has_focus "$id"
}

xs_has_focus() {
    local focused
    focused=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [[ -n "$focused" ]] && (($(printf '%d' "$focused") == $(printf '%d' "$1")))
}

# Sends key presses (xdotool key names) to the focused window.
xs_keys() {
    xdotool key --delay 40 "$@"
}

xs_type() {
    xdotool type --delay 40 -- "$1"
}

# Finds the tray icon window that the program docked into trayer's panel; sets XS_ICON.
# Usage: xs_find_tray_icon NAME_REGEX
xs_find_tray_icon() {
    local regex=$1 panel id name
    XS_ICON=
    for panel in $(xs_tray_panels); do
        # The windows inside the panel, one a line: `0x400006 "Zarvo": (...)`.
        while read -r id name; do
            name=${name#\"}
            name=${name%\"}
            if [[ "$name" =~ $regex ]] && xs_geometry "$id" && ((XS_W > 1 && XS_H > 1)); then
                XS_ICON=$id
                return 0
            fi
        done < <(xwininfo -id "$panel" -tree 2>/dev/null | grep -oE '^ *0x[0-9a-f]+ "[^"]*"')
    done
    return 1
}

# Saves a PNG of the whole screen, or of one window.
# Usage: xs_screenshot FILE [WINDOW]
xs_screenshot() {
    local file=$1 id=${2:-root}
    timeout 20 import -window "$id" "$file" >/dev/null 2>&1
}

# True when the two pictures differ in no pixel.
xs_same_picture() {
    [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]
}

# Saves a PNG of the window once it has settled: two pictures a quarter of a second apart are
# the same (a window just mapped may not be drawn yet). Gives up waiting after five seconds and
# keeps the last picture.
# Usage: xs_screenshot_settled FILE WINDOW
xs_screenshot_settled() {
    local file=$1 id=$2 earlier="$1.earlier.png"
    xs_screenshot "$earlier" "$id" || return 1
    for _ in $(seq 1 20); do
        sleep 0.25
        xs_screenshot "$file" "$id" || return 1
        xs_same_picture "$earlier" "$file" && break
        cp -f "$file" "$earlier"
    done
    rm -f "$earlier"
}

# Top-level windows with their names and whether they are shown, for diagnostics.
xs_describe_windows() {
    local id rest
    while read -r id rest; do
        xs_is_viewable "$id" && printf '    %s %s\n' "$id" "$rest"
    done < <(xwininfo -root -children 2>/dev/null | grep -E '^ +0x')
}
