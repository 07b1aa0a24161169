#!/usr/bin/python3
"""Uses Tavelline over the accessibility bus (AT-SPI) only, as a screen reader does.

Reads the window's tree, presses start through its action and reads the counts, types "12a"
through the editable-text interface, reads the alert that follows and presses its OK; then
starts the longest run and, during it, changes the field and presses exit, both of which must
wait for the run's end: the run's counts are announced, and then the program ends. Prints what
it sees; exits 1 at the first thing that is not as it should be.

Each use but "bare" says "listening" once it listens to the bus, and the program is to start
only then (see CountsWatch).

Usage: atspi_client.py          the session above
       atspi_client.py bare     reads the bare Qt window (tests/bare_qt_window.cpp, started with
                                "exit") and presses its exit, so that the test knows what Qt
                                prints for a screen reader of any program
       atspi_client.py watch    until the program is gone, prints each change of its labels'
                                names, "ones: ones 50123" (or "ones: None", the program gone
                                before the name could be read), after a line "watching" once
                                it listens
"""

import re
import sys
import time

import pyatspi
from gi.repository import GLib

# Generous for a leak-checking build on a busy machine; each wait returns as soon as it can.
WAIT_SECONDS = 30
POLL_SECONDS = 0.05
# The longest run to its end: seconds on one core, tens of them in a leak-checking build on a
# busy machine.
RUN_WAIT_SECONDS = 180

# The longest run the field takes: seconds long on any machine, so that what the client does
# during it lands inside it; that it did is checked, not assumed.
LONGEST_RUN = 2147483647

# tests/bare_qt_window.cpp's, as Qt names an application by its program's file.
BARE_QT_WINDOW, BARE_QT_WINDOW_TITLE = "bare_qt_window", "Bare Qt window"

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


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """probe() until it gives something true, for up to SECONDS; objects that vanish meanwhile
    count as not yet."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
            if found:
                return found
        except (GLib.Error, AttributeError):  # a stale object, or a child gone (None)
            pass
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not seen within {seconds} s")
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


def click(button):
    """Presses the button and waits for the click: Qt animates a press, holding the button down
    for a tenth of a second (much longer on a busy machine) before it clicks."""
    press(button)

    def released():
        button.clearCache()
        return not button.getState().contains(pyatspi.STATE_PRESSED)

    wait_for(f"the click of {button.name}", released)


def application_named(name):
    def named(application):
        # An application may leave the bus between the listing and the question.
        try:
            return application is not None and application.name == name
        except GLib.Error:
            return False

    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in children(desktop) if named(a)), None)


def find_application(name="Tavelline", controls=len(WINDOW_TREE)):
    def probe():
        application = application_named(name)
        if application is not None:
            windows = children(application)
            if windows and windows[0].childCount == controls:
                return application
        return None

    return wait_for(f"the application {name} with its window's controls", probe)


def window_of(application, title="Tavelline", role=pyatspi.ROLE_FRAME):
    """The application's one window, named title, of that role (any, given None)."""
    tops = [(c.getRole(), c.name) for c in children(application)]
    if len(tops) != 1 or tops[0][1] != title or role not in (None, tops[0][0]):
        raise Failure(f"the application holds {tops}, expected one frame named {title}")
    return children(application)[0]


