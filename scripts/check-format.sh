#!/usr/bin/env bash
# Checks that every tracked C++ file (*.cpp, *.h) is formatted as .clang-format says. Prints the
# files that are not and exits non-zero; `clang-format -i FILE...` repairs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
    echo "$clang_format is not installed (scripts/setup.sh installs it)" >&2
    exit 2
fi

unformatted=()
while IFS= read -r -d '' file; do
    if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if ((${#unformatted[@]})); then
    echo "Not formatted as .clang-format says (clang-format -i repairs them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "All $(git ls-files -- '*.cpp' '*.h' | wc -l) C++ files are formatted."
