#!/usr/bin/env bash
# Lumiplex: build, run and test on Debian 12. Installs missing packages with
# apt (as root, or through sudo), then builds with CMake.
#
#   ./build.sh run        build both programs and start lumiplex
#   ./build.sh test       build and run every test
#   ./build.sh sanitize   build and run every test under ASan + UBSan
#   ./build.sh windows    compile the Windows serial layer with mingw-w64
#   ./build.sh fuzz [S [T]] run the fuzzers (T: listfile or decoder) for S seconds each
#                         (default: replay both targets' seeds only)
#   ./build.sh bench      build and run the benchmarks
#   ./build.sh package    build the Debian package build/lumiplex_*.deb
#   ./build.sh check-install  build the package, install into build/stage, validate the
#                         desktop file and metainfo, start the installed program offscreen
#   ./build.sh screenshots [DIR]  make the README's screenshots from the real program
#                         (default DIR: docs)
#   ./build.sh check-screenshots  fail when the window's screenshot in docs/ is not current
#   ./build.sh icons      render the PNG icons from the SVG (committed; rarely needed)
set -euo pipefail
cd "$(dirname "$0")"

BASE_PACKAGES="cmake make g++ qt6-base-dev libgl-dev"
# The tests also ask the desktop's MIME tools what a .ll file is.
TEST_PACKAGES="shared-mime-info xdg-utils libfile-mimeinfo-perl"
JOBS=$(nproc 2>/dev/null || echo 2)
APP_ID=org.lumiplex.Lumiplex   # names the desktop file, the icon and the metainfo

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

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The package holds what the install rules put in place; a package of an
# older version must not linger beside it.
build_package() {
    need $BASE_PACKAGES dpkg-dev file   # dpkg-shlibdeps, and file to find the binaries
    rm -f build/lumiplex_*.deb
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$JOBS" --target package
}

make_screenshots() {
    local dir=$1
    need $BASE_PACKAGES fonts-dejavu-core
    configure_and_build build
    mkdir -p "$dir"
    for shot in build/tools/shot_*; do
        [ -f "$shot" ] && [ -x "$shot" ] || continue
        "$shot" "$dir" 2> >(grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' >&2)
    done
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
    # Both programs: the README's "Try it without a projector" starts the
    # virtual projector from build/ too.
    cmake --build build -j "$JOBS" --target lumiplex lumiplex-projector
    exec ./build/lumiplex
    ;;
test)
    need $BASE_PACKAGES $TEST_PACKAGES
    configure_and_build build
    run_tests build
    ;;
sanitize)
    need $BASE_PACKAGES $TEST_PACKAGES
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
    cmake --build build-fuzz -j "$JOBS" --target fuzz_listfile fuzz_decoder
    # Each target with its own seeds: the list-file reader, the stream decoder.
    declare -A seeds=([listfile]=fuzz/seeds [decoder]=fuzz/seeds-decoder)
    targets=(listfile decoder)
    [ -n "${3:-}" ] && targets=("$3")
    for t in "${targets[@]}"; do
        [ -n "${seeds[$t]:-}" ] || { echo "no fuzz target $t (listfile, decoder)"; exit 2; }
        if [ -n "${2:-}" ]; then
            mkdir -p "build-fuzz/corpus-$t"
            ./build-fuzz/fuzz/fuzz_$t -max_total_time="$2" -max_len=4096 "build-fuzz/corpus-$t" "${seeds[$t]}"
        else
            ./build-fuzz/fuzz/fuzz_$t -runs=0 "${seeds[$t]}"
            echo "fuzz_$t: seeds replayed: $(ls "${seeds[$t]}" | wc -l) files, no finding"
        fi
    done
    ;;
bench)
    need $BASE_PACKAGES
    configure_and_build build
    for b in build/bench/bench_*; do "$b"; done
    ;;
package)
    build_package
    echo "Install it with: sudo apt install ./$(ls build/lumiplex_*.deb)"
    ;;
