#!/usr/bin/python3
"""Uses Tavelline over the accessibility bus (AT-SPI) only, as a screen reader does.

Reads the window's tree, presses start through its action and reads the counts, types "12a"
through the editable-text interface, reads the alert that follows and presses its OK; then
starts a run of seconds and, during it, changes the field and presses exit, both of which must
wait for the run's end. Prints what it sees; exits 1 at the first thing that is not as it
should be.
"""

import re
import sys
import time

import pyatspi
from gi.repository import GLib

# Generous for a leak-checking build on a busy machine; each wait returns as soon as it can.
WAIT_SECONDS = 30
POLL_SECONDS = 0.05

# Seconds long, so that what the client does during it lands inside it.
LONG_RUN = 300000000

# Roles are compared as pyatspi's constants: their names are only the library's wording, which
# may change between releases.
WINDOW_TREE = [
    (pyatspi.ROLE_LABEL, "Iterations", None),
    (pyatspi.ROLE_TEXT, "Iterations", "100000"),
    (pyatspi.ROLE_PUSH_BUTTON, "start", None),
    (pyatspi.ROLE_PUSH_BUTTON, "exit", None),
    (pyatspi.ROLE_LABEL, "ones", None),
    (pyatspi.ROLE_LABEL, "zeros", None),
]


class Failure(Exception):
    pass


