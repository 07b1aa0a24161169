#!/usr/bin/python3
"""Reads a program's log with libwayland's WAYLAND_DEBUG=client lines among its own output.

Each libwayland writes those lines its own way: 1.21 and 1.22 as "[1234567.890]  ->
wl_surface@21.attach(...)", with milliseconds that wrap after 2^32 microseconds; 1.23 names
objects "wl_surface#21" and puts the event queue's name, "{Default Queue}", before the message;
1.24 and later stamp the line with the time of day, "[12:32:21.814837]" (and, asked to, the
thread, "TID#123"). Colours come in where a terminal or FORCE_COLOR asks for them.

Every test reads them here, in one form whatever the version: "[MS] MESSAGE", MS the
milliseconds as a number that only grows through the log, MESSAGE as 1.21 writes it
(" -> wl_surface@21.attach(wl_buffer@30, 0, 0)" for a request, "wl_pointer@5.enter(...)" for
an event). Everything else in the log is the program's own output.

Usage: wayland_log.py protocol LOG   the protocol lines in that form, and an empty line for
                                     each other line, so that line numbers stay those of LOG
       wayland_log.py other LOG [N]  the program's own lines (before line N of LOG)
"""

import re
import sys

COLOUR = re.compile(r"\x1b\[[0-9;]*m")
# A message: a request (" -> ") or an event, or an event for an object that is gone.
LINE = re.compile(
    r"\[(?P<stamp> *[0-9]+\.[0-9]+|[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]+)\] "
    r"(?:TID#[0-9]+ )?(?:\{[^}]*\} )?"
    r"(?P<message>(?:discarded )?(?: -> )?"
    r"(?:[A-Za-z_][A-Za-z0-9_]*[@#][0-9]+\.[A-Za-z_][A-Za-z0-9_]*\(.*\)"
    r"|\[[a-z]+\][@#][0-9]+\.\[event [0-9]+\]\(.*\)))"
)
OBJECT = re.compile(r"([A-Za-z_][A-Za-z0-9_]*|\[[a-z]+\])#([0-9]+)")
STRING = re.compile(r'("[^"]*")')
# Where each form's stamp starts again from zero, in milliseconds.
WRAP_MS = {"clock": 24 * 3600 * 1000, "counter": 2**32 / 1000}


def milliseconds(stamp):
    if ":" in stamp:
        hours, minutes, seconds = stamp.split(":")
        return (int(hours) * 60 + int(minutes)) * 60000 + float(seconds) * 1000, "clock"
    return float(stamp), "counter"


def at_signs(message):
    """Objects named "wl_surface@21", as 1.21 does, outside the strings of the arguments."""
    return "".join(part if part.startswith('"') else OBJECT.sub(r"\1@\2", part)
                   for part in STRING.split(message))


def split(text):
    """The lines of text as a file has them, split at line feeds alone."""
    lines = text.split("\n")
    return lines[:-1] if lines[-1] == "" else lines


def parse(lines):
    """(milliseconds, message) for each protocol line, None for each other line."""
    offset, last = 0.0, None
    for raw in lines:
        line = COLOUR.sub("", raw)
        match = LINE.fullmatch(line)
        if not match:
            yield None
            continue
        stamp, form = milliseconds(match["stamp"].strip())
        # A stamp far below the last is the counter or the clock starting again.
        if last is not None and stamp + offset < last - WRAP_MS[form] / 2:
            offset += WRAP_MS[form]
        last = stamp + offset
        yield last, at_signs(match["message"])


def protocol_lines(text):
    """The log's lines, each protocol line in the one form and each other line as None."""
    return [None if parsed is None else f"[{parsed[0]:.3f}] {parsed[1]}"
            for parsed in parse(split(text))]


def other_lines(text, before=None):
    """The program's own lines, before the line numbered before (from 1) if given."""
    lines = split(text)[: None if before is None else before - 1]
    return [line for line, parsed in zip(lines, parse(lines)) if parsed is None]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    if mode == "protocol":
        lines = [line or "" for line in protocol_lines(text)]
    elif mode == "other":
        lines = other_lines(text, int(sys.argv[3]) if len(sys.argv) > 3 else None)
    else:
        sys.exit(f"wayland_log: no mode {mode!r}")
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
