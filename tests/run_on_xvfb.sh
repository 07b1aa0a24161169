#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, which Xvfb picks and writes out, so that
# tests running side by side never meet. Usage: run_on_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(display)
start_xvfb
export XDG_RUNTIME_DIR=$runtime_dir
"$@"