check-install)
    need $BASE_PACKAGES desktop-file-utils appstream libxml2-utils xdg-utils shared-mime-info
    build_package
    deb=$(ls build/lumiplex_*.deb)
    dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' \
        || fail "$deb: the library dependencies were not computed"

    stage=build/stage
    rm -rf "$stage"
    DESTDIR="$PWD/$stage" cmake --install build --prefix /usr >/dev/null
    diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort) \
         <(cd "$stage" && find . ! -type d | sed 's|^\.||' | sort) \
        || fail "the package and the staged install hold different files"
    for icon in scalable/apps/$APP_ID.svg 48x48/apps/$APP_ID.png 128x128/apps/$APP_ID.png \
                256x256/apps/$APP_ID.png; do
        [ -f "$stage/usr/share/icons/hicolor/$icon" ] || fail "icon $icon not installed"
    done
    desktop-file-validate "$stage/usr/share/applications/$APP_ID.desktop"
    # The list file's type: well-formed, and taken by the MIME database
    # (built in a copy, as the package's trigger builds it in /usr/share/mime).
    mime=$stage/usr/share/mime/packages/$APP_ID.xml
    xmllint --noout "$mime"
    mimecheck=$(mktemp -d)
    mkdir -p "$mimecheck/mime/packages"
    cp "$mime" "$mimecheck/mime/packages/"
    XDG_DATA_HOME=$mimecheck update-mime-database "$mimecheck/mime" 2>&1 | { ! grep .; } \
        || fail "update-mime-database complained about $mime"
    grep -q '^application/x-lumiplex-list$' "$mimecheck/mime/types" \
        || fail "$mime does not define application/x-lumiplex-list"
    rm -rf "$mimecheck"
    appstreamcli validate --no-net "$stage/usr/share/metainfo/$APP_ID.metainfo.xml"
    appstreamcli validate-tree --no-net "$stage"   # also finds the desktop file it launches

    # The installed program, offscreen for two seconds: it passes when it is
    # still running at the end (timeout's 124) and wrote nothing to stderr,
    # where Qt's warnings and errors go (forced there, not to the journal).
    # The one line dropped is the offscreen plugin saying it cannot pass size
    # hints to a window system it does not have. CI runs without a login
    # session, so the program gets a runtime folder of its own.
    log=build/stage-run.log
    runtime=$(mktemp -d)
    rc=0
    XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 \
        timeout -k 3 2 "$stage/usr/bin/lumiplex" 2>"$log" || rc=$?
    rm -rf "$runtime"
    errors=$(grep -v -x 'This plugin does not support propagateSizeHints()' "$log" || true)
    [ "$rc" -eq 124 ] || fail "the installed program ended after less than 2 s (exit code $rc): $(cat "$log")"
    [ -z "$errors" ] || fail "the installed program complained: $errors"
    echo "Installed program ran 2 s offscreen without a complaint; package: $deb"
    ;;
screenshots)
    make_screenshots "${2:-docs}"
    ;;
check-screenshots)
    make_screenshots build/screenshots
    # The window's picture is compared pixel by pixel with a small tolerance,
    # so that a font or library update on the machine alone does not fail
    # it; the virtual projector's shows live rates of a real show, so it is
    # only made here.
    cmake --build build -j "$JOBS" --target compare_images
    for shot in lumiplex.png; do
        ./build/tools/compare_images "docs/$shot" "build/screenshots/$shot" \
            || fail "docs/$shot is not current: run ./build.sh screenshots and commit it"
    done
    echo "The window's screenshot in docs/ is current"
    ;;
icons)
    # The PNGs are committed, so that building needs no SVG renderer.
    need librsvg2-bin
    svg=data/icons/hicolor/scalable/apps/$APP_ID.svg
    for size in 48 128 256; do
        dir=data/icons/hicolor/${size}x${size}/apps
        mkdir -p "$dir"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/$APP_ID.png"
        echo "$dir/$APP_ID.png"
    done
    ;;
*)
    sed -n '2,18p' "$0"
    exit 2
    ;;
esac