class CountsWatch:
    """What the labels ones and zeros are given from now on, each change of a label's name as the
    bus announces it: unlike a look at the labels, it misses none, not even one just before the
    program ends. The bus passes on all a program said before it tells that the program is gone.
    Qt's announcement names the label, not its new name, which is read from the label then: each
    change is (label, name), the name None where the program was gone by then.
    Made before the program starts, whose bridge then reads at its start that a client listens:
    told later, it would learn of it at a moment of its own, perhaps after a run."""

    def __init__(self):
        self.labels = {}
        self.seen = []
        pyatspi.Registry.registerEventListener(self._changed,
                                               "object:property-change:accessible-name")
        print("listening", flush=True)

    def follow(self, window):
        """Watches the labels of the program's window, from now on."""
        self.labels = {c.path: m[1] for c in children(window) if c.getRole() == pyatspi.ROLE_LABEL
                       and (m := re.fullmatch(r"(ones|zeros)( [0-9]+)?", c.name))}
        if sorted(self.labels.values()) != ["ones", "zeros"]:
            raise Failure("the window has not the two labels ones and zeros")
        self.take()

    def _changed(self, event):
        label = self.labels.get(event.source.path)
        if label is None:
            return
        try:
            event.source.clearCache()
            name = event.source.name or None
        except GLib.Error:
            name = None
        self.seen.append((label, name))

    def take(self):
        """The changes since the last take, once every event that has come is handled."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        seen, self.seen = self.seen, []
        return seen

    def until_gone(self, name="Tavelline"):
        """The changes until the program is gone from the bus."""
        got = []
        deadline = time.monotonic() + RUN_WAIT_SECONDS
        while application_named(name) is not None:
            got += self.take()
            if time.monotonic() > deadline:
                raise Failure(f"{name} still there after {RUN_WAIT_SECONDS} s")
            time.sleep(POLL_SECONDS)
        return got + self.take()


def counts_in(changes):
    """The counts of changes that give each label one, as (ones, zeros)."""
    ones = [int(m[1]) for _, n in changes if (m := re.fullmatch(r"ones ([0-9]+)", n or ""))]
    zeros = [int(m[1]) for _, n in changes if (m := re.fullmatch(r"zeros ([0-9]+)", n or ""))]
    if len(ones) != 1 or len(zeros) != 1 or len(changes) != 2:
        raise Failure(f"the labels were given {changes}, expected one count each")
    return ones[0], zeros[0]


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


def answer_alert(application, what, is_message):
    """Waits for the alert and its message, the child whose name is_message(name) takes; presses
    its OK and waits for it to close. Returns the message."""
    alert = wait_for("an alert", lambda: (alerts(application) or [None])[0])
    # The box fills in its children once it is shown.
    message = wait_for(what, lambda: next((c for c in descendants(alert) if is_message(c.name)), None))
    ok = wait_for(
        "the alert's OK button",
        lambda: next(
            (c for c in descendants(alert) if (c.getRole(), c.name) == (pyatspi.ROLE_PUSH_BUTTON, "OK")),
            None,
        ),
    )
    print_tree(alert)
    shown = message.name
    press(ok)
    # Told by the number of the application's windows, which asks nothing of the closing alert.
    wait_for("the alert to close", lambda: len(children(application)) == 1 or None)
    return shown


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
    expected = r'Type mismatch: "\u202E100\u200B\t\u001B" is not a number'
    shown = answer_alert(application, "the alert's message",
                         lambda name: name.startswith("Type mismatch"))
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
    watch = CountsWatch()
    application = find_application()
    window = window_of(application)
    watch.follow(window)
    print_tree(window)
    seen, control = controls(window)
    if seen != WINDOW_TREE:
        raise Failure(f"the window holds {seen}, expected {WINDOW_TREE}")

    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    ones, zeros = wait_for("counts in the labels", lambda: counts(window))
    print(f"counts: ones {ones}, zeros {zeros}")
    if ones + zeros != 100000:
        raise Failure(f"the counts add up to {ones + zeros}, not 100000")
    # What the watch of the longest run below relies on: it hears the labels change.
    if counts_in(watch.take()) != (ones, zeros):
        raise Failure(f"the bus announced other counts than the labels' {ones}, {zeros}")

    field = control[(pyatspi.ROLE_TEXT, "Iterations")]
    if not field.queryEditableText().setTextContents("12a"):
        raise Failure("the field refused new text")
    if text_of(field) != "12a":
        raise Failure(f'the field holds "{text_of(field)}" after typing "12a"')
    print('typed "12a"')
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])

    shown = answer_alert(application, 'the alert\'s message quoting "12a"',
                         lambda name: '"12a"' in name)
    if not shown.startswith('Type mismatch: "12a"'):
        raise Failure(f'the alert says "{shown}"')

    after = (text_of(field), counts(window))
    if after != ("12a", (ones, zeros)):
        raise Failure(f"after the alert the field and counts are {after}")
    print(f'after the alert: the field holds "12a", counts ones {ones}, zeros {zeros}')
    check_hostile_text(application, window, control)

    # During the longest run the field's new text and exit wait their turn, as a click or a key
    # would: the run goes on to its counts, and only then does the program end.
    before = counts(window)
    watch.take()
    if not field.queryEditableText().setTextContents(str(LONGEST_RUN)):
        raise Failure("the field refused new text")
    click(control[(pyatspi.ROLE_PUSH_BUTTON, "start")])
    field.queryEditableText().setTextContents("7")
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "exit")])
    try:
        during = (text_of(field), counts(window))
    except GLib.Error as error:
        raise Failure(f"the program ended during the run, at the press of exit: {error}") from error
    if during[1] != before:
        raise Failure(f"the run was over before the input was looked at: counts {during[1]}")
    if during[0] != str(LONGEST_RUN):
        raise Failure(f'during the run the field holds "{during[0]}", expected "{LONGEST_RUN}"')
    print(f'during the run, after a new text and exit: the field holds "{during[0]}", still running')
    # The counts are written just before the program ends, too late to be read back over the bus.
    changed = watch.until_gone()
    if sorted(label for label, _ in changed) != ["ones", "zeros"]:
        raise Failure(f"before the program ended its labels changed as {changed}, not once each")
    print("the run's counts were written, and then the program ended")


def bare():
    """The bare Qt window read as the session above reads Tavelline, and ended by its exit."""
    application = find_application(BARE_QT_WINDOW, 1)
    # Qt gives a bare QWidget the role of a filler: the program's form makes itself a frame.
    window = window_of(application, BARE_QT_WINDOW_TITLE, role=None)
    print_tree(window)
    press(next(c for c in children(window) if c.name == "exit"))


def watch_counts():
    """The counts the program's labels are given, until it is gone."""
    watch = CountsWatch()
    watch.follow(window_of(find_application()))
    print("watching", flush=True)
    while application_named("Tavelline") is not None:
        for label, name in watch.take():
            print(f"{label}: {name}", flush=True)
        time.sleep(POLL_SECONDS)
    for label, name in watch.take():
        print(f"{label}: {name}", flush=True)


def run(entry):
    """Runs a client's entry point: a Failure is said on standard error and ends it with status 1."""
    try:
        return entry()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    run({"": main, "bare": bare, "watch": watch_counts}[sys.argv[1] if len(sys.argv) > 1 else ""])
