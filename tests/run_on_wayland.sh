#!/usr/bin/env bash
# Runs a command on a KWin of its own (a virtual output, whose seat has no keyboard), with Qt
# on Wayland, and in a session bus of its own. Usage: run_on_wayland.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(compositor bus)
unset DISPLAY
# No leak check here: libwayland-client keeps the proxies that Qt's Wayland plugin never
# destroys, Qt 6.4's plugin keeps every copy it cannot give a seat without a keyboard, and what
# its plugins leave is reported from libraries unloaded by then, under no name to tell them by.
# The program's own leaks are checked offscreen and on X11 by the same test.
[[ -z ${ASAN_OPTIONS:-} ]] || export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0
start_kwin 1
export QT_QPA_PLATFORM=wayland
start_session_bus
"$@"
