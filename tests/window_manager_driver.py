#!/usr/bin/python3
"""Tavelline under a desktop's own X11 window manager (xfwm4, muffin or marco), as its user meets
it: reads what the window manager made of the window, tries to maximise it three ways, runs the
longest run with the pointer over the window, and closes the window during the run with the
frame's own close box, clicked where the window manager drew it.

Beside the program it shows a plain X window of its own of the same size and title, resizable,
which answers pings until it is told to hang: what the window manager does with a window it may
maximise (each attempt maximises it, which also tells that the window manager has dealt with
the attempt on the program's window before), and how the window manager says "not responding"
(the window hangs at the end, and its close box is clicked), so that the test knows that it
would see it. The pings and their answers are read with the X server's RECORD extension, which
sees every client's requests, so that nothing stands between the window manager and the program.

Writes the pictures of the window's frame, the plain window's and the window manager's "not
responding" into OUT-DIR (desktop_WM-frame.png, desktop_WM-resizable-frame.png and
desktop_WM-not-responding.png), and the figures to FIGURES. Says "listening" once the program
may start.
Usage: window_manager_driver.py xfwm4|muffin|marco OUT-DIR FIGURES WINDOW-MANAGER-LOG
"""

import colorsys
import os
import struct
import subprocess
import sys
import threading
import time
import zlib

from Xlib import X, Xatom, display, error, protocol
from Xlib.ext import record

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as client  # noqa: E402
from desktop_driver import start_run  # noqa: E402

# The client area's size at 96 dpi, and a point inside it on no control (right of the counts,
# below the field): the pointer shown there is the window's own.
SIZE = (367, 246)
RESTING = (200, 200)
# What the frame may not offer a window of a fixed size.
STRETCHING = ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
              "_NET_WM_ACTION_RESIZE")
# Whether the window manager's frame, as it comes, draws the window's icon: muffin's shows a
# menu button in its place.
FRAME_SHOWS_ICON = {"xfwm4": True, "marco": True, "muffin": False}
# X's SendEvent request, by which a window manager pings and a client answers.
SEND_EVENT = 25
CLIENT_MESSAGE = 33
# What zenity 4 (Debian 13's) says of options it no longer has, which muffin 6 and marco 1.26
# still give it for their "not responding" question: they then ask nothing.
ZENITY_REFUSES = "This option is not available"
# WM_NORMAL_HINTS' flag of a minimum size, which alone leaves a window resizable.
P_MIN_SIZE = 16


