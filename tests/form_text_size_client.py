#!/usr/bin/python3
"""Looks at the window after the longest run, as a user with a larger text size would: do both
counts and the words of both buttons show whole?

The run is started and its counts read over the accessibility bus; what the window shows is read
from the screen (through Xlib on X11, from the compositor with grim on sway). A text shows whole
when its ink on the screen is as wide and as high as Qt's own drawing of the whole text in the
same font (text_ink, run in the same session: the yardstick), and a label's ink stops short of the
label's right edge, where the label would cut it. Exits 1 if a text is not whole or two controls
overlap. The program is ended with exit on X11, by a close from the compositor on sway, once its
window's last frame is answered (read from WAYLAND_DEBUG in WORK/app.log).
With --live, first the text size is changed while the program runs, by COMMAND SMALL (a size at
which the form keeps its design) and then COMMAND LARGE (the size it started at): the window
must take its designed size, then the size it had at start, as the screen counts them (the X
window's own pixels: a window Qt draws at a new scale in its old size cuts the form); each
time it took is printed as "followed: ...".
Usage: form_text_size_client.py [--live COMMAND SMALL LARGE] x11|sway SCALE TEXT_INK WORK
         [SCREENSHOT.ppm], where SCALE is the screen's pixels to one of Qt's (Xft.dpi's 144
         makes 1.5).
"""

import json
import os
import subprocess
import sys
import time

import pyatspi

import atspi_client
from atspi_client import (Failure, children, controls, counts, find_application, press, wait_for,
                          window_of)
from busy_pointer_client import close_window
from form_fits_client import Screen, extents_of

LONGEST = 2147483647
# Antialiased edges come out a shade lighter or darker on one background than on another: a pixel
# of a side may go either way. A whole glyph cut off is several pixels.
TOLERANCE = 2
# Inside a button's frame and focus ring, where only its text is drawn.
BUTTON_INSET = 4
# The form's designed size, which it keeps at every text size that fits it (at a scale of 1).
DESIGNED = (367, 246)


def sway_window():
    """sway's node of the program's window."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], check=True,
                                     capture_output=True, text=True).stdout)

    def nodes(node):
        yield node
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            yield from nodes(child)

    for node in nodes(tree):
        if node.get("app_id") == "org.tavelline.Tavelline":
            return node
    raise Failure("sway shows no window org.tavelline.Tavelline")


def window_size(platform):
    """The window's size as the screen has it: the X window's pixels, or sway's own units."""
    if platform == "sway":
        try:
            rect = sway_window()["window_rect"]
        except Failure:  # not shown yet, or no more
            return None
        return rect["width"], rect["height"]
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavelline$",
                            "getwindowgeometry", "--shell"], capture_output=True, text=True)
    geometry = dict(line.split("=", 1) for line in shown.stdout.split() if "=" in line)
    return (int(geometry["WIDTH"]), int(geometry["HEIGHT"])) if "WIDTH" in geometry else None


def change_while_running(platform, command, small, large):
    """The text size changed to SMALL and back to LARGE while the program runs: the window takes
    its designed size, then the size it had at start with LARGE."""
    at_start = wait_for("the window on the screen", lambda: window_size(platform))
    print(f"at {large}: the window {at_start[0]}x{at_start[1]} at start")
    if at_start == DESIGNED:
        raise Failure(f"at {large} the window keeps its design: a change would show nothing")
    for value, size in ((small, DESIGNED), (large, at_start)):
        began = time.monotonic()
        subprocess.run([command, value], check=True)
        try:
            wait_for(f"the window at {size[0]}x{size[1]}",
                     lambda size=size: window_size(platform) == size, 60)
        except Failure as failure:
            raise Failure(f"changed to {value} while it runs, the window is "
                          f"{window_size(platform)}, not {size} as at start with {value}: "
                          f"{failure}") from None
        print(f"followed: the change to {value}, the window {size[0]}x{size[1]}, after "
              f"{time.monotonic() - began:.1f} s")


class GrimScreen(Screen):
    """The compositor's picture of the output, read with grim (wlroots' screencopy)."""

    def __init__(self):  # pylint: disable=super-init-not-called  # no X display here
        node = sway_window()
        self.origin = (node["rect"]["x"] + node["window_rect"]["x"],
                       node["rect"]["y"] + node["window_rect"]["y"])

    def grab(self, extents):
        # On Wayland a window does not know where it is: Qt gives places within the window.
        x, y, width, height = extents
        x, y = x + self.origin[0], y + self.origin[1]
        picture = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"],
                                 check=True, capture_output=True).stdout
        return ppm_rows(picture)[1]


