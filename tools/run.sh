#!/bin/sh
# Sets up what is missing, builds, and starts Twinfolds under Wine with the given arguments
# ("-quit -primary A -secondary B" runs one unattended Synchronise).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
build="${TF_BUILD:-$top/build}"
# The user's own Wine prefix is used, as for any Windows program; an X display is needed
# only for the window, so a -quit run works without one.
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$build/app/Twinfolds.exe" "$@"
