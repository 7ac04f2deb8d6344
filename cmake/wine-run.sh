#!/bin/sh
# Runs a Windows program under Wine in the build tree's private prefix and display.
# TF_BUILD_DIR is set by CTest; outside it the prefix sits next to this script's caller.
: "${TF_BUILD_DIR:=$PWD}"
export WINEPREFIX="$TF_BUILD_DIR/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# The menu builder stays off whatever the caller overrides: it writes into the host's menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
case "$WINEDLLOVERRIDES" in
*winemenubuilder*) ;;
*) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
esac
[ -f "$TF_BUILD_DIR/display" ] && DISPLAY=$(cat "$TF_BUILD_DIR/display") && export DISPLAY
exec wine "$@"