def ppm_rows(picture):
    """The size and the rows of pixels (0xRRGGBB) of a binary PPM picture."""
    fields, at = [], 0
    while len(fields) < 4:
        while picture[at:at + 1].isspace():
            at += 1
        if picture[at:at + 1] == b"#":
            at = picture.index(b"\n", at)
            continue
        end = at
        while not picture[end:end + 1].isspace():
            end += 1
        fields.append(picture[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"not a picture grim makes: {fields}")
    width, height = int(fields[1]), int(fields[2])
    data = picture[at + 1:]
    rows = [[(data[3 * (j * width + i)] << 16) | (data[3 * (j * width + i) + 1] << 8)
             | data[3 * (j * width + i) + 2] for i in range(width)] for j in range(height)]
    return (width, height), rows


def write_ppm(path, rows):
    with open(path, "wb") as out:
        out.write(f"P6\n{len(rows[0])} {len(rows)}\n255\n".encode())
        out.write(bytes(c for row in rows for p in row for c in (p >> 16, (p >> 8) & 255, p & 255)))


def ink(rows, gradient):
    """The box (left, top, right, bottom) of the pixels that differ from the background, or None.
    The background is the picture's commonest colour; on a button's face, a gradient from top to
    bottom around a short word, each row's."""
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    commonest = max(counts, key=counts.get)
    left = top = right = bottom = None
    for j, row in enumerate(rows):
        background = max(set(row), key=row.count) if gradient else commonest
        for i, pixel in enumerate(row):
            if pixel != background:
                left = i if left is None else min(left, i)
                right = i if right is None else max(right, i)
                top = j if top is None else min(top, j)
                bottom = j
    return None if left is None else (left, top, right, bottom)


def yardstick(text_ink, kind, texts):
    # Qt's own leaks on Wayland are the yardstick's business no more than the program's.
    environment = dict(os.environ)
    if "ASAN_OPTIONS" in environment:
        environment["ASAN_OPTIONS"] += ":detect_leaks=0"
    lines = subprocess.run([text_ink, kind, *texts], check=True, capture_output=True, text=True,
                           env=environment).stdout.split("\n")
    return [tuple(int(n) for n in line.split()) for line in lines[:len(texts)]]


def overlapping(boxes):
    named = list(boxes.items())
    for i, (a, (ax, ay, aw, ah)) in enumerate(named):
        for b, (bx, by, bw, bh) in named[i + 1:]:
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                yield f"{a} and {b}"


def main():
    arguments = sys.argv[1:]
    live = None
    if arguments[0] == "--live":
        live, arguments = arguments[1:4], arguments[4:]
    platform, scale, text_ink, work = arguments[0], float(arguments[1]), *arguments[2:4]
    screenshot = arguments[4] if len(arguments) > 4 else None
    application = find_application()
    window = window_of(application)
    if live:
        change_while_running(platform, *live)
    _, control = controls(window)
    field = control[(pyatspi.ROLE_TEXT, "Iterations")]
    if not field.queryEditableText().setTextContents(str(LONGEST)):
        raise Failure("the field refused new text")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    ones, zeros = wait_for("the counts of the longest run",
                           lambda: (c := counts(window)) and sum(c) == LONGEST and c,
                           atspi_client.RUN_WAIT_SECONDS)
    captions = [f"ones {ones}", f"zeros {zeros}"]
    print(f"counts: {captions[0]}, {captions[1]}")

    screen = Screen() if platform == "x11" else GrimScreen()
    labels = {c.name: c for c in children(window)
              if c.getRole() == pyatspi.ROLE_LABEL and c.name in captions}
    shown = [(name, "label", labels[name]) for name in captions]
    shown += [(word, "button", control[(pyatspi.ROLE_PUSH_BUTTON, word)]) for word in ("start", "exit")]
    boxes = {name: extents_of(accessible) for name, _, accessible in shown}
    faults = [f"{pair} overlap" for pair in overlapping(boxes)]
    whole = {"label": yardstick(text_ink, "label", captions),
             "button": yardstick(text_ink, "button", ["start", "exit"])}
    for name, kind, _ in shown:
        # Qt places the controls in its own units, the screen counts its pixels.
        x, y, width, height = (round(v * scale) for v in boxes[name])
        inset = BUTTON_INSET if kind == "button" else 0
        rows = screen.settled((x + inset, y + inset, width - 2 * inset, height - 2 * inset))
        expected = whole[kind].pop(0)
        seen = ink(rows, gradient=kind == "button")
        if seen is None:
            faults.append(f'"{name}" is not drawn at all')
            continue
        seen_size = (seen[2] - seen[0] + 1, seen[3] - seen[1] + 1)
        print(f'"{name}": {kind} of {width}x{height} pixels, its text drawn {seen_size[0]}x'
              f"{seen_size[1]} from column {seen[0]} to {seen[2]}, whole {expected[0]}x{expected[1]}")
        if seen_size[0] < expected[0] - TOLERANCE or seen_size[1] < expected[1] - TOLERANCE:
            faults.append(f'"{name}" shows {seen_size[0]}x{seen_size[1]} pixels of its '
                          f"{expected[0]}x{expected[1]}: it is cut")
        elif kind == "label" and seen[2] >= width - 1:
            faults.append(f'"{name}" runs into the label\'s right edge: it is cut')
    if screenshot:
        write_ppm(screenshot, screen.settled(
            tuple(round(v * scale) for v in extents_of(window))))

    if platform == "x11":
        press(control[(pyatspi.ROLE_PUSH_BUTTON, "exit")])
    else:
        close_window("sway", work)
    if faults:
        raise Failure("; ".join(faults))


if __name__ == "__main__":
    atspi_client.run(main)
