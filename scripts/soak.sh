#!/usr/bin/env bash
# Builds the soak (zarvo-soak, RelWithDebInfo) and runs it: the real main dialog through N
# refreshes against the demo service in its flapping mode. Prints the soak's summary; exits
# non-zero when a check failed or the program crashed.
#
#   bash scripts/soak.sh [N]      # N refreshes; default $ZARVO_SOAK_REFRESHES or 200
#
# Environment: ZARVO_BUILD_DIR (default build/), ZARVO_SOAK_REFRESHES. The transfer messages of
# the program (one line per failed answer) go to soak-stderr.log in the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"  # another clone reuses the compiler cache
build="${ZARVO_BUILD_DIR:-$root/build}"
refreshes="${1:-${ZARVO_SOAK_REFRESHES:-200}}"

cmake -S "$root" --preset dev -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target zarvo-soak

log="$build/soak-stderr.log"
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/zarvo-soak" "$refreshes" 2>"$log" || status=$?
if [ "$status" -ne 0 ]; then
    echo "zarvo-soak exited with $status; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
fi
exit "$status"
