#!/usr/bin/env bash
# Lumiplex: build, run and test on Debian 12. Installs missing packages with
# apt (as root, or through sudo), then builds with CMake.
#
#   ./build.sh run        build both programs and start lumiplex
#   ./build.sh test       build and run every test
#   ./build.sh sanitize   build and run every test under ASan + UBSan
#   ./build.sh windows    build lumiplex.exe with mingw-w64 and the Qt and sound kits in
#                         ../shared/toolchains, zip it with what it needs
#                         (build-windows/lumiplex-<version>-windows-x86_64.zip),
#                         make its installer (…-windows-x86_64-setup.exe, NSIS)
#                         and start the zipped program under Wine
#   ./build.sh installer-test  build the installer and check under Wine, in a
#                         private prefix, what it installs and removes
#   ./build.sh wine-test [TEST...]  build every test for Windows and run them
#                         under Wine, with the serial check on a mapped
#                         pseudo-terminal (or only the tests named)
#   ./build.sh fuzz [S [T]] run the fuzzers (T: listfile, decoder or netdecode) for S seconds each
#                         (default: replay both targets' seeds only)
#   ./build.sh bench      build and run the benchmarks
#   ./build.sh package    build the Debian package build/lumiplex_*.deb
#   ./build.sh check-install  build the package, install into build/stage, validate the
#                         desktop file and metainfo, start the installed program offscreen
#   ./build.sh screenshots [DIR]  make the README's screenshots from the real program
#                         (default DIR: docs)
#   ./build.sh check-screenshots  fail when the window's screenshot in docs/ is not current
#   ./build.sh icons      render the PNG icons and the Windows .ico from the SVG
#                         (committed; rarely needed)
set -euo pipefail
cd "$(dirname "$0")"

# Sound: libsndfile decodes songs, aubio finds their beats, libpulse plays
# them (through the desktop's PulseAudio, or PipeWire's PulseAudio server);
# giflib writes the exported animations, FFmpeg's libraries the exported
# videos. The programs and tests are compiled with clang: it loads the
# precompiled Qt headers in a fraction of g++'s time, which with some forty
# test programs is most of a fresh build. The sanitizers' build uses g++.
BASE_PACKAGES="cmake ninja-build mold clang g++ qt6-base-dev libgl-dev pkg-config libsndfile1-dev libaubio-dev libpulse-dev libgif-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev"
# The sound tests start a PulseAudio server of their own with a null sink;
# the tests also ask the desktop's MIME tools what a .ll file is, and read
# the exported videos back with FFmpeg's own tools.
TEST_PACKAGES="pulseaudio shared-mime-info xdg-utils libfile-mimeinfo-perl ffmpeg"
# Live play: MIDI in through RtMidi (ALSA's sequencer and JACK), Ableton
# Link (header-only, on standalone asio).
BASE_PACKAGES="$BASE_PACKAGES librtmidi-dev libjack-jackd2-dev ableton-link-dev"
# The MIDI tests start a JACK server of their own, with its dummy backend.
TEST_PACKAGES="$TEST_PACKAGES jackd2"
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
    apt_get "$sudo" update -qq
    apt_get "$sudo" install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get that waits up to ten minutes for another apt (the system's daily
# update, a second build) to let go of its locks, rather than fail at once.
# DPkg::Lock::Timeout covers the dpkg lock only; apt-get gives up on the
# package lists' and the downloads' locks at once, so those are retried.
apt_get() {
    local sudo=$1; shift
    local waited=0 log rc
    log=$(mktemp)
    while :; do
        rc=0
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log" || rc=$?
        if [ "$rc" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge 600 ]; then
            cat "$log" >&2
            rm -f "$log"
            return "$rc"
        fi
        [ "$waited" -gt 0 ] || echo "Waiting for another apt: $(grep -m1 'Could not get lock' "$log")"
        sleep 5
        waited=$((waited + 5))
    done
}

# Each build folder is one of the presets in CMakePresets.json (default:
# build/, sanitize, windows, fuzz), built with Ninja: it keeps both cores
# busy and starts at once. A folder made with another generator (older
# versions of this script used make) is configured afresh; CMake refuses to
# switch generators in place.
configure() {
    local preset=$1 dir
    dir=$(preset_dir "$preset")
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake --preset "$preset" >/dev/null
}

preset_dir() {
    case "$1" in
    default) echo build ;;
    *) echo "build-$1" ;;
    esac
}

