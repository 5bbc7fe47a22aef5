#!/usr/bin/env bash
# Builds Zarvo (RelWithDebInfo, with scripts/build.sh) and runs every benchmark beside its
# baseline, then measures the peak memory of the real program after an automatic start with
# 200 tasks, with 5 accounts of 200 tasks each, and with one account of 50 000 tasks. Ends with a summary: each figure, its baseline, the ratio and whether the target
# is met.
#
#   bash scripts/bench.sh
#
# Environment: ZARVO_BUILD_DIR (default build/), ZARVO_BENCH_REPETITIONS (repetitions of the
# CPU-bound benchmarks, default 5; their fastest repetition is compared).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARVO_BUILD_DIR:-$root/build}"
repetitions="${ZARVO_BENCH_REPETITIONS:-5}"
memory_task_count=200
memory_target_mib=50
memory_account_count=5
memory_accounts_target_ratio=1.15
memory_large_task_count=50000
memory_large_target_mib=100

"$root/scripts/build.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/zarvo-bench-XXXXXX")"
summary="$work/summary.txt"
demo_pid=""
runner_pid=""

cleanup() {
    # Only the processes this script started, by their ids.
    for pid in $runner_pid $demo_pid; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

run_benchmark() {
    local name="$1"
    shift
    echo
    echo "=== $name"
    "$build/bench/$name" "$@" | tee "$work/$name.out"
    grep '^SUMMARY ' "$work/$name.out" | sed 's/^SUMMARY /  /' >>"$summary" || true
}

# The repetitions of a figure and of its baseline take turns in random order, so that a slow
# spell of a shared machine falls on both alike instead of on whichever ran during it.
cpu_bound=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true)
run_benchmark bench_parse_task_list "${cpu_bound[@]}"
run_benchmark bench_show_report "${cpu_bound[@]}"
run_benchmark bench_chart "${cpu_bound[@]}"
run_benchmark bench_history "${cpu_bound[@]}"
run_benchmark bench_availability_report "${cpu_bound[@]}"
run_benchmark bench_download_reports
run_benchmark bench_responsiveness
run_benchmark bench_accounts

# --- Peak memory of the real program --------------------------------------------------------

# The one child of process $1, waiting up to 5 s for it to appear.
child_of() {
    local parent="$1" child="" tries=0
    while [[ -z "$child" && $tries -lt 50 ]]; do
        child="$(pgrep -P "$parent" | head -n 1 || true)"
        [[ -n "$child" ]] || sleep 0.1
        tries=$((tries + 1))
    done
    echo "$child"
}

# Whether the automatic start has stored the task list of $2 tasks (default $memory_task_count)
# and every report completely, in the working directory $1 or (for a further account) the
# account's folder. The reports are read only once all their files are there.
automatic_start_done() {
    local dir="$1" count="${2:-$memory_task_count}"
    [[ -f "$dir/list.zv" ]] || return 1
    [[ "$(grep -c '<task>' "$dir/list.zv")" -eq $count ]] || return 1
    [[ "$(find "$dir" -maxdepth 1 -name '[0-9]*.zv' | wc -l)" -eq $count ]] || return 1
    [[ "$(find "$dir" -maxdepth 1 -name '[0-9]*.zv' -exec grep -l '</report>' {} + | wc -l)" \
        -eq $count ]]
}

large_start_done() { automatic_start_done "$1" "$memory_large_task_count"; }

