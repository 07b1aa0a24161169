#!/usr/bin/python3
"""Starts the longest run in Tavelline over the accessibility bus, then has the compositor close
the window during it, as its user would: KWin through a script of its own (after activating the
window again, which makes KWin ping it), mutter through Alt+F4 typed on its remote-desktop
keyboard. Checks, before the close, that the window still answers the accessibility bus and
shows no counts yet. Writes the lines of the program's log (WORK-DIR/app.log) at which the run
begins and at which the close comes to WORK-DIR/run-begins-at-line and close-at-line. Usage: desktop_driver.py kwin|mutter WORK-DIR
"""

import os
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as client  # noqa: E402

LONGEST_RUN = "2147483647"
# Well inside the run, which takes seconds, and long enough for the desktop to have pinged.
SECONDS_INTO_THE_RUN = 1.0
# The evdev key codes of left Alt and F4.
KEY_LEFTALT, KEY_F4 = 56, 62


def dbus_call(bus, name, path, interface, method, args=None):
    return bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                         10000, None).unpack()


def kwin_script(bus, work, name, source):
    """Loads and runs a KWin script; KWin runs it at once."""
    path = os.path.join(work, name + ".js")
    with open(path, "w", encoding="utf-8") as script:
        script.write(source)
    dbus_call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
              GLib.Variant("(ss)", (path, name)))
    dbus_call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")


# KWin 5 calls windows clients; KWin 6 calls them windows.
KWIN_TAVELLINE = """
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var tavelline = all.filter(function (w) { return w.caption === "Tavelline"; })[0];
"""


class MutterKeyboard:
    """A remote-desktop session of mutter's, which lives as long as this connection."""

    def __init__(self, bus):
        self.bus = bus
        self.session = dbus_call(bus, "org.gnome.Mutter.RemoteDesktop",
                                 "/org/gnome/Mutter/RemoteDesktop",
                                 "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        self.call("Start")

    def call(self, method, args=None):
        dbus_call(self.bus, "org.gnome.Mutter.RemoteDesktop", self.session,
                  "org.gnome.Mutter.RemoteDesktop.Session", method, args)

    def key(self, code, pressed):
        self.call("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    def alt_f4(self):
        for code, pressed in ((KEY_LEFTALT, True), (KEY_F4, True), (KEY_F4, False),
                              (KEY_LEFTALT, False)):
            self.key(code, pressed)


def mark_line(work, name):
    """Writes the number of the next line of the program's log to WORK/NAME."""
    with open(os.path.join(work, "app.log"), "rb") as log:
        lines = log.read().count(b"\n")
    with open(os.path.join(work, name), "w", encoding="ascii") as mark:
        mark.write(f"{lines + 1}\n")


def main():
    compositor, work = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    keyboard = MutterKeyboard(bus) if compositor == "mutter" else None

    window = client.window_of(client.find_application())
    # By name and interface: role names differ between versions of AT-SPI ("push button" and
    # "button").
    controls = client.children(window)
    field = next(c for c in controls if "EditableText" in pyatspi.listInterfaces(c))
    start = next(c for c in controls if c.name == "start")
    if not field.queryEditableText().setTextContents(LONGEST_RUN):
        raise client.Failure("the field refused the text")
    client.press(start)
    # Where the run begins in the program's protocol log, so that the test can tell the pings
    # of the run from those before it.
    mark_line(work, "run-begins-at-line")
    time.sleep(SECONDS_INTO_THE_RUN / 2)
    if compositor == "kwin":
        # Activating the window again makes KWin ping it.
        kwin_script(bus, work, "reactivate", KWIN_TAVELLINE + """
tavelline.minimized = true;
tavelline.minimized = false;
if (workspace.activeWindow !== undefined) workspace.activeWindow = tavelline;
else workspace.activeClient = tavelline;
""")
    time.sleep(SECONDS_INTO_THE_RUN / 2)
    # Answered during the run, and no counts yet: they are written at its end only.
    if client.counts(window) is not None:
        raise client.Failure("the window answered only once the run was over, with its counts")
    print("the window answers the accessibility bus during the run, and shows no counts yet")
    mark_line(work, "close-at-line")
    if compositor == "kwin":
        kwin_script(bus, work, "close", KWIN_TAVELLINE + "tavelline.closeWindow();\n")
    else:
        keyboard.alt_f4()


if __name__ == "__main__":
    try:
        main()
    except client.Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
