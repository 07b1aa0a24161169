#!/usr/bin/python3
"""Looks at the window on the X display: does the field show 2147483647 whole, and the label
"Iterations" its whole word?

The controls are found, filled and their places read over the accessibility bus; what they
show is read from the screen. The field shows a text whole when it does not scroll: its picture
is the same with the cursor at the end of the text and at its start (the field does not have
the focus, so no cursor is drawn). A label cuts its text at its right edge: the word is whole
when its last column of pixels is background. Exits 1 if either is not so.
"""

import ctypes
import time

import pyatspi

import atspi_client
from atspi_client import Failure, controls, find_application, press, wait_for, window_of

LARGEST = "2147483647"

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XGetPixel.restype = ctypes.c_ulong
xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class Screen:
    def __init__(self):
        self.display = xlib.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the X display")
        self.root = xlib.XDefaultRootWindow(self.display)

    def grab(self, extents):
        """The pixels of the rectangle, row by row."""
        x, y, width, height = extents
        xlib.XSync(self.display, 0)
        image = xlib.XGetImage(self.display, self.root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise Failure(f"cannot read the screen at {extents}")
        return [[xlib.XGetPixel(image, i, j) for i in range(width)] for j in range(height)]

    def settled(self, extents):
        """The rectangle once two looks 100 ms apart see the same: the repaint is over."""
        before = self.grab(extents)
        for _ in range(50):
            time.sleep(0.1)
            now = self.grab(extents)
            if now == before:
                return now
            before = now
        raise Failure(f"the screen at {extents} keeps changing")


def extents_of(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def ink_columns(pixels):
    """The columns that hold a pixel of another colour than the background, the commonest."""
    counts = {}
    for row in pixels:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    return [i for i in range(len(pixels[0])) if any(row[i] != background for row in pixels)]


def main():
    screen = Screen()
    _, control = controls(window_of(find_application()))
    field = control[(pyatspi.ROLE_TEXT, "Iterations")]
    label = control[(pyatspi.ROLE_LABEL, "Iterations")]

    if not field.queryEditableText().setTextContents(LARGEST):
        raise Failure("the field refused new text")
    wait_for(f'the field holding "{LARGEST}"', lambda: field.queryText().getText(0, -1) == LARGEST)
    text = field.queryText()
    # Inside the field's frame, where the text is drawn and clipped.
    x, y, width, height = extents_of(field)
    inside = (x + 3, y + 3, width - 6, height - 6)
    text.setCaretOffset(len(LARGEST))
    at_end = screen.settled(inside)
    text.setCaretOffset(0)
    at_start = screen.settled(inside)
    ink = ink_columns(at_start)
    if not ink:
        raise Failure("the field shows no text")
    print(f"field at {extents_of(field)}: its text drawn {ink[-1] - ink[0] + 1} pixels wide, "
          f"from column {ink[0]} to {ink[-1]} of {inside[2]}")
    faults = []
    if at_end != at_start:
        faults.append(f'the field scrolls "{LARGEST}": it shows only part of it at a time')

    label_box = extents_of(label)
    ink = ink_columns(screen.settled(label_box))
    if not ink:
        raise Failure("the label shows no text")
    print(f"label at {label_box}: its text drawn {ink[-1] - ink[0] + 1} pixels wide, "
          f"from column {ink[0]} to {ink[-1]} of {label_box[2]}")
    if ink[-1] >= label_box[2] - 1:
        faults.append('the label\'s text runs to its right edge: "Iterations" is cut')

    press(control[(pyatspi.ROLE_PUSH_BUTTON, "exit")])
    if faults:
        raise Failure("; ".join(faults))


if __name__ == "__main__":
    atspi_client.run(main)
