#!/usr/bin/env bash
# Runs a command on a KWin of its own (a virtual output, whose seat has no keyboard), with Qt
# on Wayland, and in a session bus of its own. Usage: run_on_wayland.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(compositor bus)
unset DISPLAY
# libwayland-client keeps the proxies that Qt's Wayland plugin never destroys, which every leak
# check of the tests on Wayland leaves out (own_leaks), and Qt 6.4's plugin keeps every copy it
# cannot give a seat without a keyboard (a field's selection, made the primary one, among them):
# both are left out here, and the program's own leaks are checked offscreen and on X11 by the
# same test.
printf 'leak:libwayland-client.so\nleak:QClipboard::setText\n' >"$work/wayland-leaks.supp"
export LSAN_OPTIONS=suppressions=$work/wayland-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
# Whole stacks, so that a leak is known by the library it comes from.
[[ -z ${ASAN_OPTIONS:-} ]] || export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
start_kwin 1
export QT_QPA_PLATFORM=wayland
start_session_bus
"$@"
