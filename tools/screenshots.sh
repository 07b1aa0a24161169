#!/usr/bin/env bash
# Pictures of the real program after a run of 100000 iterations, for the README:
#   screenshot.png          on a virtual X display, start pressed with xdotool;
#   screenshot-wayland.png  on a headless weston at a scale of 2, cut out of its screen;
#   screenshot-mutter.png   on mutter nested in a virtual X display, cut out of that screen;
#   screenshot-kwin.png     on KWin's virtual output, whose screenshot service hands out the
#                           active window over D-Bus.
# On Wayland start is pressed through the accessibility bus (nothing like xdotool drives
# Wayland), with the tests' own AT-SPI client. Run it after changing the window: make screenshot.
# Usage: tools/screenshots.sh [TAVELLINE [OUT_DIR]]   (OUT_DIR: docs/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/window/tavelline}")
out=$(realpath "${2:-$top/docs}")
# The tests' own helpers: the work folder, each helper in a process group of its own and all of
# them ended on every exit, bounded waits, the X display.
# shellcheck source-path=SCRIPTDIR source=../tests/session_helpers.sh
source "$top/tests/session_helpers.sh"
unset DISPLAY WAYLAND_DISPLAY

stop_all() {
  local i
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do stop_group "${groups[i]}"; done
  groups=()
  unset DISPLAY WAYLAND_DISPLAY
}

started() { # LOG COMMAND...: COMMAND in a process group of its own, its output in LOG
  setsid "${@:2}" >"$work/$1.log" 2>&1 &
  groups+=($!)
}

session() { # NAME: a runtime folder and a session bus of its own
  mkdir -m 0700 "$work/$1"
  export XDG_RUNTIME_DIR=$work/$1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/$1/bus
  started dbus dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
  wait_for_socket "$work/$1/bus" dbus-daemon
}

# Starts the program on the compositor's socket, presses start and waits for the counts.
run_on_wayland() { # SOCKET
  wait_for_socket "$XDG_RUNTIME_DIR/$1" "the compositor"
  WAYLAND_DISPLAY=$1 QT_QPA_PLATFORM=wayland started app "$program"
  /usr/bin/python3 -B - "$top/tests" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import atspi_client as client

window = client.window_of(client.find_application())
start = next(c for c in client.children(window) if c.name == "start")
client.press(start)
client.wait_for("counts in the labels", lambda: client.counts(window))
PY
  sleep 0.5 # the frame after the new captions
}

wrote() { echo "wrote $1 ($(identify -format '%wx%h' "$out/$1"))"; }

# X11: the window alone.
start_xvfb 200
started app "$program"
window=$(xdotool search --sync --onlyvisible --name '^Tavelline$' | head -n 1)
xdotool mousemove --window "$window" 72 60 click 1 # start
sleep 1
import -window "$window" "$out/screenshot.png"
wrote screenshot.png
stop_all

# weston at a scale of 2, with a plain background and no panel, so that trimming the background
# leaves the window alone. Its pixman renderer draws the screen, which --debug lets
# weston-screenshooter take.
session weston
printf '[shell]\nbackground-color=0xff808080\npanel-position=none\n' >"$work/weston.ini"
started weston weston --backend=headless-backend.so --use-pixman --debug --scale=2 --width=1600 \
  --height=1000 --config="$work/weston.ini" --socket=tavelline --idle-time=0
run_on_wayland tavelline
(cd "$work/weston" && WAYLAND_DISPLAY=tavelline weston-screenshooter)
convert "$work"/weston/wayland-screenshot-*.png -trim +repage "$out/screenshot-wayland.png"
wrote screenshot-wayland.png
stop_all

# mutter, nested: the window and the decoration Qt draws for it, cut out of the screen by the
# colour of the window's background.
session mutter
start_xvfb 200
started mutter mutter --wayland --nested --no-x11 --wayland-display=tavelline
run_on_wayland tavelline
import -window root "$work/mutter-screen.png"
# The pointer, in the top left corner, is left out of the search.
box=$(convert "$work/mutter-screen.png" -fill black -draw 'rectangle 0,0 31,31' -fuzz 3% \
  +opaque '#efefef' -fill white -opaque '#efefef' -trim -format '%wx%h%O' info:)
convert "$work/mutter-screen.png" -crop "$box" +repage "$out/screenshot-mutter.png"
wrote screenshot-mutter.png
stop_all

# KWin, on its virtual output, from a copy of its binary without the file capability: its
# screenshot service gives the active window, decoration and all, as raw pixels through a pipe.
session kwin
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 started kwin "$work/kwin_wayland" --virtual --width 1024 \
  --height 768 --socket tavelline
run_on_wayland tavelline
size=$(/usr/bin/python3 - "$work/kwin-window.rgba" <<'PY'
import os
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
read_end, write_end = os.pipe()
fds = Gio.UnixFDList.new()
fds.append(write_end)
os.close(write_end)
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
    "CaptureActiveWindow",
    GLib.Variant("(a{sv}h)", ({"include-decoration": GLib.Variant("b", True)}, 0)),
    GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
image = reply.unpack()[0]
# Read to the picture's size: the call's list of descriptors keeps the pipe's other end open.
wanted = image["stride"] * image["height"]
pixels = b""
with os.fdopen(read_end, "rb") as pipe:
    while len(pixels) < wanted:
        chunk = pipe.read(wanted - len(pixels))
        if not chunk:
            break
        pixels += chunk
with open(sys.argv[1], "wb") as out:
    out.write(pixels)
# QImage's 32-bit formats hold each pixel as B, G, R, A bytes on a little-endian machine.
if image["stride"] != image["width"] * 4 or image["format"] not in (4, 5, 6):
    sys.exit(f"screenshots: a picture in format {image['format']}, stride {image['stride']}")
print(f"{image['width']}x{image['height']}")
PY
)
convert -size "$size" -depth 8 "bgra:$work/kwin-window.rgba" "$out/screenshot-kwin.png"
wrote screenshot-kwin.png
