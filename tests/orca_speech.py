#!/usr/bin/python3
"""Drives Tavelline with keys, as a blind user does, and checks what Orca says of it.

Reads the utterances from the file that speech-dispatcher's output module writes, one line
each: after every key it waits until what Orca should say has been said, in that order, and
fails on the first step whose speech does not come. Prints the whole session's utterances.
Usage: orca_speech.py SPEECH_FILE [ITERATIONS [N]]   with N the utterances before the program
                                                 started (0), which are not its
       orca_speech.py SPEECH_FILE bare N waits for Orca to speak, after its first N utterances,
                                         the focus on the bare Qt window's exit
                                         (tests/bare_qt_window.cpp), and presses it
"""

import re
import subprocess
import sys
import time

from atspi_client import Failure

# Generous for a busy machine (Orca starts slowly on two busy cores); each wait ends as soon as
# the speech is there.
WAIT_SECONDS = 60
POLL_SECONDS = 0.05
# Orca 43 says "push button", Orca 48 "button".
BUTTON = r"(?:push )?button"
# The window as it gets the focus: Orca 43 and 48 say its name and role, "Tavelline frame";
# Orca 51 names a frame by its name alone, and says the role only of a frame without one.
FRAME = r"(?: frame)?"
COUNTS = re.compile(r"(?:notification )?ones (\d+), zeros (\d+)\.?")
MESSAGE = 'Type mismatch: "12a" is not a number; a number is written like 100000, 2.5e3 or 1e5.'


def said(*patterns):
    """Utterances, each matched whole (but for a final full stop), in this order."""
    return [re.compile(p + r"\.?") for p in patterns]


def button(name):
    return rf"{re.escape(name)} {BUTTON}"


def field(value):
    # The name and role, then the whole value, selected as the focus selects it.
    return [r"Iterations text", rf"{re.escape(value)} selected"]


class Speech:
    def __init__(self, path):
        self.path = path
        self.lines = []

    def read(self):
        with open(self.path, encoding="utf-8") as spoken:
            self.lines = [line.strip() for line in spoken if line.strip()]
        return self.lines

    def wait_for(self, step, since, expected):
        """Lines from index since on that match expected in order; fails after the wait."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            lines = self.read()[since:]
            found, want = [], iter(expected)
            pattern = next(want, None)
            for line in lines:
                if pattern is not None and pattern.fullmatch(line):
                    found.append(line)
                    pattern = next(want, None)
            if pattern is None:
                return lines
            if time.monotonic() > deadline:
                raise Failure(
                    f"{step}: Orca did not say {pattern.pattern!r} within {WAIT_SECONDS} s; "
                    f"it said {lines}"
                )
            time.sleep(POLL_SECONDS)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", text], check=True)


def session(speech, iterations, began):
    """BEGAN: the lines spoken before the program started, so that what Orca says as the window
    opens counts though it comes before this looks."""
    # (what the user does, the action, what Orca must say after it)
    steps = [
        ("the window opens", None, said(r"Tavelline" + FRAME, button("exit"))),
        ("Tab to start", lambda: keys("Tab"), said(button("start"))),
        ("Tab to the field", lambda: keys("Tab"), said(*field(str(iterations)))),
        ("Shift+Tab to start", lambda: keys("shift+Tab"), said(button("start"))),
        ("Space on start", lambda: keys("space"), [COUNTS]),
        ("Tab to the field", lambda: keys("Tab"), said(*field(str(iterations)))),
        # One key at a time, each after Orca has spoken the last, as a listening user types.
        ("typing 1", lambda: type_text("1"), said("1")),
        ("typing 2", lambda: type_text("2"), said("2")),
        ("typing a", lambda: type_text("a"), said("a")),
        ("Shift+Tab to start", lambda: keys("shift+Tab"), said(button("start"))),
        (
            "Space on start",
            lambda: keys("space"),
            said(r"(?:alert Tavelline|Tavelline alert)", re.escape(MESSAGE), button("OK")),
        ),
        ("Space on OK", lambda: keys("space"), said(button("start"))),
        ("Tab to the field", lambda: keys("Tab"), said(*field("12a"))),
        ("Shift+Tab to start", lambda: keys("shift+Tab"), said(button("start"))),
        ("Shift+Tab to exit", lambda: keys("shift+Tab"), said(button("exit"))),
    ]
    counts = []
    for step, action, expected in steps:
        since = began if action is None else len(speech.read())
        if action is not None:
            action()
        lines = speech.wait_for(step, since, expected)
        counts += [COUNTS.fullmatch(line) for line in lines]
    counts = [m for m in counts if m]

    # The counts of the one completed run, spoken once, unasked; none after the failed run.
    if len(counts) != 1:
        raise Failure(f"the counts were spoken {len(counts)} times, not once: "
                      f"{[m.group(0) for m in counts]}")
    ones, zeros = int(counts[0].group(1)), int(counts[0].group(2))
    if ones + zeros != iterations:
        raise Failure(f"the spoken counts add up to {ones + zeros}, not {iterations}")
    keys("space")  # on exit: the program ends, which the driver checks


def bare(speech, since):
    speech.wait_for("the bare Qt window opens", since, said(button("exit")))
    keys("space")


def main():
    speech = Speech(sys.argv[1])
    mode = sys.argv[2] if len(sys.argv) > 2 else "100000"
    try:
        if mode == "bare":
            bare(speech, int(sys.argv[3]))
        else:
            session(speech, int(mode), int(sys.argv[3]) if len(sys.argv) > 3 else 0)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        print("Orca said:")
        for line in speech.read():
            print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
