#!/usr/bin/env bash
# The real program on sway, headless: the fixed frame makes the tiling compositor float the
# window at its own size, and when the output's scale goes from 1 to 2 while the program runs,
# the window is drawn anew at twice the pixels, sharp, rather than blown up. sway refuses to run
# as root, so as root the test runs sway and the program as the unprivileged user nobody, who
# may not reach the build tree (a clone in root's home): the program runs as a copy in the test's
# own folder, which it can read (the program links only system libraries).
# Usage: sway_scale_test.sh TAVELLINE QT-VERSION
set -euo pipefail
program=$1
qt_version=$2

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app compositor)
fail_log_lines=30
chmod 0755 "$work"
if ((EUID == 0)); then
  chown nobody: "$runtime_dir"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

export HOME=$work XDG_RUNTIME_DIR=$runtime_dir
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
start_sway 1
swaymsg() { "${as_user[@]}" swaymsg "$@"; }

install -m 0755 "$program" "$work/tavelline"
WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland setsid "${as_user[@]}" "$work/tavelline" \
  >"$work/app.log" 2>&1 &
groups+=($!)

# The size of the last buffer the program made, from its requests.
last_buffer() {
  protocol_lines "$work/app.log" | grep -E ' -> wl_shm_pool@[0-9]+\.create_buffer\(' | tail -n 1 \
    | sed -E 's/.*create_buffer\(new id wl_buffer@[0-9]+, [0-9]+, ([0-9]+), ([0-9]+),.*/\1x\2/'
}
wait_for_buffer() { # SIZE: up to 600 looks, a twentieth of a second apart
  for _ in $(seq 600); do
    [[ "$(last_buffer)" == "$1" ]] && return 0
    sleep 0.05
  done
  return 1
}

wait_for_buffer 367x246 || fail "no buffer of 367x246 at scale 1, the last: $(last_buffer)"
floating=$(swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
for node in nodes(json.load(sys.stdin)):
    if node.get("app_id") == "org.tavelline.Tavelline":
        print(node["type"], node["window_rect"]["width"], node["window_rect"]["height"])')
[[ "$floating" == "floating_con 367 246" ]] \
  || fail "sway does not float the window at its size: '$floating'"
echo "sway floats the window at 367x246"

# Qt before 6.8 keeps the scale a window was shown at: Qt 6.4 hears the output's new scale and
# makes no request after it, so there is nothing to wait for, and nothing in the program mends it.
if [[ "$(printf '%s\n' "$qt_version" 6.8 | sort -V | head -n 1)" != 6.8 ]]; then
  echo "SKIP: Qt $qt_version keeps drawing at the old scale after a live change of scale"
  exit 77
fi
swaymsg output HEADLESS-1 scale 2 >/dev/null
wait_for_buffer 734x492 || fail "after the change of scale to 2 the last buffer is $(last_buffer), not 734x492"
echo "at the new scale of 2 the window is drawn at 734x492"
echo "PASS"
