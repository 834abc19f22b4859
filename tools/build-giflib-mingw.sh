#!/bin/sh
# giflib for Windows x86-64, cross-built with Debian's mingw-w64 from Debian
# 12's own source package (Debian's patches applied, its security fixes
# among them), as a static library, so that lumiplex.exe needs no DLL more:
#   OUTDIR/include/gif_lib.h, OUTDIR/lib/libgif.a,
#   OUTDIR/COPYING (giflib's licence, MIT), OUTDIR/VERSION.
# Needs gcc-mingw-w64-x86-64-posix and dpkg-dev; the source comes through
# debian-source.sh.
# Usage: build-giflib-mingw.sh OUTDIR
set -eu
out=${1:?usage: build-giflib-mingw.sh OUTDIR}
work=$out.build
rm -rf "$out" "$work"
mkdir -p "$work" "$out/include" "$out/lib"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)

. "$(dirname "$0")/debian-source.sh"
src=$(debian_source giflib "$work")

# The library's sources as its own Makefile lists them (the programs left out).
sources=$(sed -n '/^SOURCES = /,/[^\\]$/p' "$src/Makefile" | sed -e 's/^SOURCES = //' -e 's/\\//g')
[ -n "$sources" ] || { echo "no SOURCES in $src/Makefile" >&2; exit 1; }
for file in $sources; do
  x86_64-w64-mingw32-gcc-posix -std=gnu99 -O2 -Wall -Wno-format-truncation -c "$src/$file" \
    -o "$work/${file%.c}.o"
done
x86_64-w64-mingw32-ar rcs "$out/lib/libgif.a" "$work"/*.o
cp "$src/gif_lib.h" "$out/include/"
cp "$src/COPYING" "$out/COPYING"
sed -n 's/^Version: //p' "$work"/giflib_*.dsc >"$out/VERSION"
rm -rf "$work"
echo "giflib $(cat "$out/VERSION") for Windows in $out"