class Screen:
    """The X display, read through python-xlib."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.display.xfixes_query_version()
        # A window of its own whose property changes tell the server's time.
        self.clock = self.root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                             event_mask=X.PropertyChangeMask)

    def time(self):
        """The server's time now, for a request that a window manager dates."""
        self.clock.change_property(self.atom("WM_NAME"), Xatom.STRING, 8, b"clock")
        while True:
            event = self.display.next_event()
            if event.type == X.PropertyNotify and event.window == self.clock:
                return event.time

    def atom(self, name):
        return self.display.intern_atom(name)

    def atom_name(self, atom):
        return self.display.get_atom_name(atom)

    def window(self, xid):
        return self.display.create_resource_object("window", xid)

    def prop(self, window, name, kind=X.AnyPropertyType):
        try:
            got = window.get_full_property(self.atom(name), kind)
        except error.BadWindow:
            return None
        return None if got is None else got.value

    def text(self, window, name):
        value = self.prop(window, name)
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value

    def clients(self):
        return list(self.prop(self.root, "_NET_CLIENT_LIST") or [])

    def atoms(self, window, name):
        return {self.atom_name(a) for a in self.prop(window, name) or []}

    def client_message(self, window, kind, data):
        """A request to the window manager about window, as a pager or the window sends it."""
        event = protocol.event.ClientMessage(window=window, client_type=self.atom(kind),
                                             data=(32, (list(data) + [0] * 5)[:5]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask
                             | X.SubstructureNotifyMask)
        self.display.flush()

    def frame(self, window):
        """The frame's outline on the screen, from the client area and the frame's extents:
        (x, y, width, height, top)."""
        geometry = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        left, right, top, bottom = self.prop(window, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
        return (-at.x - left, -at.y - top, geometry.width + left + right,
                geometry.height + top + bottom, top)

    def client_size(self, window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height

    def grab(self, x, y, width, height):
        """The rectangle's pixels, row by row, as (red, green, blue)."""
        self.display.sync()
        data = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        return [[(data[i + 2], data[i + 1], data[i]) for i in range(row, row + 4 * width, 4)]
                for row in range(0, 4 * width * height, 4 * width)]

    def settled(self, rectangle):
        """The rectangle once two looks 100 ms apart see the same: the window manager has drawn."""
        before = self.grab(*rectangle)
        for _ in range(100):
            time.sleep(0.1)
            now = self.grab(*rectangle)
            if now == before:
                return now
            before = now
        raise client.Failure(f"the screen at {rectangle} keeps changing")

    def pointer_image(self):
        image = self.display.xfixes_get_cursor_image(self.root)
        return image.width, image.height, image.xhot, image.yhot, list(image.cursor_image)


def write_png(path, pixels):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    height, width = len(pixels), len(pixels[0])
    rows = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in pixels)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                                                    2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def differs(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) > 48


def title_bar_marks(strip):
    """What the title bar shows over its own background, as runs of columns (first, last, top,
    bottom): the icon or menu button, the letters of the title, each button. The background is
    a row's commonest colour (a theme's title bar may be a gradient from top to bottom); the
    frame's outer edges are left out, and columns a single background column apart are one
    mark."""
    height, width = len(strip), len(strip[0])
    rows = range(2, height - 1)
    backgrounds = {}
    for j in rows:
        counts = {}
        for pixel in strip[j]:
            counts[pixel] = counts.get(pixel, 0) + 1
        backgrounds[j] = max(counts, key=counts.get)
    inked = [[j for j in rows if differs(strip[j][i], backgrounds[j])] for i in range(width)]
    marks, first, gap = [], None, 0
    for i in range(3, width - 3):
        if inked[i]:
            if first is None:
                first = i
            last, gap = i, 0
        elif first is not None:
            gap += 1
            if gap > 1:
                marks.append((first, last))
                first = None
    if first is not None:
        marks.append((first, last))
    return [(a, b, min(min(inked[i]) for i in range(a, b + 1) if inked[i]),
             max(max(inked[i]) for i in range(a, b + 1) if inked[i])) for a, b in marks]


def centre(mark):
    return (mark[0] + mark[1]) / 2


def button_row(marks, pitch):
    """The marks at the right end of a title bar, each a pitch from the next."""
    row = [marks[-1]]
    for mark in reversed(marks[:-1]):
        if abs(centre(row[0]) - pitch - centre(mark)) > 3:
            break
        row.insert(0, mark)
    return row


def cursor_pictures(theme, names):
    """Every picture of the theme's cursor file under the first of names it has, as
    (width, height, x hot, y hot, ARGB pixels): the Xcursor format's image chunks."""
    for name in names:
        path = os.path.join("/usr/share/icons", theme, "cursors", name)
        if os.path.exists(path):
            break
    else:
        raise client.Failure(f"the cursor theme {theme} has none of {names}")
    with open(path, "rb") as cursor:
        data = cursor.read()
    _, _, _, entries = struct.unpack_from("<4sIII", data)
    pictures = []
    for n in range(entries):
        kind, _, position = struct.unpack_from("<III", data, 16 + 12 * n)
        if kind == 0xFFFD0002:
            _, _, _, _, width, height, xhot, yhot, _ = struct.unpack_from("<9I", data, position)
            pixels = list(struct.unpack_from(f"<{width * height}I", data, position + 36))
            pictures.append((width, height, xhot, yhot, pixels))
    return path, pictures


class PingRecord(threading.Thread):
    """Every WM_PROTOCOLS message any client sends from now on: the window manager's pings and
    deletes to a window, and the windows' answers to the root window, each with the server's
    time in milliseconds, as (time, protocol, sent to, timestamp, window)."""

    def __init__(self):
        super().__init__(daemon=True)
        self.display = display.Display()
        self.names = {self.display.intern_atom(n): n for n in ("_NET_WM_PING", "WM_DELETE_WINDOW")}
        self.protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.messages = []
        self.context = self.display.record_create_context(
            record.FromClientTime, [record.AllClients],
            [{"core_requests": (SEND_EVENT, SEND_EVENT), "core_replies": (0, 0),
              "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
              "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
              "client_started": False, "client_died": False}])
        self.display.sync()
        self.enabled = threading.Event()

    def run(self):
        self.display.record_enable_context(self.context, self.intercepted)

    def intercepted(self, reply):
        if reply.category == record.StartOfData:
            self.enabled.set()
        if reply.category != record.FromClient:
            return
        data = reply.data
        # Each request after its time: SendEvent's 12 bytes, then the 32 bytes of its event.
        while len(data) >= 48:
            (time_ms,) = struct.unpack_from("<I", data)
            _, _, _, destination, _ = struct.unpack_from("<BBHII", data, 4)
            kind, _, _, _, message = struct.unpack_from("<BBHII", data, 16)
            values = struct.unpack_from("<5I", data, 28)
            data = data[48:]
            if kind & 0x7F == CLIENT_MESSAGE and message == self.protocols:
                name = self.names.get(values[0])
                if name:
                    self.messages.append((time_ms, name, destination, values[1], values[2]))


class ResizableWindow(threading.Thread):
    """A plain X window of the same size and title as the program's, which the window manager
    may resize and maximise, and which answers pings on its own connection until hang()."""

    def __init__(self, screen):
        super().__init__(daemon=True)
        self.display = display.Display()
        root = self.display.screen().root
        self.window = root.create_window(0, 0, *SIZE, 0, X.CopyFromParent, X.InputOutput,
                                         background_pixel=self.display.screen().white_pixel,
                                         event_mask=X.StructureNotifyMask)
        self.window.set_wm_name("Tavelline")
        self.window.change_property(self.display.intern_atom("_NET_WM_NAME"),
                                    self.display.intern_atom("UTF8_STRING"), 8, b"Tavelline")
        self.window.set_wm_class("resizable", "Resizable")
        self.ping = self.display.intern_atom("_NET_WM_PING")
        self.window.set_wm_protocols([self.display.intern_atom("WM_DELETE_WINDOW"), self.ping])
        self.window.set_wm_normal_hints(flags=P_MIN_SIZE, min_width=100, min_height=80)
        self.window.map()
        self.display.flush()
        self.answering = True
        self.id = self.window.id
        self.own = screen.window(self.id)

    def run(self):
        root = self.display.screen().root
        while True:
            event = self.display.next_event()
            if (event.type == X.ClientMessage and event.data[1][0] == self.ping
                    and self.answering):
                reply = protocol.event.ClientMessage(window=root, client_type=event.client_type,
                                                     data=event.data)
                root.send_event(reply, event_mask=X.SubstructureRedirectMask
                                | X.SubstructureNotifyMask)
                self.display.flush()

    def hang(self):
        self.answering = False

    def destroy(self):
        self.window.destroy()
        self.display.flush()


def tried(what, action, done, tries=3):
    """action until done, a few times: a double click's second click may come too late on a busy
    machine to be one."""
    for _ in range(tries - 1):
        action()
        try:
            return client.wait_for(what, done, client.WAIT_SECONDS / tries)
        except client.Failure:
            pass
    action()
    return client.wait_for(what, done, client.WAIT_SECONDS / tries)


class Session:
    def __init__(self, wm, out_dir):
        self.wm = wm
        self.out_dir = out_dir
        self.screen = Screen()

    def managed(self, xid):
        """Once the window manager has framed the window and lists it."""
        window = self.screen.window(xid)
        return (xid in self.screen.clients()
                and self.screen.prop(window, "_NET_FRAME_EXTENTS") is not None
                and window.get_attributes().map_state == X.IsViewable)

    def program_window(self):
        def found():
            for xid in self.screen.clients():
                window = self.screen.window(xid)
                if window.get_wm_class() == ("tavelline", "Tavelline") and self.managed(xid):
                    return window
            return None

        return client.wait_for("the program's window, framed by the window manager", found)

    def activate(self, window):
        self.screen.client_message(window, "_NET_ACTIVE_WINDOW", [2, self.screen.time(), 0])
        client.wait_for(f"window {window.id:#x} active", lambda: (self.screen.prop(
            self.screen.root, "_NET_ACTIVE_WINDOW") or [0])[0] == window.id)

    def title_bar(self, window, name):
        """The title bar, drawn as the active window's, and its marks; the frame is written to
        OUT-DIR/NAME.png."""
        self.activate(window)
        # Where the frame stays while its picture settles: a window manager may still be placing
        # a window it has just framed.
        for _ in range(50):
            frame = self.screen.frame(window)
            pixels = self.screen.settled(frame[:4])
            if self.screen.frame(window) == frame:
                break
        else:
            raise client.Failure(f"window {window.id:#x} keeps moving")
        top = frame[4]
        write_png(os.path.join(self.out_dir, f"desktop_{self.wm}-{name}.png"), pixels)
        return pixels[:top], title_bar_marks(pixels[:top])

    def drawn_title_bar(self, window, name, least):
        """The title bar once it shows at least LEAST marks: a busy window manager may draw a
        frame's buttons after a blank first picture has stood still for two looks."""
        def drawn():
            strip, marks = self.title_bar(window, name)
            return (strip, marks) if len(marks) >= least else None
        return client.wait_for(f"the title bar of the {name} with {least} marks or more", drawn)

    def maximised(self, window):
        return bool(self.screen.atoms(window, "_NET_WM_STATE")
                    & {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})

    def double_click_title(self, window):
        # On the active window: xfwm4 takes a first click on another window's frame to raise it,
        # not as half a double click.
        self.activate(window)
        x, y, width, _, top = self.screen.frame(window)
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + top // 2), "click",
                        "--repeat", "2", "--delay", "80", "1"], check=True, timeout=30)

    def alt_f10(self, window):
        self.activate(window)
        subprocess.run(["xdotool", "key", "alt+F10"], check=True, timeout=30)

    def request_maximise(self, window, add=True):
        self.screen.client_message(window, "_NET_WM_STATE", [
            1 if add else 0, self.screen.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
            self.screen.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1])

    def stays_unstretched(self, window, reference):
        """Each way a user maximises a window: the resizable window maximises, and back, and the
        program's, tried first, keeps its frame."""
        before = self.screen.frame(window)
        ways = [("a maximise request (_NET_WM_STATE)", self.request_maximise,
                 lambda w: self.request_maximise(w, add=False)),
                ("a double click on the title bar", self.double_click_title,
                 self.double_click_title),
                ("Alt+F10", self.alt_f10, self.alt_f10)]
        for what, way, back in ways:
            # The window manager deals with its input and requests in turn: once the resizable
            # window has maximised, the program's attempt is dealt with too.
            def both():
                way(window)
                way(reference.own)

            tried(f"the resizable window maximised by {what}", both,
                  lambda: self.maximised(reference.own))
            after = self.screen.frame(window)
            size = self.screen.client_size(window)
            if after != before or size != SIZE or self.maximised(window):
                raise client.Failure(f"{what} stretched the window: frame {before} became "
                                     f"{after}, client area {size}, state "
                                     f"{self.screen.atoms(window, '_NET_WM_STATE')}")
            print(f"{what}: the frame stays {after[2]}x{after[3]} around {size[0]}x{size[1]}, "
                  f"where the resizable window maximises")
            tried(f"the resizable window back from {what}", lambda: back(reference.own),
                  lambda: not self.maximised(reference.own))
            self.activate(window)