configure_and_build() {
    configure "$1"
    cmake --build "$(preset_dir "$1")" -j "$JOBS"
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
    configure default
    cmake --build build -j "$JOBS" --target package
}

make_screenshots() {
    local dir=$1
    need $BASE_PACKAGES fonts-dejavu-core
    configure_and_build default
    mkdir -p "$dir"
    for shot in build/tools/shot_*; do
        [ -f "$shot" ] && [ -x "$shot" ] || continue
        "$shot" "$dir" 2> >(grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' >&2)
    done
}

# The Windows build: Debian's mingw-w64 and the Qt kit beside the project
# (in CI the clone sits beside a copy of shared/), unpacked once into the
# build folder. Host tools (moc, uic, rcc) come from Debian's Qt.
# NSIS makes the installer; icoutils' wrestool and xmllint check the manifest
# in lumiplex.exe.
WINDOWS_PACKAGES="cmake g++-mingw-w64-x86-64-posix ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev pkg-config zip dpkg-dev nsis icoutils libxml2-utils"
# Link's and asio's headers serve the Windows build as they are.
WINDOWS_PACKAGES="$WINDOWS_PACKAGES ableton-link-dev"
WINE_PACKAGES="wine wine64 python3"
KIT_DIR=../shared/toolchains
KIT=build-windows/qt6-mingw
# libsndfile and aubio for Windows, with their DLLs and licence texts.
SOUND_KIT=build-windows/sound-mingw
MINGW_RUNTIME="/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib"

windows_build() {
    need $WINDOWS_PACKAGES
    local tarball=$KIT_DIR/qt6.4.2-mingw-w64-x86_64.tar.xz
    [ -f "$tarball" ] || fail "no Qt kit at $tarball (../shared/toolchains beside the project)"
    mkdir -p build-windows
    if [ ! -f "$KIT/.unpacked" ]; then
        rm -rf "$KIT"
        tar -C build-windows -xJf "$tarball"
        touch "$KIT/.unpacked"
    fi
    local sound=$KIT_DIR/sound-mingw-w64-x86_64.tar.xz
    [ -f "$sound" ] || fail "no sound kit at $sound (../shared/toolchains beside the project)"
    if [ ! -f "$SOUND_KIT/.unpacked" ]; then
        rm -rf "$SOUND_KIT"
        tar -C build-windows -xJf "$sound"
        touch "$SOUND_KIT/.unpacked"
    fi
    # giflib (the animation export) is not in the kit: built once from
    # Debian's source package, static, into build-windows/giflib, where the
    # windows preset looks for it.
    if [ ! -f build-windows/giflib/lib/libgif.a ]; then
        tools/build-giflib-mingw.sh build-windows/giflib
    fi
    # RtMidi (MIDI in, with Windows' own MIDI system) likewise, into
    # build-windows/rtmidi.
    if [ ! -f build-windows/rtmidi/lib/librtmidi.a ]; then
        tools/build-rtmidi-mingw.sh build-windows/rtmidi
    fi
    # The windows preset points pkg-config at the sound kit alone.
    configure windows
    cmake --build build-windows -j "$JOBS" --target "$@"
}

project_version() {
    sed -n 's/^project(Lumiplex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# lumiplex.exe carries one application manifest, where Windows reads it
# (resource type 24, RT_MANIFEST, id 1), and it is the one we wrote.
windows_check_manifest() {
    local exe=$1 embedded count
    count=$(wrestool -l "$exe" | grep -c -- '--type=24 ' || true)
    [ "$count" -eq 1 ] || fail "$exe holds $count application manifests, not one"
    embedded=$(mktemp)
    wrestool -x --raw -t 24 -n 1 "$exe" > "$embedded"
    cmp -s "$embedded" build-windows/src/app/lumiplex.exe.manifest \
        || fail "$exe: resource 24/1 is not build-windows/src/app/lumiplex.exe.manifest"
    xmllint --noout "$embedded" || fail "$exe: its manifest is not well-formed XML"
    rm -f "$embedded"
}

# The program with the Qt and mingw DLLs it loads, the plugins it needs (the
# windows platform, the native style, JPEG for Load Image), README and
# LICENSE; then that zip, unpacked afresh, runs under Wine: a DLL left out
# would stop it at once.
windows_zip() {
    local version name stage zip
    version=$(project_version)
    name=lumiplex-$version-windows-x86_64
    stage=build-windows/$name
    zip=$PWD/build-windows/$name.zip
    rm -rf "$stage" "$zip"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
    # Stripped: the debugging symbols would make up most of the zip.
    local strip="x86_64-w64-mingw32-strip --strip-unneeded"
    $strip -o "$stage/lumiplex.exe" build-windows/lumiplex.exe
    local qt
    for qt in Qt6Core Qt6Gui Qt6Widgets; do $strip -o "$stage/$qt.dll" "$KIT/bin/$qt.dll"; done
    $strip -o "$stage/platforms/qwindows.dll" "$KIT/plugins/platforms/qwindows.dll"
    $strip -o "$stage/styles/qwindowsvistastyle.dll" "$KIT/plugins/styles/qwindowsvistastyle.dll"
    $strip -o "$stage/imageformats/qjpeg.dll" "$KIT/plugins/imageformats/qjpeg.dll"
    local dll dir found
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        found=""
        for dir in $MINGW_RUNTIME; do
            [ -f "$dir/$dll" ] && { found=$dir/$dll; break; }
        done
        [ -n "$found" ] || fail "no $dll in $MINGW_RUNTIME"
        $strip -o "$stage/$dll" "$found"
    done
    # The sound libraries (libsndfile with its codecs, aubio) and their
    # licences; libsyn123 is mpg123's own and not needed.
    for dll in libsndfile-1 libaubio-5 libFLAC libogg libopus-0 libmpg123 libmp3lame-0 libssp-0; do
        cp "$SOUND_KIT/bin/$dll.dll" "$stage/"
    done
    cp -r "$SOUND_KIT/licenses" "$stage/licenses"
    # Qt's and the compiler runtime's licences, as Debian ships their sources.
    mkdir -p "$stage/licenses/qt" "$stage/licenses/mingw-w64-runtime"
    cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/qt/debian-copyright"
    cp /usr/share/common-licenses/LGPL-3 "$stage/licenses/qt/LGPL-3"
    cp /usr/share/common-licenses/GPL-3 "$stage/licenses/qt/GPL-3"
    cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/licenses/mingw-w64-runtime/gcc-copyright"
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-runtime/winpthreads-copyright"
    # The full README with its pictures, and a short one for Windows, with
    # Windows' line ends so that Notepad of any age shows it.
    cp README.md "$stage/README.md"
    mkdir -p "$stage/docs"
    cp docs/*.png "$stage/docs/"
    sed -e "s/@VERSION@/$version/" -e 's/$/\r/' data/windows/README-Windows.txt > "$stage/README-Windows.txt"
    sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
    # giflib is linked in; its licence asks that its notice go with it.
    mkdir -p "$stage/licenses/giflib"
    cp build-windows/giflib/COPYING "$stage/licenses/giflib/COPYING"
    # Live play: RtMidi is linked in, and Ableton Link (GPL-2+) with the asio
    # headers is compiled in.
    mkdir -p "$stage/licenses/rtmidi" "$stage/licenses/ableton-link" "$stage/licenses/asio"
    cp build-windows/rtmidi/LICENSE "$stage/licenses/rtmidi/LICENSE"
    cp /usr/share/doc/ableton-link-dev/copyright "$stage/licenses/ableton-link/copyright"
    cp /usr/share/doc/libasio-dev/copyright "$stage/licenses/asio/copyright"
    (cd build-windows && cmake -E tar cf "$zip" --format=zip "$name")
    echo "$zip: $(du -k "$zip" | cut -f1) KB"
}

# The installer of what the zip holds (data/windows/lumiplex.nsi says what it
# does): make_installer VERSION STAGE SETUP.EXE. The uninstaller removes
# the files and folders of STAGE by name, listed here.
make_installer() {
    local version=$1 stage=$2 setup=$3 list path
    stage=$(cd "$stage" && pwd)
    list=$(mktemp)
    # NSIS strings hold no '"' and read '$' as a variable: such names are refused.
    if (cd "$stage" && find . -mindepth 1 | grep -q '["$`]'); then
        fail "$stage: a file name holds a quote or a dollar sign"
    fi
    {
        (cd "$stage" && find . -type f | sort) | while IFS= read -r path; do
            path=${path#./}
            printf 'Delete "$INSTDIR\\%s"\n' "${path//\//\\}"
        done
        # Deepest first: a folder is empty once what is in it has gone.
        (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r path; do
            path=${path#./}
            printf 'RMDir "$INSTDIR\\%s"\n' "${path//\//\\}"
        done
    } > "$list"
    # Four numbers, as Windows' version information has them.
    local viversion=$version
    while [ "$(tr -cd . <<<"$viversion" | wc -c)" -lt 3 ]; do viversion+=.0; done
    rm -f "$setup"
    makensis -V2 -NOCD -DVERSION="$version" -DVIVERSION="$viversion" -DSTAGE="$stage" \
        -DUNINSTALL_LIST="$list" -DICON="$PWD/data/windows/lumiplex.ico" -DOUTFILE="$setup" \
        data/windows/lumiplex.nsi || fail "makensis could not make $setup"
    rm -f "$list"
}

windows_installer() {
    local version name
    version=$(project_version)
    name=lumiplex-$version-windows-x86_64
    make_installer "$version" "build-windows/$name" "$PWD/build-windows/$name-setup.exe"
    echo "$PWD/build-windows/$name-setup.exe: $(du -k "build-windows/$name-setup.exe" | cut -f1) KB"
}

# The zipped program on a virtual X display, with the windows platform
# plugin a user gets, and no WINEPATH: it must find everything in its folder.
windows_smoke() {
    need $WINE_PACKAGES xvfb xauth
    local zip=$1 dir prefix rc=0
    dir=$(mktemp -d)
    prefix=$(mktemp -d -u)
    (cd "$dir" && cmake -E tar xf "$zip")
    tests/wine/prefix.sh make "$prefix"
    xvfb-run -a timeout -k 5 8 tests/wine/prefix.sh run "$prefix" "$dir"/lumiplex-*/lumiplex.exe \
        >/dev/null 2>&1 || rc=$?
    tests/wine/prefix.sh end "$prefix"
    rm -rf "$dir"
    [ "$rc" -eq 124 ] || fail "the zipped lumiplex.exe ended within 8 s under Wine (exit code $rc)"
    echo "The zipped lumiplex.exe ran 8 s under Wine on a virtual display, from its own folder"
}

# Most tests spend their time waiting (for a pseudo-terminal, a sound
# server, a program they started), so four run per core (two under the
# sanitizers, which keep the cores busy themselves). The checks against the
# wall clock (label "realtime") run alone, with no other test beside them;
# under the sanitizers they are left out.
run_tests() {
    local dir=$1 per_core=$2; shift 2
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $((JOBS * per_core)) "$@")
}

case "${1:-}" in
run)
    # The xcb plugin (with its X libraries) is what shows the window on a desktop.
    need $BASE_PACKAGES qt6-qpa-plugins libxcb-cursor0
    configure default
    # Both programs: the README's "Try it without a projector" starts the
    # virtual projector from build/ too.
    cmake --build build -j "$JOBS" --target lumiplex lumiplex-projector
    exec ./build/lumiplex
    ;;
