#!/bin/sh
# Starts or stops the Wine session the test suite runs in: a private prefix inside the
# build tree, a persistent wineserver (so each test program does not pay for a new one)
# and an Xvfb display for the tests that open windows, with the keeper of its window states
# (tests/display/window_states.c, built with the tests) when it has been built.
#   wine-session.sh start BUILD_DIR | stop BUILD_DIR
set -e
cmd=$1
build=$(cd "$2" && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Whether this prefix's desktop process runs.
desktop_running() {
    for pid in $(pgrep -f 'system32.explorer.exe /desktop'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            return 0
    done
    return 1
}

case "$cmd" in
start)
    new_session=
    if [ -f "$build/xvfb.pid" ] && kill -0 "$(cat "$build/xvfb.pid")" 2>/dev/null; then :; else
        new_session=1
        n=90
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >"$build/xvfb.log" 2>&1 &
        echo $! >"$build/xvfb.pid"
        echo ":$n" >"$build/display"
        i=0
        while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    fi
    DISPLAY=$(cat "$build/display"); export DISPLAY
    keeper="$build/tests/window_states"
    if [ -x "$keeper" ] && ! { [ -f "$build/window_states.pid" ] &&
                               kill -0 "$(cat "$build/window_states.pid")" 2>/dev/null; }; then
        "$keeper" </dev/null >"$build/window_states.log" 2>&1 &
        echo $! >"$build/window_states.pid"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >"$build/wineboot.log" 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1
    elif [ -n "$new_session" ]; then
        # The tests name their temporary trees by process id, and a new server hands out the
        # same ids again: what an earlier run left behind would stand in a test's way.
        for temp in "$WINEPREFIX"/drive_c/users/*/Temp; do
            [ -d "$temp" ] && find "$temp" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
        done
    fi
    # CTest waits for every process that holds its output pipe: the server must not.
    wineserver -p </dev/null >/dev/null 2>&1 || true  # 2: already running
    # Without a window manager Wine waits two seconds for one to withdraw every window that
    # is hidden; unmanaged windows are hidden at once, as under a window manager.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        </dev/null >>"$build/wineboot.log" 2>&1 || true
    # The prefix's services (winedevice and friends) start with the first program and live
    # as long as the server; started here, they do not hold a test's output pipe open.
    wine wineboot.exe </dev/null >>"$build/wineboot.log" 2>&1 || true
    # So does the desktop's own process, which the first test to open a window would start
    # otherwise: it lives while any program has a window, so with tests side by side it held
    # that test's output open to the end of the run. The windows wait for it to be up.
    if ! desktop_running; then
        wine explorer.exe /desktop </dev/null >>"$build/wineboot.log" 2>&1 &
        i=0
        while ! desktop_running && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    fi
    ;;
stop)
    wineserver -k 2>/dev/null || true
    if [ -f "$build/window_states.pid" ]; then
        kill "$(cat "$build/window_states.pid")" 2>/dev/null || true
        rm -f "$build/window_states.pid"
    fi
    if [ -f "$build/xvfb.pid" ]; then
        kill "$(cat "$build/xvfb.pid")" 2>/dev/null || true
        rm -f "$build/xvfb.pid" "$build/display"
    fi
    ;;
*)
    echo "usage: $0 start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac
