#!/usr/bin/env bash
# Runs the Windows tests under Wine in a private prefix that is made for the
# run and thrown away after it, offscreen, then the serial check.
#
#   run.sh BUILD_DIR KIT_DIR RUNTIME_DIR...
#
# BUILD_DIR holds the Windows build (every tests/tst_*.exe is run), KIT_DIR
# the Qt kit, RUNTIME_DIRs the other DLLs (the mingw runtime, the sound
# libraries). Each test's log goes to BUILD_DIR/wine-logs/<test>.txt.
#
# The tests' far ends live on the Linux side, in the test host
# (tests/wine/host.py): pseudo-terminals behind COM5, COM6, COM7 and COM12,
# and the sound server Wine's PulseAudio driver plays to.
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

# The host maps its ports (restarting the prefix's server) and says where
# it listens and where its sound server's socket will be.
coproc HOST { exec python3 "$here/host.py" "$prefix" COM5 COM6 COM7 COM12; }
host_pid=$HOST_PID
host_in=${HOST[1]}
read -r ready host_port host_token host_dir <&"${HOST[0]}" || true
[ "${ready:-}" = ready ] || { echo "the test host did not start"; exit 1; }
export LUMIPLEX_TEST_HOST="$host_port $host_token"
# Wine's sound driver reaches the host's PulseAudio, and no other.
export PULSE_SERVER="unix:$host_dir/pulse/native" PULSE_CLIENTCONFIG="$host_dir/client.conf"
echo "Test host: COM5, COM6, COM7 and COM12 on pseudo-terminals, PulseAudio at $host_dir"
end_host() {
    [ -n "${host_pid:-}" ] || return 0
    eval "exec $host_in>&-"   # the host ends when its input closes
    wait "$host_pid" 2>/dev/null || true
    host_pid=
}
trap 'end_host; "$here/prefix.sh" end "$prefix" 2>/dev/null || true' EXIT

# The tests the build defines (a program left over from a test since
# removed is not one of them), each as CTest runs it: the cases that check
# against the wall clock from entries of their own (label "realtime"), which
# come last, with LUMIPLEX_REAL_TIME set.
mapfile -t entries < <(cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
def realtime(test):
    return any(p["name"] == "LABELS" and "realtime" in p["value"] for p in test.get("properties", []))
for test in sorted(tests, key=realtime):
    command = test.get("command") or ["-"]
    print("\t".join([test["name"], command[0], "realtime" if realtime(test) else "-"] + command[1:]))
')
[ ${#entries[@]} -gt 0 ] || { echo "no tests in $build"; exit 1; }

failed=()
for entry in "${entries[@]}"; do
    IFS=$'\t' read -r -a fields <<<"$entry"
    name=${fields[0]} exe=${fields[1]} realtime=${fields[2]}
    args=("${fields[@]:3}")
    # LUMIPLEX_WINE_TESTS="tst_a tst_b": only these (and no serial check).
    if [ -n "${LUMIPLEX_WINE_TESTS:-}" ] && [[ " $LUMIPLEX_WINE_TESTS " != *" ${name%.realtime} "* ]]; then
        continue
    fi
    [ -f "$exe" ] || { echo "$name: not built"; failed+=("$name"); continue; }
    log=$logs/$name.txt
    t0=$(date +%s)
    rc=0
    # (Set at all, LUMIPLEX_REAL_TIME makes a real-time run.)
    marker=()
    [ "$realtime" = realtime ] && marker=(LUMIPLEX_REAL_TIME=1)
    env "${marker[@]}" timeout -k 10 300 "$here/prefix.sh" run "$prefix" "$exe" "${args[@]}" \
        -o "$(winpath "$log"),txt" >/dev/null 2>&1 || rc=$?
    totals=$(grep '^Totals:' "$log" 2>/dev/null || echo "no result (exit code $rc)")
    echo "$name: ${totals#Totals: } ($(( $(date +%s) - t0 )) s)"
    # Every skip says why; one line per reason.
    grep '^SKIP' "$log" 2>/dev/null | sed -E 's/^SKIP +: [^(]*\([^)]*\) /    skipped: /' | sort -u || true
    if [ "$rc" -ne 0 ] || ! grep -q '^Totals: .* 0 failed' "$log" 2>/dev/null; then
        grep -A3 '^FAIL' "$log" 2>/dev/null || true
        failed+=("$name")
    fi
done

# The serial check maps a port of its own.
end_host
t0=$(date +%s)
if [ -n "${LUMIPLEX_WINE_TESTS:-}" ]; then
    :
elif python3 "$here/serial_check.py" "$prefix" "$build/tests/tst_comport.exe" "$logs"; then
    echo "serial check: passed ($(( $(date +%s) - t0 )) s)"
else
    failed+=(serial-check)
fi
echo "Under Wine in $(( $(date +%s) - start )) s: ${#failed[@]} failed${failed:+ (${failed[*]})}"
[ ${#failed[@]} -eq 0 ]
