#!/usr/bin/env bash
# Configures Zarvo with the dev preset (CMakePresets.json) into build/ (or $ZARVO_BUILD_DIR) and
# builds it. Warnings are errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARVO_BUILD_DIR:-$root/build}"
# ccache keys on paths relative to the checkout, so another clone reuses the cache.
export CCACHE_BASEDIR="$root"
cmake -S "$root" --preset dev -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
