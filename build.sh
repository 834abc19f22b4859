#!/usr/bin/env bash
# Lumiplex: build, run and test on Debian 12. Installs missing packages with
# apt (as root, or through sudo), then builds with CMake.
#
#   ./build.sh run        build and start the program
#   ./build.sh test       build and run every test
#   ./build.sh sanitize   build and run every test under ASan + UBSan
#   ./build.sh windows    compile the Windows serial layer with mingw-w64
#   ./build.sh fuzz [S]   run the list-file fuzzer for S seconds (default: replay the seeds only)
#   ./build.sh bench      build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

BASE_PACKAGES="cmake make g++ qt6-base-dev libgl-dev"
JOBS=$(nproc 2>/dev/null || echo 2)

need() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    local dir=$1
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS")
}

case "${1:-}" in
run)
    # The xcb plugin (with its X libraries) is what shows the window on a desktop.
    need $BASE_PACKAGES qt6-qpa-plugins libxcb-cursor0
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$JOBS" --target lumiplex
    exec ./build/lumiplex
    ;;
test)
    need $BASE_PACKAGES
    configure_and_build build
    run_tests build
    ;;
sanitize)
    need $BASE_PACKAGES
    configure_and_build build-sanitize -DLUMIPLEX_SANITIZE=ON -DLUMIPLEX_BENCH=OFF
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_tests build-sanitize
    ;;
windows)
    need $BASE_PACKAGES g++-mingw-w64-x86-64-posix
    qtinc=/usr/include/$(gcc -dumpmachine)/qt6   # Debian's multiarch Qt headers
    mkdir -p build-windows
    for src in src/projector/SerialPortWin.cpp src/projector/SerialCommon.cpp src/projector/PortLookup.cpp \
               src/projector/LinkWatch.cpp src/projector/LinkCapacity.cpp; do
        x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -c "$src" \
            -Isrc -I"$qtinc" -I"$qtinc/QtCore" -o "build-windows/$(basename "$src" .cpp).o"
    done
    echo "Windows serial layer compiled: $(ls build-windows/*.o | tr '\n' ' ')"
    ;;
fuzz)
    need $BASE_PACKAGES clang libclang-rt-14-dev
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIPLEX_FUZZ=ON \
        -DLUMIPLEX_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$JOBS" --target fuzz_listfile
    if [ -n "${2:-}" ]; then
        mkdir -p build-fuzz/corpus
        ./build-fuzz/fuzz/fuzz_listfile -max_total_time="$2" -max_len=4096 build-fuzz/corpus fuzz/seeds
    else
        ./build-fuzz/fuzz/fuzz_listfile -runs=0 fuzz/seeds
        echo "fuzz seeds replayed: $(ls fuzz/seeds | wc -l) files, no finding"
    fi
    ;;
bench)
    need $BASE_PACKAGES
    configure_and_build build
    for b in build/bench/bench_*; do "$b"; done
    ;;
*)
    sed -n '2,12p' "$0"
    exit 2
    ;;
esac
