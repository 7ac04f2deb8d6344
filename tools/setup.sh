#!/bin/sh
# Installs what building and testing Twinfolds needs on Debian 12, and only what is missing:
# the i386 architecture, Wine with its 32-bit part, the mingw-w64 i686 compiler, CMake,
# Ninja, Xvfb, xauth, Python 3, the GoogleTest sources, the native compiler for the
# sanitizer build with clang for the fuzz targets, the CHM compiler (fp-utils) for the
# help file, xdotool and ImageMagick for the window tests and screenshots, the X library's
# headers (libx11-dev) for the journeys' drag source, and nsis for the installer. Uses sudo
# when not root.
set -e
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    fresh_arch=1
fi
for p in g++ wine wine32:i386 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake ninja-build \
         xvfb xauth python3 googletest clang libclang-rt-14-dev fp-utils xdotool imagemagick \
         libx11-dev $TF_EXTRA_PACKAGES; do
    have "$p" || need="$need $p"
done
# makensis builds the installer.
have nsis || need="$need nsis"
if [ -n "$need" ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need </dev/null
fi
