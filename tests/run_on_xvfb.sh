#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, which Xvfb picks and writes out, so that
# tests running side by side never meet, and in a session bus of its own: without one, libdbus
# leaks a buffer when Qt looks for the bus. Usage: run_on_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(display bus)
start_xvfb
export XDG_RUNTIME_DIR=$runtime_dir
start_session_bus
"$@"
