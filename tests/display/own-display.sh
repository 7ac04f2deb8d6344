#!/bin/sh
# Runs a command on a virtual display of its own, named in TF_DISPLAY and DISPLAY, so that the
# windows and boxes it shows come to the front of no other test's: Xvfb picks a free number.
# The keeper of window states (window_states.c) runs beside it when it has been built.
#   own-display.sh COMMAND [ARGUMENT]...     (TF_BUILD_DIR: the build tree)
set -e
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" </dev/null >/dev/null 2>&1 &
xvfb=$!
keeper=
trap 'kill $keeper $xvfb 2>/dev/null; rm -f "$number"' EXIT
i=0
while [ ! -s "$number" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -s "$number" ]; then
    echo "own-display.sh: Xvfb did not start" >&2
    exit 1
fi
TF_DISPLAY=:$(cat "$number")
DISPLAY=$TF_DISPLAY
export TF_DISPLAY DISPLAY
if [ -x "${TF_BUILD_DIR:-}/tests/window_states" ]; then
    "$TF_BUILD_DIR/tests/window_states" </dev/null >/dev/null 2>&1 &
    keeper=$!
fi
"$@"
