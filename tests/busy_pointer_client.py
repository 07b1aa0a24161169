#!/usr/bin/python3
"""Looks at the busy pointer the program sets on the window during a run, with the pointer
resting over it: is it the user's own, the cursor theme's busy pointer at their size for the
screen's scale, and still?

With the pointer over the window (the test's device), the longest run is started over the
accessibility bus; the pointer is read from the program's own requests (WAYLAND_DEBUG in
WORK/app.log): the wl_pointer.set_cursor that names the pointer's surface and its hot spot, and
the buffer attached to that surface during the run, its size from wl_shm_pool.create_buffer and
its scale from wl_surface.set_buffer_scale. What it should be is read from BUSY, the cursor file
whose busy pointer a bare Qt window shows in the test's theme: its first picture at the size
nearest XCURSOR_SIZE times the scale, which libXcursor picks, shown at the largest scale at
which it is no smaller than XCURSOR_SIZE, as Qt shows a theme's, with the file's hot spot; with
BUSY "none" (a theme without a busy pointer), the program's drawn hourglass, XCURSOR_SIZE wide
(at most 256).
Before Qt 6.8 the pointer must be still: one picture and no frame callback on its surface for
the whole run, since Qt 6.4 crashes animating one. From Qt 6.8 on, a compositor that draws
pointers itself (cursor-shape-v1) must be asked for its busy one.
The window is closed through the compositor at the end.
Usage: busy_pointer_client.py sway|kwin WORK SIZE SCALE QT-VERSION BUSY
"""

import re
import struct
import subprocess
import sys

import pyatspi
from gi.repository import Gio

from atspi_client import Failure, counts, find_application, wait_for, window_of
import atspi_client
import desktop_driver

LONGEST = 2147483647
XCURSOR_IMAGE = 0xFFFD0002
# cursor-shape-v1's shape "wait".
SHAPE_WAIT = 6

# A request of the program's, as tests/wayland_log.py gives every libwayland's:
# "[12.345]  -> wl_surface@21.attach(...)".
REQUEST = re.compile(r"\[[0-9.]+\]  -> (\w+)@(\d+)\.(\w+)\((.*)\)")
OBJECT = re.compile(r"(?:new id )?(\w+)@(\d+)")
# A frame callback answered: "[12.345] wl_callback@30.done(123)".
DONE = re.compile(r"\[[0-9.]+\] (wl_callback@\d+)\.done\(.*\)")


def nearest_picture(file, size):
    with open(file, "rb") as cursor:
        data = cursor.read()
    magic, _, _, entries = struct.unpack_from("<4sIII", data)
    if magic != b"Xcur":
        raise Failure(f"{file} is not an Xcursor file")
    toc = [struct.unpack_from("<III", data, 16 + 12 * i) for i in range(entries)]
    images = [(subtype, position) for kind, subtype, position in toc if kind == XCURSOR_IMAGE]
    # libXcursor's choice: the nominal size nearest the one asked for, the first such in the
    # file, and of it the first picture.
    best = min(images, key=lambda image: abs(image[0] - size))[0]
    position = next(p for s, p in images if s == best)
    width, height, xhot, yhot = struct.unpack_from("<IIII", data, position + 16)
    return width, height, xhot, yhot


def pointer_during_run(lines, begun):
    """What the program asked for its pointer from the run's beginning (line BEGUN) on:
    the shapes it set, for each picture attached to a pointer surface its buffer's size, its
    scale and the hot spot, and the frame callbacks it asked for on such a surface."""
    buffers, scales, hot_spots = {}, {}, {}
    shapes, pictures, frames = [], [], []
    cursor_surfaces = set()
    for at, line in enumerate(lines):
        during = at >= begun
        match = REQUEST.fullmatch(line or "")
        if not match:
            continue
        interface, number, method, args = match.groups()
        target = f"{interface}@{number}"
        named = [f"{kind}@{n}" for kind, n in OBJECT.findall(args)]
        values = [a.strip() for a in args.split(",")]
        if method == "create_buffer" and interface == "wl_shm_pool":
            buffers[named[0]] = (int(values[2]), int(values[3]))
        elif method == "set_cursor" and interface == "wl_pointer" and named:
            cursor_surfaces.add(named[0])
            hot_spots[named[0]] = (int(values[2]), int(values[3]))
        elif method == "set_shape" and interface == "wp_cursor_shape_device_v1" and during:
            shapes.append(int(values[1]))
        elif target in cursor_surfaces and method == "set_buffer_scale":
            scales[target] = int(values[0])
        elif target in cursor_surfaces and method == "attach" and during and named:
            pictures.append((buffers.get(named[0]), scales.get(target, 1), hot_spots[target]))
        elif target in cursor_surfaces and method == "frame" and during:
            frames.append(target)
    return shapes, pictures, frames


