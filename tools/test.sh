#!/bin/sh
# Sets up what is missing, builds, and runs the whole test suite under Wine (private prefix
# and virtual display inside the build tree, started and stopped by CTest itself).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
build="${TF_BUILD:-$top/build}"
cd "$build"
ctest --output-on-failure -j"${TF_TEST_JOBS:-4}" "$@"