def icon_colour(pictures):
    """The icon's most vivid colour, in its smallest picture: what a title bar shows of it."""
    width, height, pixels = min(pictures)
    best, vivid = None, -1
    for argb in pixels:
        alpha, r, g, b = argb >> 24, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
        if alpha == 255 and max(r, g, b) - min(r, g, b) > vivid:
            best, vivid = (r, g, b), max(r, g, b) - min(r, g, b)
    return best


def icon_pictures(screen, window):
    """_NET_WM_ICON as a window manager reads it: width, height, then the ARGB pixels, in turn."""
    values = list(screen.prop(window, "_NET_WM_ICON", Xatom.CARDINAL) or [])
    pictures = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        if width * height == 0 or len(values) < 2 + width * height:
            raise client.Failure(f"_NET_WM_ICON holds a broken {width}x{height} picture")
        pictures.append((width, height, values[2:2 + width * height]))
        values = values[2 + width * height:]
    return pictures


def shows_colour(strip, colour):
    """Whether the strip shows a pixel of about the colour's hue and saturation: a window
    manager scales the icon to its title bar, blending its colours."""
    hue, _, saturation = colorsys.rgb_to_hls(*(v / 255 for v in colour))
    for row in strip:
        for pixel in row:
            h, _, s = colorsys.rgb_to_hls(*(v / 255 for v in pixel))
            if s > saturation / 2 and min(abs(h - hue), 1 - abs(h - hue)) < 0.05:
                return True
    return False