def wait_for(what, probe):
    """probe() until it gives something true; objects that vanish meanwhile count as not yet."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            found = probe()
            if found:
                return found
        except (GLib.Error, AttributeError):  # a stale object, or a child gone (None)
            pass
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not seen within {WAIT_SECONDS} s")
        time.sleep(POLL_SECONDS)


def children(accessible):
    # The names of labels change with every run: read them anew, not from libatspi's cache.
    accessible.clearCache()
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def text_of(accessible):
    if "Text" not in pyatspi.listInterfaces(accessible):
        return None
    return accessible.queryText().getText(0, -1)


def describe(accessible):
    text = text_of(accessible)
    shown = f'{accessible.getRoleName()} "{accessible.name}"'
    return shown if text is None else f'{shown} holding "{text}"'


def print_tree(accessible, depth=0):
    print("  " * depth + describe(accessible))
    for child in children(accessible):
        print_tree(child, depth + 1)


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def press(accessible):
    # Everything about the control is read before the press, which may end it (OK, exit): a
    # question to an object that is gone makes Qt 6.8's bridge print a warning.
    shown, name = describe(accessible), accessible.name
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"{shown} has no Press action, only {names}")
    if not action.doAction(names.index("Press")):
        raise Failure(f"pressing {shown} failed")
    print(f"pressed {name}")


def find_application():
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for application in children(desktop):
            if application is not None and application.name == "Tavelline":
                windows = children(application)
                if windows and windows[0].childCount == len(WINDOW_TREE):
                    return application
        return None

    return wait_for("the application Tavelline with its window's controls", probe)


def window_of(application):
    tops = [(c.getRole(), c.name) for c in children(application)]
    if tops != [(pyatspi.ROLE_FRAME, "Tavelline")]:
        raise Failure(f"the application holds {tops}, expected one frame named Tavelline")
    return children(application)[0]


def controls(window):
    seen = [(c.getRole(), c.name, text_of(c)) for c in children(window)]
    by_name = {(role, name): c for c, (role, name, _) in zip(children(window), seen)}
    return seen, by_name


def counts(window):
    """The counts in the labels ones and zeros, once both show one."""
    names = [c.name for c in children(window) if c.getRole() == pyatspi.ROLE_LABEL]
    ones = [re.fullmatch(r"ones (\d+)", n) for n in names]
    zeros = [re.fullmatch(r"zeros (\d+)", n) for n in names]
    ones, zeros = [m for m in ones if m], [m for m in zeros if m]
    if len(ones) != 1 or len(zeros) != 1:
        return None
    return int(ones[0].group(1)), int(zeros[0].group(1))


def alerts(application):
    return [c for c in children(application) if c.getRole() == pyatspi.ROLE_ALERT]


def check_hostile_text(application, window, control):
    """A text that would reorder or hide the alert's words, and one of the field's whole
    capacity: the alert shows the first with its format and control characters as escapes, and
    the second runs as the number it writes, uncut."""
    field = control[(pyatspi.ROLE_TEXT, "Iterations")]
    # A right-to-left override, a zero-width space, a tab and an escape.
    hostile = "\u202e100\u200b\t\x1b"
    if not field.queryEditableText().setTextContents(hostile):
        raise Failure("the field refused new text")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    alert = wait_for("an alert", lambda: (alerts(application) or [None])[0])
    expected = r'Type mismatch: "\u202E100\u200B\t\u001B" is not a number'
    message = wait_for(
        "the alert's message",
        lambda: next((c for c in descendants(alert) if c.name.startswith("Type mismatch")), None),
    )
    shown = message.name
    ok = wait_for(
        "the alert's OK button",
        lambda: next(
            (c for c in descendants(alert) if (c.getRole(), c.name) == (pyatspi.ROLE_PUSH_BUTTON, "OK")),
            None,
        ),
    )
    press(ok)
    wait_for("the alert to close", lambda: len(children(application)) == 1 or None)
    print(f"alert for a hostile text: {shown!r}")
    if not shown.startswith(expected) or any(c in shown for c in "\u202e\u200b\t\x1b"):
        raise Failure(f"the alert says {shown!r}, expected it to start {expected!r}")

    long_text = "0" * 4095 + "5"
    if not field.queryEditableText().setTextContents(long_text):
        raise Failure("the field refused new text")
    held = text_of(field)
    if held != long_text:
        raise Failure(f"the field holds {len(held)} characters of the {len(long_text)} given")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    ones, zeros = wait_for("the counts of 5", lambda: (c := counts(window)) and sum(c) == 5 and c)
    print(f"4095 zeros and 5: counts ones {ones}, zeros {zeros}")


def main():
    application = find_application()
    window = window_of(application)
    print_tree(window)
    seen, control = controls(window)
    if seen != WINDOW_TREE:
        raise Failure(f"the window holds {seen}, expected {WINDOW_TREE}")

    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    ones, zeros = wait_for("counts in the labels", lambda: counts(window))
    print(f"counts: ones {ones}, zeros {zeros}")
    if ones + zeros != 100000:
        raise Failure(f"the counts add up to {ones + zeros}, not 100000")

    field = control[(pyatspi.ROLE_TEXT, "Iterations")]
    if not field.queryEditableText().setTextContents("12a"):
        raise Failure("the field refused new text")
    if text_of(field) != "12a":
        raise Failure(f'the field holds "{text_of(field)}" after typing "12a"')
    print('typed "12a"')
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])

    alert = wait_for("an alert", lambda: (alerts(application) or [None])[0])
    # The box fills in its children once it is shown.
    message = wait_for(
        'the alert\'s message quoting "12a"',
        lambda: next((c for c in descendants(alert) if '"12a"' in c.name), None),
    )
    ok = wait_for(
        "the alert's OK button",
        lambda: next(
            (c for c in descendants(alert) if (c.getRole(), c.name) == (pyatspi.ROLE_PUSH_BUTTON, "OK")),
            None,
        ),
    )
    print_tree(alert)
    if not message.name.startswith('Type mismatch: "12a"'):
        raise Failure(f'the alert says "{message.name}"')
    press(ok)
    # Told by the number of the application's windows, which asks nothing of the closing alert.
    wait_for("the alert to close", lambda: len(children(application)) == 1 or None)

    after = (text_of(field), counts(window))
    if after != ("12a", (ones, zeros)):
        raise Failure(f"after the alert the field and counts are {after}")
    print(f'after the alert: the field holds "12a", counts ones {ones}, zeros {zeros}')
    check_hostile_text(application, window, control)

    # During a run the field's new text and exit wait their turn, as a click or a key would.
    if not field.queryEditableText().setTextContents(str(LONG_RUN)):
        raise Failure("the field refused new text")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    # Qt animates a press: the click, and with it the run, comes a tenth of a second later.
    time.sleep(0.3)
    field.queryEditableText().setTextContents("7")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "exit")])
    time.sleep(0.2)
    try:
        during = text_of(field)
    except GLib.Error as error:
        raise Failure(f"the program ended during the run, at the press of exit: {error}") from error
    if during != str(LONG_RUN):
        raise Failure(f'during the run the field holds "{during}", expected "{LONG_RUN}"')
    print(f'during the run, after a new text and exit: the field holds "{during}", still running')


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
