#!/usr/bin/env bash
# Qt's own messages at start-up reach standard error as Qt prints them in a bare Qt program: the
# same lines, with nothing of the program's added (the start holds them back until it knows
# whether a window can open). The messages here are Qt's warnings about a style that does not
# exist and (Qt 6.4) about a runtime folder it cannot make; they are compared under Qt's default
# format and under one that shows every field of the messages' context.
# Usage: startup_messages_test.sh TAVELLINE BARE_QT_WINDOW
set -euo pipefail
program=$1
bare_qt_window=$2

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(display bus)
start_xvfb
export XDG_RUNTIME_DIR=$runtime_dir
# As on a desktop, where the session bus was started with a runtime folder.
start_session_bus

# Qt's lines on standard error, without what a leak-checking build appends at exit.
qt_lines() { sed -n '/^=\{20,\}$/q; /^==[0-9]*==/q; p' "$1"; }

check() { # NAME QT_MESSAGE_PATTERN (empty: Qt's default)
  local settings=(env -u QT_MESSAGE_PATTERN XDG_RUNTIME_DIR=/nonexistent/dir
                  QT_STYLE_OVERRIDE=nonexistent)
  [[ -n $2 ]] && settings+=("QT_MESSAGE_PATTERN=$2")
  timeout 30 "${settings[@]}" "$bare_qt_window" >/dev/null 2>"$work/bare.log" || true
  setsid "${settings[@]}" "$program" >/dev/null 2>"$work/app.log" &
  app_pid=$!
  local window=
  for _ in $(seq 1200); do # up to 60 s
    window=$(xdotool search --onlyvisible --name '^Tavelline$' 2>/dev/null | head -n 1) && break
    sleep 0.05
  done
  [[ -n $window ]] || fail "$1: no window"
  xdotool mousemove --window "$window" 72 124 click 1 # exit
  wait_for_program_end "$1: exit did not end the program"
  local expected actual
  expected=$(qt_lines "$work/bare.log")
  actual=$(qt_lines "$work/app.log")
  [[ -n $expected ]] || fail "$1: the bare Qt window printed nothing to compare with"
  if [[ "$actual" != "$expected" ]]; then
    echo "--- a bare Qt window printed:"
    echo "$expected"
    echo "--- the program printed:"
    echo "$actual"
    fail "$1: the program's start-up messages differ from a bare Qt window's"
  fi
  echo "ok   $1: $actual"
}

check "Qt's default format" ""
check "every field of the context" \
  "%{type}|%{category}|%{if-category}category|%{endif}%{file}|%{line}|%{function}|%{message}"
echo PASS
