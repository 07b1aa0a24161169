#!/usr/bin/env bash
# The real program as a screen reader meets it, on a virtual X display or on a headless Wayland
# compositor: in a session bus of its own, whose accessibility bus the AT-SPI client uses to
# read and press everything. On Wayland it also checks the title, the app id and that the
# window is drawn at the output's scale. Exit must end the program with status 0, and the
# program must print nothing but what a bare Qt window (BARE_QT_WINDOW, tests/bare_qt_window.cpp)
# prints when the same client reads it: no warning of its own, no sanitizer report (but for the
# leaks that the bare window on Wayland has too).
# Usage: screen_reader_e2e_test.sh x11|wayland SCALE TAVELLINE CLIENT BARE_QT_WINDOW
set -euo pipefail
display_kind=$1
scale=$2
program=$3
client=$4
bare_window=$5

# The helpers' groups hold what they start too: weston's shell, the accessibility bus and its
# registry.
source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display bus)
fail_log_lines=60

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR=$runtime_dir
case $display_kind in
  x11)
    start_xvfb
    export QT_QPA_PLATFORM=xcb
    ;;
  wayland)
    start_weston "$scale"
    # WAYLAND_DEBUG lists the program's requests, which tell its title, app id and buffers.
    export QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
    ;;
  *) fail "unknown display kind '$display_kind'" ;;
esac

start_session_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# ctest ends a test past its timeout with SIGKILL, which no trap sees and which would leave the
# helpers running: every wait here is bounded, the client's by timeout, well within ctest's.
client() { env -u WAYLAND_DEBUG timeout --kill-after=5 "$1" /usr/bin/python3 "$client" "${@:2}"; }
qt_own_lines "$bare_window" client 60 bare
# The client waits for the longest run to end, and the program with it.
start_listener client.log env -u WAYLAND_DEBUG timeout --kill-after=5 360 /usr/bin/python3 "$client"
launch_program "$program"
client_status=0
wait "$listener_pid" || client_status=$?
cat "$work/client.log"
((client_status == 0)) || fail "the AT-SPI client failed"

wait_for_program_end "the program did not end after exit"

# The leaks that every Qt program on Wayland has are allowed, and taken out of the log.
leaks_allowed_as=
[[ $display_kind == wayland ]] && leaks_allowed_as=$bare_window
ended_well "$leaks_allowed_as"
if grep -q 'ERROR: LeakSanitizer' "$work/app.log"; then
  sed -i -e '/^=\{20,\}$/,/^SUMMARY: AddressSanitizer: /d' -e '/^$/d' "$work/app.log"
fi

# What the program printed besides the protocol lines: nothing but Qt's own.
program_lines "$work/app.log" >"$work/printed.txt"
printed=$(beyond_qt_own "$work/printed.txt")
[[ -z "$printed" ]] || fail "the program printed: $(head -n 20 <<<"$printed")"

if [[ $display_kind == wayland ]]; then
  # Every window's title and app id; every buffer attached to a window's surface is SCALE times
  # the window's size in the compositor's units, so that nothing is drawn small and blown up.
  awk -v scale="$scale" '
    function id(text) { sub(/^[a-z_]+@/, "", text); return text + 0 }
    / -> xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {
      match($0, /xdg_surface@[0-9]+/); xdg = id(substr($0, RSTART, RLENGTH))
      match($0, /wl_surface@[0-9]+/); role[id(substr($0, RSTART, RLENGTH))] = xdg
    }
    / -> xdg_toplevel@[0-9]+\.set_title\(/ {
      titles++
      if ($0 !~ /set_title\("Tavelline"\)/) { print "title: " $0; bad++ }
    }
    / -> xdg_toplevel@[0-9]+\.set_app_id\(/ {
      app_ids++
      if ($0 !~ /set_app_id\("org\.tavelline\.Tavelline"\)/) { print "app id: " $0; bad++ }
    }
    / -> wl_surface@[0-9]+\.set_buffer_scale\(/ {
      match($0, /wl_surface@[0-9]+/); surface = id(substr($0, RSTART, RLENGTH))
      if (surface in role && $0 !~ "set_buffer_scale\\(" scale "\\)") { print "scale: " $0; bad++ }
    }
    / -> xdg_surface@[0-9]+\.set_window_geometry\(/ {
      match($0, /xdg_surface@[0-9]+/); xdg = id(substr($0, RSTART, RLENGTH))
      split(substr($0, index($0, "(") + 1), g, /[,)] */); geometry[xdg] = g[3] " " g[4]
      if (!(first_window)) first_window = g[3] " " g[4]
    }
    / -> wl_shm_pool@[0-9]+\.create_buffer\(/ {
      match($0, /wl_buffer@[0-9]+/); buffer = id(substr($0, RSTART, RLENGTH))
      split(substr($0, index($0, "(") + 1), b, /[,)] */); size[buffer] = b[3] " " b[4]
    }
    / -> wl_surface@[0-9]+\.attach\(wl_buffer@/ {
      match($0, /wl_surface@[0-9]+/); surface = id(substr($0, RSTART, RLENGTH))
      match($0, /wl_buffer@[0-9]+/); buffer = id(substr($0, RSTART, RLENGTH))
      if (!(surface in role)) next
      split(geometry[role[surface]], w, " "); attaches++
      if (!(first_buffer)) first_buffer = size[buffer]
      if (size[buffer] != w[1] * scale " " w[2] * scale) {
        print "buffer " size[buffer] " for a window of " geometry[role[surface]]; bad++
      }
    }
    END {
      split(first_window, m, " ")
      printf "wayland: %d titles, %d app ids, %d window buffers at scale %d;" \
        " window %s, its first buffer %s\n", titles, app_ids, attaches, scale, first_window, \
        first_buffer
      if (!titles || !app_ids || !attaches || m[1] < 367 || m[2] < 246) bad++
      exit bad > 0
    }' <(protocol_lines "$work/app.log") || fail "the Wayland requests are not as expected"
fi
echo "PASS"