def window_drawn(lines):
    """Whether the window has drawn its last and the compositor has answered that frame: after
    the run's end, when the pointer was set again (the arrow), a frame asked for on a surface of
    the window's, and that frame's callback done."""
    pointer_set, surfaces, last_frame = -1, set(), None
    for at, line in enumerate(lines):
        match = REQUEST.fullmatch(line or "")
        if not match:
            continue
        interface, number, method, args = match.groups()
        if method in ("set_cursor", "set_shape"):
            pointer_set = at
            surfaces.update(OBJECT.findall(args)[:1])
        elif method == "frame" and (interface, number) not in surfaces:
            last_frame = (at, "wl_callback@" + OBJECT.findall(args)[0][1])
    if last_frame is None or last_frame[0] < pointer_set:
        return False
    at, callback = last_frame
    return any((m := DONE.fullmatch(line or "")) and m[1] == callback for line in lines[at + 1:])


def close_window(compositor, work):
    """Closes the window as its user would, through the compositor, once it has drawn its last.
    Qt 6.4's Wayland plugin aborts now and then when a window goes while the compositor has yet
    to answer a frame it drew (its event thread unrefs the frame callback twice): a press of exit
    over the bus draws the pressed button just before it, a close from the compositor nothing."""
    # Drawn, answered, and nothing asked of the compositor since, over a few polls: a busy
    # machine may have the window draw again (its counts, the pointer's arrow) after a frame
    # that was answered already.
    seen = {"lines": -1, "still": 0}

    def drawn_and_still():
        lines = desktop_driver.protocol_lines(work)
        if not window_drawn(lines) or len(lines) != seen["lines"]:
            seen["lines"], seen["still"] = len(lines), 0
            return False
        seen["still"] += 1
        return seen["still"] >= 4

    wait_for("the window's last frame drawn and answered, and nothing asked since", drawn_and_still)
    if compositor == "kwin":
        desktop_driver.kwin_script(Gio.bus_get_sync(Gio.BusType.SESSION, None), work, "close",
                                   desktop_driver.KWIN_TAVELLINE + "tavelline.closeWindow();\n")
    else:
        subprocess.run(["swaymsg", '[app_id="org.tavelline.Tavelline"] kill'], check=True,
                       stdout=subprocess.DEVNULL, timeout=10)


def main():
    compositor, work = sys.argv[1], sys.argv[2]
    size, scale, qt_version, busy_file = int(sys.argv[3]), int(sys.argv[4]), *sys.argv[5:7]
    new_qt = tuple(int(n) for n in qt_version.split(".")[:2]) >= (6, 8)
    window = window_of(find_application())
    desktop_driver.wait_for_pointer(work, None)
    controls = atspi_client.children(window)
    field = next(c for c in controls if "EditableText" in pyatspi.listInterfaces(c))
    control = {c.name: c for c in controls}
    begun = len(desktop_driver.protocol_lines(work))
    desktop_driver.start_run(field, control["start"])
    ones, zeros = wait_for("the counts of the longest run",
                           lambda: (c := counts(window)) and sum(c) == LONGEST and c,
                           atspi_client.RUN_WAIT_SECONDS)
    print(f"counts: ones {ones}, zeros {zeros}")
    shapes, pictures, frames = pointer_during_run(desktop_driver.protocol_lines(work), begun)
    close_window(compositor, work)

    if new_qt and shapes:
        print(f"the program asked the compositor for its pointers by shape: {shapes}")
        if SHAPE_WAIT not in shapes:
            raise Failure(f"no busy pointer asked for during the run, only shapes {shapes}")
        return
    if not pictures:
        raise Failure("the program set no pointer picture on the window during the run")
    busy = pictures[0]
    print(f"busy pointer: a buffer of {busy[0]} at scale {busy[1]}, hot spot {busy[2]}")
    if busy_file == "none":
        # The drawn hourglass, XCURSOR_SIZE wide but no wider than 256 (a larger picture would
        # be no pointer, and Qt 6.4 crashes on one of 2 GiB), its hot spot in its middle.
        side = min(size, 256)
        want = ((side * scale, side * scale), scale, (side // 2, side // 2))
        print(f"the theme has no busy pointer: the drawn hourglass, {want}")
    else:
        width, height, xhot, yhot = nearest_picture(busy_file, size * scale)
        # A theme without the larger size is shown at a smaller scale, never smaller than the
        # size asked for; the hot spot rounded half up, as Qt rounds a theme pointer's.
        shown = scale
        while shown > 1 and max(width, height) // shown < size:
            shown -= 1
        want = ((width, height), shown, ((2 * xhot + shown) // (2 * shown),
                                         (2 * yhot + shown) // (2 * shown)))
        print(f"{busy_file}'s busy pointer for size {size} at scale {scale}: {width}x{height}, "
              f"hot spot {xhot},{yhot}, shown at scale {shown}")
    faults = []
    if busy[0] != want[0] or busy[1] != want[1]:
        faults.append(f"its buffer is {busy[0]} at scale {busy[1]}, not {want[0]} at {want[1]}")
    if busy[2] != want[2]:
        faults.append(f"its hot spot is {busy[2]}, not {want[2]}")
    # The busy pointer's picture, and the arrow's again as the run ends.
    if not new_qt and (len(pictures) > 2 or frames):
        faults.append(f"it is animated: {len(pictures)} pictures and {len(frames)} frame "
                      "callbacks on its surface during the run")
    if faults:
        raise Failure("the busy pointer is not the user's own: " + "; ".join(faults))


if __name__ == "__main__":
    atspi_client.run(main)
