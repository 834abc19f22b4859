#!/usr/bin/env bash
# Runs the Windows tests under Wine in a private prefix that is made for the
# run and thrown away after it, offscreen, then the serial check.
#
#   run.sh BUILD_DIR KIT_DIR RUNTIME_DIR...
#
# BUILD_DIR holds the Windows build (tests/tst_*.exe), KIT_DIR the Qt kit,
# RUNTIME_DIRs the mingw runtime DLLs. Each test's log goes to
# BUILD_DIR/wine-logs/<test>.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
kit=$(cd "$2" && pwd)
shift 2

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Wine hands QT_* variables on only with a WINE prefix; the DLLs are found
# through WINEPATH, so the test programs run from where they were built.
export WINEDEBUG=-all
WINEPATH=$(winpath "$kit/bin")
for dir in "$@"; do WINEPATH+=";$(winpath "$dir")"; done
export WINEPATH
export WINEQT_PLUGIN_PATH=$(winpath "$kit/plugins") WINEQT_QPA_PLATFORM=offscreen

logs=$build/wine-logs
rm -rf "$logs"
mkdir -p "$logs"
prefix=$(mktemp -d -u /tmp/lumiplex-wine.XXXXXX)
trap '"$here/prefix.sh" end "$prefix" 2>/dev/null || true' EXIT
start=$(date +%s)
"$here/prefix.sh" make "$prefix"
echo "Wine prefix $prefix made in $(( $(date +%s) - start )) s, no COM port in it"

failed=()
for exe in "$build"/tests/tst_*.exe; do
    name=$(basename "$exe" .exe)
    [ "$name" = tst_comport ] && continue   # the serial check runs it
    log=$logs/$name.txt
    t0=$(date +%s)
    rc=0
    timeout -k 10 300 "$here/prefix.sh" run "$prefix" "$exe" -o "$(winpath "$log"),txt" \
        >/dev/null 2>&1 || rc=$?
    totals=$(grep '^Totals:' "$log" 2>/dev/null || echo "no result (exit code $rc)")
    echo "$name: ${totals#Totals: } ($(( $(date +%s) - t0 )) s)"
    # Every skip says why; one line per reason.
    grep '^SKIP' "$log" 2>/dev/null | sed -E 's/^SKIP +: [^(]*\([^)]*\) /    skipped: /' | sort -u || true
    if [ "$rc" -ne 0 ] || ! grep -q '^Totals: .* 0 failed' "$log" 2>/dev/null; then
        grep -A3 '^FAIL' "$log" 2>/dev/null || true
        failed+=("$name")
    fi
done

t0=$(date +%s)
if python3 "$here/serial_check.py" "$prefix" "$build/tests/tst_comport.exe" "$logs"; then
    echo "serial check: passed ($(( $(date +%s) - t0 )) s)"
else
    failed+=(serial-check)
fi
echo "Under Wine in $(( $(date +%s) - start )) s: ${#failed[@]} failed${failed:+ (${failed[*]})}"
[ ${#failed[@]} -eq 0 ]
