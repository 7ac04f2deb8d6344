#!/bin/sh
# Configures (once) and builds the Windows programs into build/ with Ninja.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TF_BUILD:-$top/build}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw32.cmake" >/dev/null
fi
cmake --build "$build" -- -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" | grep -v '^\[' || true
cmake --build "$build" -- -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