# The same for the main account and every further account's folder under accounts/.
accounts_start_done() {
    local dir="$1" folder count=0
    automatic_start_done "$dir" || return 1
    for folder in "$dir"/accounts/*/; do
        [[ -d "$folder" ]] || continue
        automatic_start_done "${folder%/}" || return 1
        count=$((count + 1))
    done
    ((count == memory_account_count - 1))
}

kib_line() {
    awk -v kib="$1" 'BEGIN { printf "%d kB = %.1f MiB", kib, kib / 1024 }'
}

# Runs build/src/app/Zarvo in directory $1 under /usr/bin/time -v on the offscreen platform, waits
# until $2 (a command) succeeds or $4 seconds (default 60) pass, lets the window settle, reads the
# peak resident size from /proc, then ends the program with SIGTERM. Sets measured_hwm (VmHWM,
# kB) and measured_rss (time -v "Maximum resident set size", kB).
measure_zarvo() {
    local dir="$1" ready="$2" url="$3" limit="${4:-60}"
    (
        cd "$dir"
        ZARVO_API_BASE="$url" QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$dir/data" \
            XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" exec /usr/bin/time -v -o "$dir/time.txt" \
            timeout -s TERM $((limit + 60)) "$build/src/app/Zarvo" >"$dir/zarvo.log" 2>&1
    ) &
    runner_pid=$!
    local timeout_pid zarvo_pid
    timeout_pid="$(child_of "$runner_pid")"
    zarvo_pid="$(child_of "$timeout_pid")"
    if [[ -z "$zarvo_pid" ]]; then
        echo "Zarvo did not start" >&2
        return 1
    fi
    local waited=0
    until $ready "$dir"; do
        if ((waited >= limit * 10)); then
            echo "Zarvo did not finish its start within $limit s" >&2
            break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 2 # the window is shown and painted once the start has returned
    measured_hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$zarvo_pid/status")"
    kill -TERM "$timeout_pid" # timeout passes the signal on to Zarvo
    wait "$runner_pid" || true
    runner_pid=""
    measured_rss="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$dir/time.txt")"
}

no_check() { true; }

echo
echo "=== peak memory of build/src/app/Zarvo after an automatic start with $memory_task_count tasks"
# The accounts bench, bench2, ... each with the same $memory_task_count tasks.
account_name() {
    if (($1 == 1)); then echo bench; else echo "bench$1"; fi
}
{
    printf '[service]\nport = 0\n'
    for ((account = 1; account <= memory_account_count; account++)); do
        printf '\n[account %s]\npassword = bench-pass\n' "$(account_name "$account")"
        for ((id = 1; id <= memory_task_count; id++)); do
            printf 'task.%d = 任务 %d\n' "$id" "$id"
        done
    done
    printf '\n[account large]\npassword = bench-pass\n'
    awk -v n="$memory_large_task_count" 'BEGIN { for (id = 1; id <= n; id++) printf "task.%d = 任务 %d\n", id, id }'
} >"$work/demo.ini"
"$build/demo/zarvo-demo" --config "$work/demo.ini" >"$work/demo.log" 2>&1 &
demo_pid=$!
url=""
for _ in $(seq 100); do
    url="$(sed -n 's/^zarvo-demo listening on //p' "$work/demo.log")"
    [[ -n "$url" ]] && break
    sleep 0.1
done
if [[ -z "$url" ]]; then
    echo "zarvo-demo did not start:" >&2
    cat "$work/demo.log" >&2
    exit 1
fi

# Baseline: the program started without a remembered account, so that nothing is fetched.
mkdir "$work/idle"
measure_zarvo "$work/idle" no_check "$url"
idle_hwm="$measured_hwm"
idle_rss="$measured_rss"

mkdir "$work/autostart"
(cd "$work/autostart" && "$build/bench/zarvo-bench-account" bench bench-pass)
measure_zarvo "$work/autostart" automatic_start_done "$url"
auto_hwm="$measured_hwm"
auto_rss="$measured_rss"
if automatic_start_done "$work/autostart"; then
    started="yes: list.zv holds $memory_task_count tasks, all $memory_task_count reports stored"
else
    started="NO: the task list or reports are missing, the figure is not valid"
fi
echo "automatic start done: $started"
echo "VmHWM sampled before SIGTERM: $(kib_line "$auto_hwm") (without automatic start: $(kib_line "$idle_hwm"))"
echo "time -v Maximum resident set size: $(kib_line "$auto_rss") (without automatic start: $(kib_line "$idle_rss"))"

# The same with the main account and four further accounts of the same service, each with
# $memory_task_count tasks: their sections in zarvo.conf, their passwords in accounts.ini.
mkdir -p "$work/accounts/config/zarvo"
(cd "$work/accounts" && "$build/bench/zarvo-bench-account" bench bench-pass)
for ((account = 2; account <= memory_account_count; account++)); do
    printf '[Account %d]\nUserName=%s\nEnabled=true\n\n' "$account" "$(account_name "$account")" \
        >>"$work/accounts/config/zarvo/zarvo.conf"
    (cd "$work/accounts" &&
        "$build/bench/zarvo-bench-account" --further "$(account_name "$account")" bench-pass "$url")
done
measure_zarvo "$work/accounts" accounts_start_done "$url"
accounts_hwm="$measured_hwm"
accounts_rss="$measured_rss"
if accounts_start_done "$work/accounts"; then
    accounts_started="yes: every account's list.zv holds $memory_task_count tasks, all reports stored"
else
    accounts_started="NO: a task list or report is missing, the figure is not valid"
fi
echo "automatic start of $memory_account_count accounts done: $accounts_started"
echo "VmHWM sampled before SIGTERM: $(kib_line "$accounts_hwm")"
echo "time -v Maximum resident set size: $(kib_line "$accounts_rss")"

echo
echo "=== peak memory of build/src/app/Zarvo after an automatic start with $memory_large_task_count tasks"
mkdir "$work/large"
(cd "$work/large" && "$build/bench/zarvo-bench-account" large bench-pass)
measure_zarvo "$work/large" large_start_done "$url" 600
large_hwm="$measured_hwm"
large_rss="$measured_rss"
if large_start_done "$work/large"; then
    large_started="yes: list.zv holds $memory_large_task_count tasks, all reports stored"
else
    large_started="NO: the task list or reports are missing, the figure is not valid"
fi
echo "automatic start of $memory_large_task_count tasks done: $large_started"
echo "VmHWM sampled before SIGTERM: $(kib_line "$large_hwm")"
echo "time -v Maximum resident set size: $(kib_line "$large_rss")"

verdict="$(awk -v kib="$auto_rss" -v target="$memory_target_mib" \
    'BEGIN { print (kib <= target * 1024 ? "MET" : "NOT MET") }')"
ratio="$(awk -v a="$auto_rss" -v b="$idle_rss" 'BEGIN { printf "%.2f", a / b }')"
echo "  peak memory, automatic start with $memory_task_count tasks: max RSS $(kib_line "$auto_rss") | baseline without automatic start $(kib_line "$idle_rss") | ${ratio}x of baseline (target <= $memory_target_mib MiB) $verdict" >>"$summary"
echo "  (VmHWM from /proc just before SIGTERM: $(kib_line "$auto_hwm"); automatic start done: $started)" >>"$summary"
accounts_ratio="$(awk -v a="$accounts_rss" -v b="$auto_rss" 'BEGIN { printf "%.3f", a / b }')"
accounts_verdict="$(awk -v r="$accounts_ratio" -v target="$memory_accounts_target_ratio" \
    'BEGIN { print (r <= target ? "MET" : "NOT MET") }')"
echo "  peak memory, $memory_account_count accounts x $memory_task_count tasks: max RSS $(kib_line "$accounts_rss") | baseline one account with $memory_task_count tasks $(kib_line "$auto_rss") | ${accounts_ratio}x of baseline (target <= ${memory_accounts_target_ratio}x) $accounts_verdict" >>"$summary"
echo "  (VmHWM from /proc just before SIGTERM: $(kib_line "$accounts_hwm"); automatic start done: $accounts_started)" >>"$summary"

large_verdict="$(awk -v kib="$large_rss" -v target="$memory_large_target_mib" \
    'BEGIN { print (kib <= target * 1024 ? "MET" : "NOT MET") }')"
large_ratio="$(awk -v a="$large_rss" -v b="$auto_rss" 'BEGIN { printf "%.2f", a / b }')"
echo "  peak memory, automatic start with $memory_large_task_count tasks and their reports: max RSS $(kib_line "$large_rss") | baseline $memory_task_count tasks $(kib_line "$auto_rss") | ${large_ratio}x of baseline (target <= $memory_large_target_mib MiB) $large_verdict" >>"$summary"
echo "  (VmHWM from /proc just before SIGTERM: $(kib_line "$large_hwm"); automatic start done: $large_started)" >>"$summary"

echo
echo "=== summary ($(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
cat "$summary"