test)
    need $BASE_PACKAGES $TEST_PACKAGES
    configure default
    cmake --build build -j "$JOBS" --target lumiplex_tests
    run_tests build 4
    ;;
sanitize)
    need $BASE_PACKAGES $TEST_PACKAGES
    configure sanitize
    cmake --build build-sanitize -j "$JOBS" --target lumiplex_tests
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_tests build-sanitize 2 -LE realtime
    ;;
windows)
    windows_build lumiplex
    windows_zip
    # As stripped into the zip: what ships.
    windows_check_manifest "build-windows/lumiplex-$(project_version)-windows-x86_64/lumiplex.exe"
    windows_installer
    windows_smoke "$(ls "$PWD"/build-windows/lumiplex-*-windows-x86_64.zip)"
    ;;
installer-test)
    # The installer of ./build.sh windows, and one of an older version with a
    # file of its own, which the installer must replace.
    windows_build lumiplex
    windows_zip
    windows_installer
    need $WINE_PACKAGES xvfb xauth xdotool
    version=$(project_version)
    name=lumiplex-$version-windows-x86_64
    older=build-windows/installer-older
    rm -rf "$older"
    mkdir -p "$older"
    cp -r "build-windows/$name" "$older/stage"
    echo "Only in the older version" > "$older/stage/older-version-only.txt"
    make_installer 0.0.1 "$older/stage" "$PWD/$older/lumiplex-0.0.1-windows-x86_64-setup.exe"
    xvfb-run -a python3 tests/wine/installer_check.py "$PWD/build-windows/$name-setup.exe" "$version" \
        "$PWD/$older/lumiplex-0.0.1-windows-x86_64-setup.exe" 0.0.1 "$PWD/build-windows/$name"
    ;;
