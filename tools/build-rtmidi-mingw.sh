#!/bin/sh
# RtMidi for Windows x86-64 (its Windows MIDI system, winmm), cross-built
# with Debian's mingw-w64 from Debian 12's own source package (Debian's
# patches applied), as a static library, so that lumiplex.exe needs no DLL
# more:
#   OUTDIR/include/RtMidi.h, OUTDIR/lib/librtmidi.a,
#   OUTDIR/LICENSE (RtMidi's licence, MIT-like), OUTDIR/VERSION.
# Needs g++-mingw-w64-x86-64-posix and dpkg-dev; the source comes through
# debian-source.sh.
# Usage: build-rtmidi-mingw.sh OUTDIR
set -eu
out=${1:?usage: build-rtmidi-mingw.sh OUTDIR}
work=$out.build
rm -rf "$out" "$work"
mkdir -p "$work" "$out/include" "$out/lib"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)

. "$(dirname "$0")/debian-source.sh"
src=$(debian_source rtmidi "$work")

# The one file of the library, with Windows' MIDI system alone.
x86_64-w64-mingw32-g++-posix -std=c++11 -O2 -Wall -Wno-sign-compare -D__WINDOWS_MM__ -c "$src/RtMidi.cpp" -o "$work/RtMidi.o"
x86_64-w64-mingw32-ar rcs "$out/lib/librtmidi.a" "$work/RtMidi.o"
cp "$src/RtMidi.h" "$out/include/"
cp "$src/LICENSE" "$out/LICENSE"
sed -n 's/^Version: //p' "$work"/rtmidi_*.dsc >"$out/VERSION"
rm -rf "$work"
echo "RtMidi $(cat "$out/VERSION") for Windows in $out"
