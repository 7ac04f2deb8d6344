#!/bin/sh
# The benchmark command: sets up what is missing (rsync and GNU time as well as the build's
# needs), builds Twinfolds and the benchmark's programs, then runs bench/run.py, which makes
# the trees once and prints the table. Arguments go to run.py: --quick, --runs N, --only S,F.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
TF_EXTRA_PACKAGES="${TF_EXTRA_PACKAGES:+$TF_EXTRA_PACKAGES }rsync time" "$top/tools/setup.sh"
"$top/tools/build.sh"
build="${TF_BUILD:-$top/build}"
cmake --build "$build" --target tf_bench -- -j"$(nproc)" | grep -v '^\[' || true
cmake --build "$build" --target tf_bench >/dev/null
exec python3 "$top/bench/run.py" "$@"
