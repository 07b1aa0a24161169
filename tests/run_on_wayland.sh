#!/usr/bin/env bash
# Runs a command on a KWin of its own (a virtual output, whose seat has no keyboard), with Qt
# on Wayland, and in a session bus of its own. Usage: run_on_wayland.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(compositor bus)
unset DISPLAY
# libwayland-client keeps the proxies that Qt's Wayland plugin never destroys, which every leak
# check of the tests on Wayland leaves out (own_leaks); the program's own are checked offscreen and
# on X11 by the same test.
printf 'leak:libwayland-client.so\n' >"$work/wayland-leaks.supp"
export LSAN_OPTIONS=suppressions=$work/wayland-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
start_kwin 1
export QT_QPA_PLATFORM=wayland
start_session_bus
"$@"
