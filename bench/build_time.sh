#!/usr/bin/env bash
# How long a new user waits for `./build.sh test`: each commit given (default:
# the last commit before the list editing and build work began, then HEAD) is cloned afresh
# into a temporary folder and built and tested there, one after another on
# the same machine, so that the figures stand side by side. Packages are
# assumed installed (the first `./build.sh test` here installs them); no
# compiler cache is used.
#
#   bench/build_time.sh [COMMIT...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commits=("$@")
[ ${#commits[@]} -gt 0 ] || commits=(de6034d HEAD)
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_DIR
export CCACHE_DISABLE=1

printf '%-10s %8s %6s  %s\n' commit seconds tests subject
for commit in "${commits[@]}"; do
    dir=$(mktemp -d)
    git clone -q "$repo" "$dir/lumiplex"
    git -C "$dir/lumiplex" checkout -q "$(git -C "$repo" rev-parse "$commit")"
    log=$dir/test.log
    start=$(date +%s.%N)
    if (cd "$dir/lumiplex" && ./build.sh test) >"$log" 2>&1; then
        result=$(date +%s.%N)
        seconds=$(printf "%.1f" "$(echo "$result - $start" | bc)")
        tests=$(sed -n 's/.* tests passed, 0 tests failed out of \([0-9]*\)/\1/p' "$log")
    else
        seconds=failed
        tests=$(sed -n 's/.* tests failed out of \([0-9]*\)/\1/p' "$log")
        tail -20 "$log" >&2
    fi
    printf '%-10s %8s %6s  %s\n' "$(git -C "$repo" rev-parse --short "$commit")" "$seconds" "${tests:-?}" \
        "$(git -C "$repo" log -1 --format=%s "$commit" | cut -c1-60)"
    rm -rf "$dir"
done
