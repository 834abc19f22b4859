# Sourced by the scripts that cross-build a library for Windows from Debian
# 12's own source package: debian_source PACKAGE WORKDIR unpacks it into
# WORKDIR (Debian's patches applied) and prints the source folder. When apt
# has no deb-src lines, Debian's own mirror lines are added as deb-src (as
# root, or through sudo). Needs dpkg-dev (apt-get source unpacks with
# dpkg-source).
debian_source() {
  if ! cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
       grep -qE '^(deb-src|Types:.*deb-src)'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    $sudo apt-get update -qq >&2
  fi
  (cd "$2" && apt-get source "$1") >"$2/source.log" 2>&1 || { cat "$2/source.log" >&2; return 1; }
  ls -d "$2/$1"-*/ | head -n1
}
