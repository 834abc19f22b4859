#!/usr/bin/env bash
# A private Wine prefix in which only pseudo-terminals are serial ports.
#
#   prefix.sh make DIR              make the prefix (wineboot) with no COM port
#   prefix.sh map DIR COMn=PATH...  map these COM ports to these ptys, no other
#   prefix.sh unmap DIR             take every COM port away again
#   prefix.sh run DIR PROGRAM ARGS  check the links, then run a Windows program
#   prefix.sh end DIR               stop its server and delete it
#
# From "make" to "end" one Wine server runs for the prefix, so every program
# runs in the session whose links were checked.
#
# Wine links COM1 to /dev/ttyS0 by itself, and its mount manager links every
# /dev/ttyS*, ttyUSB* and ttyACM* it finds (by name only, without opening
# them) each time a server starts. On the machines this runs on ttyS0 is the
# console, so no program may start while such a link exists: the links are
# removed after every server start and checked before every program.
set -euo pipefail

# winemenubuilder off: what a program installs (Start menu entries, file
# types) stays in the prefix and never reaches the Linux desktop.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
# Debian's wine64 loader (the "wine" script picks it when there is no wine32).
WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=wine

die() { echo "prefix.sh: $*" >&2; exit 1; }

# Removes every COM link that does not lead to one of the given ptys.
scrub() {
    local dir=$1; shift
    local link target keep
    for link in "$dir"/dosdevices/com*; do
        [ -L "$link" ] || [ -e "$link" ] || continue
        target=$(readlink "$link" || true)
        keep=no
        for path in "$@"; do [ "$target" = "$path" ] && keep=yes; done
        case "$target" in /dev/pts/*) ;; *) keep=no ;; esac
        [ "$keep" = yes ] || rm -f "$link"
    done
}

check() {
    local dir=$1; shift
    local link target ok
    for link in "$dir"/dosdevices/com*; do
        [ -L "$link" ] || [ -e "$link" ] || continue
        target=$(readlink "$link" || true)
        ok=no
        for path in "$@"; do [ "$target" = "$path" ] && ok=yes; done
        case "$target" in /dev/pts/*) ;; *) ok=no ;; esac
        [ "$ok" = yes ] || die "$link leads to ${target:-?}, which is not a pseudo-terminal of ours"
    done
}

UNMAPPED=/nonexistent/lumiplex-unmapped

# Writes the port map into the registry while no server runs (every COM
# port up to COM16 gets an entry, so the mount manager gives none of the
# ports the program offers to a device it finds; the ones not mapped lead
# nowhere), starts a server for good, lets the mount manager make its links
# and removes every link but the mapped ptys'.
restart_with_ports() {
    local dir=$1; shift
    declare -A ports=()
    local paths=() pair com path n
    for pair in "$@"; do
        com=${pair%%=*}; path=${pair#*=}
        [[ "$com" =~ ^COM[1-9][0-9]?$ ]] || die "$com is not a COM port name"
        [[ "$path" == /dev/pts/* ]] || die "$path is not a pseudo-terminal"
        [ -c "$path" ] || die "$path is no device"
        ports[$com]=$path
        paths+=("$path")
    done
    WINEPREFIX=$dir wineserver -k 2>/dev/null || true
    WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    local section
    section=$({
        printf '[Software\\\\Wine\\\\Ports] %s\n' "$(date +%s)"
        for n in $(seq 1 16); do
            printf '"COM%s"="%s"\n' "$n" "${ports[COM$n]:-$UNMAPPED}"
        done
        for com in "${!ports[@]}"; do
            n=${com#COM}
            [ "$n" -le 16 ] || printf '"%s"="%s"\n' "$com" "${ports[$com]}"
        done
    })
    # Drops the old section (its header to the blank line after it).
    PORTS_SECTION=$section awk '
        BEGIN { header = "[Software\\\\Wine\\\\Ports] " }
        index($0, header) == 1 { skip = 1; next }
        skip && /^$/ { skip = 0; next }
        skip { next }
        { print }
        END { print ""; print ENVIRON["PORTS_SECTION"] }' "$dir/system.reg" > "$dir/system.reg.new"
    mv "$dir/system.reg.new" "$dir/system.reg"
    scrub "$dir"
    # Persistent: the mount manager only links ports when a server starts.
    WINEPREFIX=$dir wineserver -p </dev/null >/dev/null 2>&1
    # A program starts the session's services, the mount manager with them;
    # reg only reads the registry. COM1's link (mapped or leading nowhere)
    # shows that the links are made.
    WINEPREFIX=$dir "$WINE" reg query 'HKLM\Software\Wine\Ports' /v COM1 >/dev/null 2>&1 \
        || die "the port map did not reach the registry"
    local i
    for i in $(seq 200); do
        [ -L "$dir/dosdevices/com1" ] && break
        sleep 0.1
    done
    [ -L "$dir/dosdevices/com1" ] || die "Wine made no COM links"
    # The mount manager may make its links again a moment later (seen on a
    # busy machine): scrub until a second passes without a new one.
    local quiet=0
    for i in $(seq 80); do
        if ( check "$dir" "${paths[@]}" ) 2>/dev/null; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 4 ] && break
        else
            quiet=0
            scrub "$dir" "${paths[@]}"
        fi
        sleep 0.25
    done
    check "$dir" "${paths[@]}"
    for com in "${!ports[@]}"; do
        [ "$(readlink "$dir/dosdevices/${com,,}")" = "${ports[$com]}" ] || die "$com is not mapped to ${ports[$com]}"
    done
    printf '%s\n' "${paths[@]}" > "$dir/lumiplex-ptys"
}

# The ptys the last map kept.
mapped() { [ -s "$1/lumiplex-ptys" ] && cat "$1/lumiplex-ptys" || true; }

case "${1:-}" in
make)
    dir=${2:-}
    [ -n "$dir" ] && [ ! -e "$dir/system.reg" ] || die "give a new folder"
    mkdir -p "$dir"
    WINEPREFIX=$dir "$WINE" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    [ -e "$dir/system.reg" ] || die "wineboot made no prefix in $dir"
    restart_with_ports "$dir"
    ;;
map)
    dir=$2; shift 2
    [ $# -gt 0 ] || die "map needs COMn=PATH"
    restart_with_ports "$dir" "$@"
    ;;
unmap)
    dir=$2
    scrub "$dir"
    check "$dir"
    rm -f "$dir/lumiplex-ptys"
    ;;
run)
    dir=$2; shift 2
    mapfile -t keep < <(mapped "$dir")
    check "$dir" "${keep[@]}"
    exec env WINEPREFIX="$dir" "$WINE" "$@"
    ;;
end)
    dir=$2
    [ -e "$dir/system.reg" ] || die "$dir is no Wine prefix"
    WINEPREFIX=$dir wineserver -k 2>/dev/null || true
    WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    rm -rf "$dir"
    ;;
*)
    sed -n '2,14p' "$0"
    exit 2
    ;;
esac
