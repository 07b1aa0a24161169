#!/usr/bin/python3
"""Runs the longest run in Tavelline over the accessibility bus RUNS times in one program, each to
its end but the last, with the pointer resting over the window all along (mutter's is moved
there through its remote-desktop session; sway's and KWin's by the test, before the window
maps), then has the compositor close the window during the last run, as its user would: KWin
through a script of its own (after activating the window again, which makes KWin ping it),
mutter through Alt+F4 typed on its remote-desktop keyboard, sway through its IPC (swaymsg).
Checks, before the close, that the window still answers the accessibility bus and shows no new
counts yet (and on KWin, that the ping was answered by then); after it, that the run's counts
never show, until the program is gone from the bus. Writes the lines of the program's log
(WORK-DIR/app.log) at which the first and the last run begin and at which the close comes to
WORK-DIR/first-run-at-line, run-begins-at-line and close-at-line, and the time of the close
(seconds since the epoch) to WORK-DIR/closed-at. Says "listening" once the program may start.
Usage: desktop_driver.py kwin|mutter|sway WORK-DIR RUNS
"""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as client  # noqa: E402
import wayland_log  # noqa: E402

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


class MutterRemoteDesktop:
    """A remote-desktop session of mutter's, its keyboard and pointer, which live as long as this
    connection."""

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

    def move_pointer(self, dx, dy):
        self.call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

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


def protocol_lines(work):
    """The program's protocol lines so far, in the one form of tests/wayland_log.py."""
    with open(os.path.join(work, "app.log"), "rb") as log:
        return wayland_log.protocol_lines(log.read().decode("utf-8", "replace"))


def wait_for_pointer(work, remote):
    """Until the pointer has entered one of the program's surfaces with a serial, which Qt needs
    to set a pointer of its own. mutter's pointer takes motion only once its remote-desktop device
    has joined the seat, which it tells no one, and its first entry may carry the serial 0: the
    pointer is moved out and in again until it enters so."""
    deadline = time.monotonic() + client.WAIT_SECONDS
    while True:
        if remote:
            # To the monitor's corner, where the motion stops, then to its middle, where mutter
            # maps the window.
            remote.move_pointer(-4096, -4096)
            remote.move_pointer(512, 384)
            time.sleep(0.2)
        if any(re.match(r"\[[0-9.]+\] wl_pointer@[0-9]+\.enter\([1-9]", line or "")
               for line in protocol_lines(work)):
            return
        if time.monotonic() > deadline:
            raise client.Failure(f"the pointer did not enter the window within "
                                 f"{client.WAIT_SECONDS} s")
        time.sleep(client.POLL_SECONDS)


def start_run(field, start):
    """Once it returns, the run has begun: the press has clicked."""
    if not field.queryEditableText().setTextContents(str(client.LONGEST_RUN)):
        raise client.Failure("the field refused the text")
    client.click(start)


def wait_for_new_counts(window, before):
    """The counts of the run going, once it ends: two runs of 2^31 draws tally alike once in
    tens of thousands."""
    deadline = time.monotonic() + client.RUN_WAIT_SECONDS
    while True:
        try:
            now = client.counts(window)
        except GLib.Error as error:
            raise client.Failure(f"the window is gone during the run: {error.message}") from None
        # Both labels' names, which reach the bus one after the other, must be the run's: then
        # the counts add up to its draws.
        if now is not None and now != before and sum(now) == client.LONGEST_RUN:
            return now
        if time.monotonic() > deadline:
            raise client.Failure(f"the run did not end within {client.RUN_WAIT_SECONDS} s")
        time.sleep(client.POLL_SECONDS * 4)


def wait_for_pong(work, since):
    """Until the program has answered a ping that came after line since of its log."""
    def answered():
        lines = protocol_lines(work)[since - 1:]
        pings = {m[1] for line in lines
                 if (m := re.match(r"\[[0-9.]+\] xdg_wm_base@[0-9]+\.ping\(([0-9]+)\)", line or ""))}
        return any(m[1] in pings for line in lines
                   if (m := re.match(r"\[[0-9.]+\]  -> xdg_wm_base@[0-9]+\.pong\(([0-9]+)\)",
                                     line or "")))

    client.wait_for("the answer to the compositor's ping during the run", answered)


def main():
    compositor, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    remote = MutterRemoteDesktop(bus) if compositor == "mutter" else None

    watch = client.CountsWatch()
    window = client.window_of(client.find_application())
    watch.follow(window)
    wait_for_pointer(work, remote)
    # By name and interface: role names differ between versions of AT-SPI ("push button" and
    # "button").
    controls = client.children(window)
    field = next(c for c in controls if "EditableText" in pyatspi.listInterfaces(c))
    start = next(c for c in controls if c.name == "start")
    # From here to the close the program must set its busy pointer on the window.
    mark_line(work, "first-run-at-line")
    before = None
    for run in range(1, runs):
        began = time.monotonic()
        start_run(field, start)
        before = wait_for_new_counts(window, before)
        # What the watch of the last run relies on: it hears the labels change.
        if client.counts_in(watch.take()) != before:
            raise client.Failure(f"the bus announced other counts than the labels' {before}")
        print(f"run {run} ended after {time.monotonic() - began:.1f} s with the pointer over the "
              f"window")
    # Where the run begins in the program's protocol log, so that the test can tell the pings
    # of the run from those before it.
    mark_line(work, "run-begins-at-line")
    start_run(field, start)
    if compositor == "kwin":
        # Activating the window again makes KWin ping it.
        kwin_script(bus, work, "reactivate", KWIN_TAVELLINE + """
tavelline.minimized = true;
tavelline.minimized = false;
if (workspace.activeWindow !== undefined) workspace.activeWindow = tavelline;
else workspace.activeClient = tavelline;
""")
        with open(os.path.join(work, "run-begins-at-line"), encoding="ascii") as mark:
            wait_for_pong(work, int(mark.read()))
    # Answered during the run, and no new counts yet: they are written at its end only.
    if client.counts(window) != before:
        raise client.Failure("the run was over before the close: its counts are shown")
    print("the window answers the accessibility bus during the run, and shows no new counts yet")
    mark_line(work, "close-at-line")
    with open(os.path.join(work, "closed-at"), "w", encoding="ascii") as closed:
        closed.write(f"{time.time():.3f}\n")
    if compositor == "kwin":
        kwin_script(bus, work, "close", KWIN_TAVELLINE + "tavelline.closeWindow();\n")
    elif compositor == "sway":
        subprocess.run(["swaymsg", '[app_id="org.tavelline.Tavelline"] kill'], check=True,
                       stdout=subprocess.DEVNULL, timeout=10)
    else:
        remote.alt_f4()
    # A close held until the run's end would show the run's counts before the program ends.
    shown = watch.until_gone()
    if shown:
        raise client.Failure(f"the labels changed after the close: {shown}")
    print("the close ended the run: its counts never showed, and the program is gone")


if __name__ == "__main__":
    client.run(main)
