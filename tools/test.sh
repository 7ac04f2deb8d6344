#!/bin/sh
# Sets up what is missing, builds, and runs the whole test suite under Wine (private prefix
# and virtual display inside the build tree, started and stopped by CTest itself).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
build="${TF_BUILD:-$top/build}"
# The code that makes no system call, built natively under the sanitizers.
if [ ! -f "$build/native/build.ninja" ]; then
    cmake -S "$top/cmake/native" -B "$build/native" -G Ninja >/dev/null
fi
cmake --build "$build/native" >/dev/null
(cd "$build/native" && ctest --output-on-failure)
cd "$build"
ctest --output-on-failure -j"${TF_TEST_JOBS:-4}" "$@"