wine-test)
    # Every test built for Windows (and the serial check's Windows side);
    # or only the tests named after wine-test, without the serial check.
    shift
    if [ $# -gt 0 ]; then
        windows_build "$@"
        export LUMIPLEX_WINE_TESTS="$*"
    else
        windows_build lumiplex_tests
    fi
    need $WINE_PACKAGES pulseaudio pulseaudio-utils
    tests/wine/run.sh build-windows "$KIT" "$SOUND_KIT/bin" $MINGW_RUNTIME
    ;;
fuzz)
    need $BASE_PACKAGES clang libclang-rt-14-dev
    configure fuzz
    cmake --build build-fuzz -j "$JOBS" --target fuzz_listfile fuzz_decoder fuzz_netdecode
    # Each target with its own seeds: the list-file reader, the stream
    # decoder, the virtual projector's network decoders.
    declare -A seeds=([listfile]=fuzz/seeds [decoder]=fuzz/seeds-decoder [netdecode]=fuzz/seeds-netdecode)
    targets=(listfile decoder netdecode)
    [ -n "${3:-}" ] && targets=("$3")
    for t in "${targets[@]}"; do
        [ -n "${seeds[$t]:-}" ] || { echo "no fuzz target $t (listfile, decoder, netdecode)"; exit 2; }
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
    need $BASE_PACKAGES $TEST_PACKAGES
    configure_and_build default
    # The programs only: their build folders (bench_*_autogen) lie beside them.
    for b in build/bench/bench_*; do
        [ -f "$b" ] && [ -x "$b" ] || continue
        echo "== $b"
        "$b"
    done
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
    for icon in scalable/apps/$APP_ID.svg {16x16,24x24,32x32,48x48,128x128,256x256}/apps/$APP_ID.png; do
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
    # 16 to 32 for menus, title bars and lists (Windows' small icons), 48
    # and up for launchers and Explorer's larger views.
    for size in 16 24 32 48 128 256; do
        dir=data/icons/hicolor/${size}x${size}/apps
        mkdir -p "$dir"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/$APP_ID.png"
        echo "$dir/$APP_ID.png"
    done
    # The same pictures in one .ico for lumiplex.exe.
    need python3
    python3 tools/make_ico.py data/windows/lumiplex.ico \
        data/icons/hicolor/{16x16,24x24,32x32,48x48,128x128,256x256}/apps/$APP_ID.png
    echo data/windows/lumiplex.ico
    ;;
*)
    sed -n '2,27p' "$0"
    exit 2
    ;;
esac