def title_of(screen, xid):
    window = screen.window(xid)
    return screen.text(window, "_NET_WM_NAME") or screen.text(window, "WM_NAME")


def zenity_refusals(wm_log):
    """The window manager's questions that zenity refused: asked, but never shown."""
    with open(wm_log, encoding="utf-8", errors="replace") as log:
        return [line.strip() for line in log if ZENITY_REFUSES in line]


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def main():
    wm, out_dir, figures, wm_log = sys.argv[1:5]
    pings = PingRecord()
    pings.start()
    if not pings.enabled.wait(client.WAIT_SECONDS):
        raise client.Failure("the X server's RECORD extension did not start recording")
    watch = client.CountsWatch()  # says "listening": the program may start
    session = Session(wm, out_dir)
    screen = session.screen
    window = session.program_window()
    name = screen.text(window, "_NET_WM_NAME")
    if name != "Tavelline":
        raise client.Failure(f"the window's _NET_WM_NAME is {name!r}")
    visible = screen.text(window, "_NET_WM_VISIBLE_NAME")
    print(f"{wm} frames the window titled {name!r}"
          + (f", shown as {visible!r}" if visible else ""))
    (pid,) = screen.prop(window, "_NET_WM_PID") or (None,)
    if pid is None:
        raise client.Failure("the window has no _NET_WM_PID")
    pictures = icon_pictures(screen, window)
    sizes = sorted({w for w, h, _ in pictures if w == h})
    if any(side not in sizes for side in (16, 24, 32, 48, 64, 128)):
        raise client.Failure(f"_NET_WM_ICON holds the sizes {sizes}")
    print(f"_NET_WM_ICON: {len(pictures)} pictures, {sizes}")

    allowed = screen.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
    print(f"_NET_WM_ALLOWED_ACTIONS: {' '.join(sorted(a[15:] for a in allowed))}")
    offered = sorted(allowed & set(STRETCHING))
    if offered or "_NET_WM_ACTION_CLOSE" not in allowed:
        raise client.Failure(f"{wm} allows the fixed window {offered}, close "
                             f"{'_NET_WM_ACTION_CLOSE' in allowed}")

    reference = ResizableWindow(screen)
    reference.start()
    client.wait_for("the resizable window framed", lambda: session.managed(reference.id))
    stretchable = screen.atoms(reference.own, "_NET_WM_ALLOWED_ACTIONS") & set(STRETCHING)
    if stretchable != set(STRETCHING):
        raise client.Failure(f"{wm} allows the resizable window only {sorted(stretchable)}")

    # The frame's buttons: one fewer than the resizable window's, whose frame is as wide and
    # titled alike, the maximise button being left out. They are the marks at the title bar's
    # right end a button's width apart, the close box last (as all three put it): the width from
    # the resizable window's last two.
    # At least the title and two buttons, and the resizable window's three.
    strip, marks = session.drawn_title_bar(window, "frame", 3)
    other_strip, other_marks = session.drawn_title_bar(reference.own, "resizable-frame", 4)
    pitch = centre(other_marks[-1]) - centre(other_marks[-2])
    buttons, other_buttons = button_row(marks, pitch), button_row(other_marks, pitch)
    print(f"title bar: the window's buttons at {[m[:2] for m in buttons]}, the resizable "
          f"window's at {[m[:2] for m in other_buttons]}, of the marks {[m[:2] for m in marks]} "
          f"and {[m[:2] for m in other_marks]}")
    if len(other_buttons) < 3 or len(buttons) != len(other_buttons) - 1:
        raise client.Failure(f"the frame shows {len(buttons)} buttons, the resizable window's "
                             f"{len(other_buttons)}: expected one fewer")
    colour = icon_colour(pictures)
    if FRAME_SHOWS_ICON[wm]:
        # The first mark, where the plain window, which has no icon, shows the window manager's
        # own or nothing.
        first, last = marks[0][:2]
        icon = [row[first:last + 1] for row in strip]
        other = [row[first:last + 1] for row in other_strip]
        if not shows_colour(icon, colour) or icon == other:
            raise client.Failure(f"the title bar does not show the icon (its colour {colour}) "
                                 f"where the plain window shows the window manager's own")
        print(f"the title bar shows the icon (its colour {colour}) where the plain window shows "
              f"the window manager's own")
    session.activate(window)
    session.stays_unstretched(window, reference)

    # The longest run, with the pointer resting over the window.
    at = screen.root.translate_coords(window, *RESTING)
    subprocess.run(["xdotool", "mousemove", str(at.x), str(at.y)], check=True, timeout=30)
    x, y, _, _, _ = screen.frame(window)
    application = client.find_application()
    program = client.window_of(application)
    watch.follow(program)
    controls = client.children(program)
    field = next(c for c in controls if c.getRole() == client.pyatspi.ROLE_TEXT)
    start = next(c for c in controls if c.name == "start")
    known = set(screen.clients())
    since = len(pings.messages)
    start_run(field, start)

    theme = os.environ["XCURSOR_THEME"]
    path, busy = cursor_pictures(theme, ("wait", "watch"))
    shown = client.wait_for(f"{theme}'s busy pointer over the window during the run",
                            lambda: (p := screen.pointer_image()) in busy and p)
    print(f"during the run the pointer is picture {busy.index(shown) + 1} of {len(busy)} of "
          f"{path}, {shown[0]}x{shown[1]} with its hot spot at {shown[2]},{shown[3]}")

    # A user turning to another window and back: the window managers that ping a window as it
    # gets the focus do so now.
    session.activate(reference.own)
    session.activate(window)
    if client.counts(program) is not None:
        raise client.Failure("the run was over before the close: its counts are shown")

    # The close box: the title bar's last mark, where all three put it.
    first, last, low, high = marks[-1]
    clicked = time.monotonic()
    subprocess.run(["xdotool", "mousemove", str(x + (first + last) // 2),
                    str(y + (low + high) // 2), "click", "1"], check=True, timeout=30)

    # Until the window is gone: no window of the window manager's comes (its dialog), the
    # window's title stays its own, and the window manager asks zenity nothing (where zenity
    # would refuse to show its question).
    deadline = time.monotonic() + client.RUN_WAIT_SECONDS
    while window.id in screen.clients():
        came = set(screen.clients()) - known
        visible = screen.text(window, "_NET_WM_VISIBLE_NAME")
        refused = zenity_refusals(wm_log)
        if came or visible not in (None, "Tavelline") or refused:
            raise client.Failure(f"{wm} says the window is not responding: windows "
                                 f"{[title_of(screen, w) for w in came]}, "
                                 f"title {visible!r}, zenity asked {refused}")
        if time.monotonic() > deadline:
            raise client.Failure("the window is still there after the close")
        time.sleep(client.POLL_SECONDS)
    # The process's end: it is the test's child, a zombie until the test reads its status.
    client.wait_for("the program's end after its window", lambda: ended(pid),
                    client.RUN_WAIT_SECONDS)
    with open(figures, "a", encoding="utf-8") as out:
        out.write(f"the close box to the end of the program: {time.monotonic() - clicked:.3f} s\n")
    shown = watch.until_gone()
    if shown:
        raise client.Failure(f"the labels changed after the close: {shown}")
    print("the close box ended the run: its counts never showed, and the program is gone")

    # Every ping answered; but the one that comes with the close (the same timestamp as its
    # WM_DELETE_WINDOW) may go unanswered when the program ends first: a window manager forgets
    # the pings of a window that is gone. An answer is the ping sent back to the root window as
    # it came: window managers fill its third field, the window's by the standard, with
    # something else of their own.
    messages = pings.messages[since:]
    sent = [(t, (stamp, w)) for t, kind, to, stamp, w in messages
            if kind == "_NET_WM_PING" and to == window.id]
    answers = {(stamp, w): t for t, kind, to, stamp, w in messages
               if kind == "_NET_WM_PING" and to == screen.root.id}
    deletes = {stamp for _, kind, to, stamp, _ in messages
               if kind == "WM_DELETE_WINDOW" and to == window.id}
    if not deletes:
        raise client.Failure("the window manager sent no WM_DELETE_WINDOW at the close box")
    unanswered = [ping for _, ping in sent if ping not in answers and ping[0] not in deletes]
    if unanswered:
        raise client.Failure(f"{len(sent)} pings during the run, unanswered: {unanswered}; the "
                             f"messages (time, protocol, to, timestamp, window): {messages}")
    closing = [ping for _, ping in sent if ping[0] in deletes]
    delays = " ".join(str(answers[ping] - t) if ping in answers else "-" for t, ping in sent)
    close = ("none came with the close" if not closing
             else "the close's answered too" if all(ping in answers for ping in closing)
             else "the close's left unanswered: the program was gone first")
    print(f"{len(sent)} pings during the run, {len(sent) - len(closing)} before the close, all "
          f"answered; {close}")
    with open(figures, "a", encoding="utf-8") as out:
        out.write(f"the pings of the run answered after (ms, the server's clock; - for the "
                  f"close's, the program gone first): {delays or 'no pings'}\n")

    # How the window manager says a window is not responding: the resizable window hangs, and
    # its close box is clicked.
    reference.hang()
    strip, marks = session.title_bar(reference.own, "resizable-frame")
    x, y, _, _, _ = screen.frame(reference.own)
    first, last, low, high = marks[-1]
    known = set(screen.clients())
    clicked = time.monotonic()
    subprocess.run(["xdotool", "mousemove", str(x + (first + last) // 2),
                    str(y + (low + high) // 2), "click", "1"], check=True, timeout=30)

    def says_not_responding():
        came = set(screen.clients()) - known
        visible = screen.text(reference.own, "_NET_WM_VISIBLE_NAME")
        if came:
            return [f"{title_of(screen, w)!r} ({screen.window(w).get_wm_class()})" for w in came]
        if visible not in (None, "Tavelline"):
            return [f"the title {visible!r}"]
        refused = zenity_refusals(wm_log)
        return refused and [f"nothing: zenity, which it starts to ask, refused: {refused[0]!r}"]

    said = client.wait_for(f"{wm}'s word that the hung window is not responding",
                           says_not_responding)
    after = time.monotonic() - clicked
    came = set(screen.clients()) - known
    if came:
        dialog = screen.window(next(iter(came)))
        x, y, width, height, _ = screen.frame(dialog)
        write_png(os.path.join(out_dir, f"desktop_{wm}-not-responding.png"),
                  screen.settled((x, y, width, height)))
    print(f"a window that does not answer, {after:.1f} s after its close box, is said not "
          f"responding by {', '.join(said)}")
    with open(figures, "a", encoding="utf-8") as out:
        out.write(f"a hung window's close box to {wm}'s not responding: {after:.1f} s\n")
    reference.destroy()


if __name__ == "__main__":
    client.run(main)
