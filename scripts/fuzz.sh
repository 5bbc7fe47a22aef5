#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UBSan into their own
# folder, then runs each one for a bounded time, starting from a copy of its committed seed
# corpus (the copy grows, the committed corpus does not). A crash, leak, time-out or failed
# check fails the script; the input that caused it is printed into the log (base64 and a hex
# dump) and kept under <build folder>/findings/.
#
#   bash scripts/fuzz.sh [target]...       all targets, or only the named ones (fuzz_report ...)
#   build-fuzz/fuzz/fuzz_report FILE       replays one reproducer
#
# Environment: ZARVO_FUZZ_SECONDS (time per target, default 60), ZARVO_FUZZ_BUILD_DIR (default
# build-fuzz/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"  # another clone reuses the compiler cache
build="${ZARVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ZARVO_FUZZ_SECONDS:-60}"

# Each target with its longest input and its dictionary (none: no dictionary). Documents of a
# few KiB hold dozens of tasks or rows; longer inputs only slow each run down.
declare -A max_len=(
    [fuzz_xml_document]=8192 [fuzz_task_list]=8192 [fuzz_report]=8192
    [fuzz_credentials]=2048 [fuzz_autostart_exec]=1024)
declare -A dictionary=(
    [fuzz_xml_document]=xml.dict [fuzz_task_list]=xml.dict [fuzz_report]=xml.dict
    [fuzz_credentials]=credentials.dict [fuzz_autostart_exec]=none)
targets=(fuzz_xml_document fuzz_task_list fuzz_report fuzz_credentials fuzz_autostart_exec)
if (($# > 0)); then
    targets=("$@")
fi
for target in "${targets[@]}"; do
    if [[ -z "${max_len[$target]:-}" ]]; then
        echo "unknown fuzz target: $target (known: ${!max_len[*]})" >&2
        exit 2
    fi
done

"$root/scripts/setup.sh"
cmake -S "$root" --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# The readers under test write their input to a file; a memory-backed folder keeps that (and
# the fsync of the account file) from dominating each run.
scratch_parent="${TMPDIR:-/tmp}"
if [[ -d /dev/shm && -w /dev/shm ]]; then
    scratch_parent=/dev/shm
fi
work="$(mktemp -d "$scratch_parent/zarvo-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$build/findings"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Prints a reproducer: where it is kept, how to replay it, and its bytes.
show_reproducer() {
    local target="$1" file="$2"
    mkdir -p "$findings"
    cp "$file" "$findings/"
    echo "--- reproducer $(basename "$file") ($(stat -c %s "$file") bytes), kept as $findings/$(basename "$file")"
    echo "    replay: $build/fuzz/$target $findings/$(basename "$file")"
    echo "--- base64:"
    base64 "$file"
    echo "--- hex dump (first 4 KiB):"
    head -c 4096 "$file" | od -A x -t x1z -v
}

failed=()
summary=()
for target in "${targets[@]}"; do
    corpus="$work/corpus-$target"
    artifacts="$work/artifacts-$target"
    mkdir -p "$corpus" "$artifacts" "$work/tmp-$target"
    cp "$root/fuzz/corpus/${target#fuzz_}/"* "$corpus/"
    options=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10
             -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/")
    if [[ "${dictionary[$target]}" != none ]]; then
        options+=(-dict="$root/fuzz/${dictionary[$target]}")
    fi
    echo
    echo "=== $target: ${seconds} s, -max_len=${max_len[$target]}, $(ls "$corpus" | wc -l) seeds"
    log="$work/$target.log"
    status=0
    TMPDIR="$work/tmp-$target" "$build/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1 ||
        status=$?
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
    coverage="$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 || true)"
    line="$target: ${executions:-?} runs (${speed:-?}/s), ${coverage:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs"
    reproducers=("$artifacts"/*)
    if ((status != 0)) || [[ -e "${reproducers[0]}" ]]; then
        echo "FAILED (exit status $status): the fuzzer's output:"
        tail -n 80 "$log"
        for file in "${reproducers[@]}"; do
            [[ -e "$file" ]] && show_reproducer "$target" "$file"
        done
        failed+=("$target")
        line="$line  FAILED"
    else
        grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
    fi
    echo "$line"
    summary+=("$line")
done

echo
echo "=== fuzzing summary (${seconds} s each)"
printf '  %s\n' "${summary[@]}"
if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
