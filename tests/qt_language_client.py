#!/usr/bin/python3
"""Opens the field's context menu as a user does, with a right click on it, and reads the menu's
items over the accessibility bus: in German, Qt's own words for copy and paste.

Started under de_DE.UTF-8, with Qt's translations installed. The program's own texts stay as
they are: the window's controls keep their English names. Exits 1 if the menu is not German.
"""

import subprocess

import pyatspi
from gi.repository import GLib

import atspi_client
from atspi_client import (WINDOW_TREE, Failure, children, controls, find_application, press,
                          wait_for, window_of)
from form_fits_client import extents_of

# Qt's German for "&Copy" and "&Paste", as every release of its translations has had them.
GERMAN = {"Kopieren", "Einfügen"}


class FocusWatch:
    """The accessible objects that take the focus, as a screen reader hears of them: a popup menu
    is no child of the application on the bus, but its items take the focus."""

    def __init__(self):
        self.focused = []
        pyatspi.Registry.registerEventListener(self.heard, "object:state-changed:focused")

    def heard(self, event):
        if event.detail1:
            self.focused.append(event.source)

    def menu_item(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        items = [a for a in self.focused if a.getRole() == pyatspi.ROLE_MENU_ITEM]
        return items[-1] if items else None


def main():
    application = find_application()
    window = window_of(application)
    seen, control = controls(window)
    if seen != WINDOW_TREE:
        raise Failure(f"the program's own texts changed: the window holds {seen}")
    x, y, width, height = extents_of(control[(pyatspi.ROLE_TEXT, "Iterations")])
    watch = FocusWatch()
    # A right click opens the menu, and the down arrow moves the focus to its first item.
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "3"],
                   check=True)
    item = wait_for("the context menu's first item", lambda: (
        subprocess.run(["xdotool", "key", "Down"], check=True), watch.menu_item())[1])
    menu = item.parent
    items = [c.name.replace("&", "") for c in children(menu) if c.getRole() == pyatspi.ROLE_MENU_ITEM]
    print(f"the field's context menu: {', '.join(items)}")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    press(control[(pyatspi.ROLE_PUSH_BUTTON, "exit")])
    if not GERMAN <= {item.split("\t")[0] for item in items}:
        raise Failure(f"the menu is not in German: {items}")


if __name__ == "__main__":
    atspi_client.run(main)
