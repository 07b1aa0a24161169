#!/usr/bin/env bash
# Runs a command on a KWin of its own, with a seat (a keyboard's focus and a clipboard), with Qt
# on Wayland, and in a session bus of its own. Usage: run_on_wayland.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(compositor bus)
unset DISPLAY
start_kwin 1
export QT_QPA_PLATFORM=wayland
start_session_bus
"$@"
