#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer into its own
# folder and runs the test suite there, without the end-to-end and package tests. Any finding
# fails the run: UBSan does not recover, ASan stops at the first error, and LeakSanitizer
# reports every leak except the few of system libraries listed in scripts/lsan.supp.
#
#   bash scripts/sanitize.sh [ctest option]...     e.g. -R settings_ to run some tests only
#
# Environment: ZARVO_SANITIZE_BUILD_DIR (default build-asan/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"  # another clone reuses the compiler cache
build="${ZARVO_SANITIZE_BUILD_DIR:-$root/build-asan}"

"$root/scripts/setup.sh"
# The asan preset: -O1 -g, without NDEBUG: assertions stay on, and it compiles in about 30 % less
# time than -O2.
cmake -S "$root" --preset asan -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j"$(nproc)" -LE 'e2e|package|wayland' "$@"
