#!/bin/sh
# Runs a Windows program under Wine in the build tree's private prefix and display.
# TF_BUILD_DIR is set by CTest; outside it the prefix sits next to this script's caller.
: "${TF_BUILD_DIR:=$PWD}"
export WINEPREFIX="$TF_BUILD_DIR/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
[ -f "$TF_BUILD_DIR/display" ] && DISPLAY=$(cat "$TF_BUILD_DIR/display") && export DISPLAY
exec wine "$@"
