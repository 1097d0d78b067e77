# The end-to-end driver's view of the real Linux program: starts it, finds its window through
# the accessibility bus (AT-SPI), gives it real input with xdotool, reads and answers its message
# boxes and folder chooser as a user sees them, and reads files on disk. Every wait has a
# deadline; a broken expectation raises Failure and the scenario ends there.
# Runs with Debian's /usr/bin/python3 (python3-pyatspi) inside scripts/linux-session.
import os
import subprocess
import sys
import time

import pyatspi

# Dialogs take well under a second here; this is ample on a shared two-core machine.
STEP_TIMEOUT = 15.0
POLL = 0.05


class Failure(Exception):
    pass


def log(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def shown(text):
    """Line feeds and carriage returns as \\n and \\r, so a box's text stays on one log line."""
    return text.replace("\r", "\\r").replace("\n", "\\n")


def fail(what):
    raise Failure(what)


def expect_equal(actual, expected, what):
    if actual != expected:
        if isinstance(actual, str) and isinstance(expected, str):
            fail('%s: "%s", expected "%s"' % (what, shown(actual), shown(expected)))
        fail("%s: %r, expected %r" % (what, actual, expected))


def wait_for(probe, what, timeout=STEP_TIMEOUT):
    """Polls probe() until it gives something true and returns that; fails after the timeout.
    `what` may be a function, to describe the state at the time of failure."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Failure:  # the program ended, say: no use waiting on
            raise
        except Exception:  # an object that vanished between two calls of the bus
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out (%g s) waiting for %s" % (timeout, what() if callable(what) else what))
        time.sleep(POLL)


def run(*args, timeout=10.0):
    """A helper program (xdotool, xprop, xwininfo, import); its output, or Failure."""
    try:
        done = subprocess.run(args, capture_output=True, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        fail("%s did not answer within %g s" % (args[0], timeout))
    if done.returncode != 0:
        fail("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                     done.stderr.decode(errors="replace").strip()))
    return done.stdout.decode(errors="replace")


# --- Accessible objects --------------------------------------------------------------------------


def role(acc):
    return acc.getRoleName()


def states(acc):
    return set(acc.getState().getStates())


def showing(acc):
    try:
        return pyatspi.STATE_SHOWING in states(acc) and pyatspi.STATE_DEFUNCT not in states(acc)
    except Exception:
        return False


def children(acc):
    return [child for child in acc if child is not None]


def descendants(acc, only_showing=True):
    """Every descendant, depth first; hidden branches are left out unless asked for."""
    for child in children(acc):
        if only_showing and not showing(child):
            continue
        yield child
        yield from descendants(child, only_showing)


def extents(acc):
    """(x, y, width, height) in screen pixels."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def settled_text(acc):
    """The object's text once it has stayed the same for a moment (0.3 s)."""
    last, since = None, time.monotonic()
    deadline = since + STEP_TIMEOUT
    while time.monotonic() < deadline:
        now = text_of(acc)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 0.3:
            return now
        time.sleep(POLL)
    fail('the text "%s" does not settle' % last)


def selection(acc):
    """The first selected stretch of the object's text as (start, end), or None."""
    text = acc.queryText()
    if text.getNSelections() < 1:
        return None
    start, end = text.getSelection(0)
    return (start, end)


def object_path(acc):
    """The bus path of an accessible object: a widget made anew gets a new one."""
    return acc.path


def stable_extents(acc, what):
    """Waits until the object has a place on the screen that stays the same for a moment: a
    dialog that the window manager is still placing must not be clicked into."""
    last = [None]

    def probe():
        now = extents(acc)
        if now[2] <= 1 or now[3] <= 1 or now[0] < -10000:
            last[0] = None
            return None
        settled = now == last[0]
        last[0] = now
        return now if settled else None

    return wait_for(probe, "a settled place of " + what)


def client_position(acc, area):
    """The object's place and size relative to the client area (x, y, width, height)."""
    x, y, width, height = extents(acc)
    return (x - area[0], y - area[1], width, height)


def click(acc, what):
    """A real click (xdotool) in the middle of the object."""
    x, y, width, height = stable_extents(acc, what)
    target = (x + width // 2, y + height // 2)
    # With --sync xdotool waits for the pointer to move, which never happens when it is there
    # already (a second click on the same button).
    here = run("xdotool", "getmouselocation", "--shell")
    sync = ["--sync"] if "X=%d\nY=%d\n" % target not in here else []
    run("xdotool", "mousemove", *sync, str(target[0]), str(target[1]), "click", "1")


def key(*keys):
    run("xdotool", "key", "--clearmodifiers", *keys)


def type_text(text):
    run("xdotool", "type", "--clearmodifiers", "--delay", "20", text, timeout=30.0)


# --- Boxes and the folder chooser ----------------------------------------------------------------


class Box:
    """One message box of the program, as the user sees it: title, text and buttons."""

    def __init__(self, program, acc):
        self.program = program
        self.acc = acc
        self.title = acc.name
        parts = descendants(acc)
        self.labels = [text_of(a) for a in parts if role(a) == "label" and text_of(a)]
        self.text = "\n".join(self.labels)
        self.buttons = [a for a in descendants(acc) if role(a) == "push button"]
        self.button_names = [b.name for b in self.buttons]
        self.icons = [a for a in descendants(acc) if role(a) in ("icon", "image")]

    def describe(self):
        return '"%s": "%s" [%s]' % (self.title, shown(self.text), " ".join(self.button_names))

    def expect(self, title, text, buttons):
        expect_equal(self.title, title, "box title")
        expect_equal(self.text, text, 'text of the box "%s"' % title)
        expect_equal(self.button_names, buttons, 'buttons of the box "%s"' % title)
        if self.icons:
            fail('the box "%s" shows an icon' % title)
        if role(self.acc) not in ("alert", "dialog"):
            fail('the box "%s" is a %s, not a dialog' % (title, role(self.acc)))

    def press(self, answer):
        """Clicks the button named answer and waits until the box is gone."""
        matches = [b for b in self.buttons if b.name == answer]
        if not matches:
            fail('the box "%s" has no button "%s" (%s)' % (self.title, answer,
                                                           self.button_names))
        log("box %s -> %s" % (self.describe(), answer))
        click(matches[0], 'the button "%s"' % answer)
        self.program.wait_until_gone(self.acc, 'the box "%s"' % self.title)


class FolderChooser:
    """The folder chooser while the program shows it."""

    def __init__(self, program, acc):
        self.program = program
        self.acc = acc
        self.prompt = acc.name

    def folder_name(self):
        """The folder the chooser shows: the pressed button of its path bar."""
        for acc in descendants(self.acc):
            if role(acc) == "toggle button" and pyatspi.STATE_CHECKED in states(acc):
                return acc.name
        return ""

    def _button(self, name):
        for acc in descendants(self.acc):
            if role(acc) == "push button" and acc.name == name:
                return acc
        fail('the folder chooser has no button "%s"' % name)

    def cancel(self):
        log('folder chooser "%s" -> Cancel' % self.prompt)
        click(self._button("Cancel"), "Cancel of the folder chooser")
        self.program.wait_until_gone(self.acc, "the folder chooser")

    def choose(self, path):
        """Types the folder's path into the location entry (Ctrl+L) and confirms it with Enter.
        Typed without a trailing "/": with one the chooser would open the folder and answer its
        first subfolder. The entry may complete the name inline with a selected "/" a moment
        after the last key; Delete takes that off (a BackSpace would have it completed again,
        Delete does not)."""
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(self.acc), "the folder chooser to be active")
        stable_extents(self.acc, "the folder chooser")
        key("ctrl+l")
        entry = wait_for(lambda: self._location_entry(), "the location entry of the folder chooser")
        for _ in range(5):
            key("ctrl+a")
            type_text(path)
            typed = settled_text(entry)
            for _ in range(4):
                if typed != path + "/":
                    break
                if selection(entry) == (len(path), len(path) + 1):
                    key("Delete")
                else:
                    # Completed while the last keys were on their way (the selection then holds
                    # a typed character too), or the "/" is no longer selected: take the "/" off
                    # by hand; the entry may complete it once more, selected this time.
                    key("End", "BackSpace")
                typed = settled_text(entry)
            if typed == path:
                break
            # xdotool types a character that the keyboard map lacks by mapping it to a spare
            # key for a moment; GTK can read that key before it has seen the new map and drop
            # the character (seen on the first non-ASCII key of a session). Typed again.
            log('the location entry holds "%s" (selected: %s) after typing "%s"; typing it again' %
                (typed, selection(entry), path))
        else:
            fail('the location entry does not take the path "%s"' % path)
        log('folder chooser "%s" -> %s' % (self.prompt, path))
        key("Return")
        self.program.wait_until_gone(self.acc, "the folder chooser")

    def _location_entry(self):
        for acc in descendants(self.acc):
            if role(acc) == "text" and pyatspi.STATE_EDITABLE in states(acc) and \
                    pyatspi.STATE_FOCUSED in states(acc):
                return acc
        return None


# --- The program ---------------------------------------------------------------------------------


class Program:
    """The real program, started in its working folder; its main window found on the bus."""

    def __init__(self, exe, work, shots):
        self.work = work
        self.shots = shots
        self.errors = os.path.join(os.path.dirname(work.rstrip("/")),
                                   os.path.basename(work.rstrip("/")) + ".stderr")
        self.error_file = open(self.errors, "wb")
        self.process = subprocess.Popen([exe], cwd=work, stdin=subprocess.DEVNULL,
                                        stderr=self.error_file)
        try:
            self.app = wait_for(self._find_app, "the program on the accessibility bus")
            self.frame = wait_for(self._main_frame, 'the window "Orvanta"')
            # The window manager has the window once it is active; then it stays where it is.
            wait_for(lambda: pyatspi.STATE_ACTIVE in states(self.frame),
                     "the main window to be active")
            stable_extents(self.frame, "the main window")
            self.window_id = wait_for(self._window_id, "the main window's X window")
        except BaseException:
            self.finish(True)
            raise

    def _find_app(self):
        self.check_alive("its start")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _main_frame(self):
        self.check_alive("its window")
        for acc in children(self.app):
            if role(acc) == "frame" and showing(acc):
                return acc
        return None

    def _window_id(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                              str(self.process.pid), "--name", "^Orvanta$"],
                             capture_output=True, text=True, timeout=10).stdout.split()
        return out[0] if out else None

    def check_alive(self, waiting_for):
        code = self.process.poll()
        if code is not None:
            fail("the program ended (exit code %d) while waiting for %s" % (code, waiting_for))

    def __enter__(self):
        return self

    def __exit__(self, failed, *_):
        self.finish(failed is not None)
        return False

    def finish(self, failed):
        """Stops the program if a failed scenario left it running, by its pid, and shows what
        it wrote on stderr. A warning of GTK or GLib there (text that is not UTF-8 handed to
        a widget, a wrong call) fails the scenario: the user would have seen a cut or empty
        text."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        self.error_file.close()
        with open(self.errors, "rb") as stream:
            errors = stream.read().decode(errors="replace")
        if errors.strip():
            log("the program's stderr:\n" + errors.rstrip())
        warnings = [line for line in errors.splitlines()
                    if "-WARNING **" in line or "-CRITICAL **" in line]
        if warnings and not failed:
            fail("the program warned on stderr: " + warnings[0])

    # The window and its controls.

    def panel(self):
        """The client area below the menu bar: the parent of the buttons."""
        for acc in descendants(self.frame):
            if role(acc) == "push button" and acc.name == "Go !":
                return acc.parent
        fail('no button "Go !" in the main window')

    def menu_bar(self):
        for acc in descendants(self.frame):
            if role(acc) == "menu bar":
                return acc
        fail("no menu bar in the main window")

    def button(self, name):
        for acc in descendants(self.frame):
            if role(acc) == "push button" and acc.name == name:
                return acc
        fail('no button "%s" in the main window' % name)

    def hidden_list(self):
        """Control 7: the one control of the client area that is no button, label or field."""
        others = [acc for acc in children(self.panel())
                  if role(acc) not in ("push button", "label", "text")]
        if len(others) != 1:
            fail("expected one hidden list in the client area, found %s" %
                 [(role(acc), acc.name) for acc in others])
        return others[0]

    def menu_dump(self):
        """The menu bar as text: each menu's title, then its items indented."""
        lines = []
        for menu in children(self.menu_bar()):
            lines.append(menu.name)
            lines.extend("  " + item.name for item in children(menu))
        return "".join(line + "\n" for line in lines)

    def window_title(self):
        return run("xdotool", "getwindowname", self.window_id).rstrip("\n")

    def screen_size(self):
        width, height = run("xdotool", "getdisplaygeometry").split()
        return int(width), int(height)

    def resizable(self):
        """Whether the window manager lets the user drag the window to another size: the
        client's size hints then leave a range instead of one size."""
        out = run("xprop", "-id", self.window_id, "WM_NORMAL_HINTS")
        sizes = {}
        for line in out.splitlines():
            line = line.strip()
            for name in ("program specified minimum size", "program specified maximum size"):
                if line.startswith(name + ":"):
                    sizes[name] = line.split(":", 1)[1].strip()
        minimum = sizes.get("program specified minimum size")
        return minimum is None or minimum != sizes.get("program specified maximum size")

    def fields(self):
        """The two path fields, top one first (5, then 6)."""
        found = [acc for acc in descendants(self.panel()) if role(acc) == "text"]
        return sorted(found, key=lambda acc: extents(acc)[1])

    def field_text(self, number):
        fields = self.fields()
        if len(fields) != 2:
            fail("%d path fields in the main window, expected 2" % len(fields))
        return text_of(fields[number - 5])

    def focused(self):
        """The name (or role) of the object in the main window that has the keyboard focus."""
        for acc in descendants(self.frame, only_showing=False):
            if pyatspi.STATE_FOCUSED in states(acc):
                return acc
        return None

    def click_button(self, name):
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(self.frame), "the main window to be active")
        log('click "%s"' % name)
        click(self.button(name), 'the button "%s"' % name)

    def choose_menu(self, menu, item):
        """Opens the menu with a click on its title and clicks the item, as a user does."""
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(self.frame), "the main window to be active")
        log("menu %s > %s" % (menu, item))
        titles = [acc for acc in children(self.menu_bar()) if acc.name == menu]
        if not titles:
            fail('no menu "%s"' % menu)
        click(titles[0], 'the menu "%s"' % menu)
        entry = wait_for(lambda: next((acc for acc in children(titles[0])
                                       if acc.name == item and showing(acc)), None),
                         'the item "%s" of the open menu "%s"' % (item, menu))
        click(entry, 'the menu item "%s"' % item)

    def press_key(self, name):
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(self.frame), "the main window to be active")
        log("key %s" % name)
        key(name)

    def press_close_box(self):
        """Clicks the close button of the window manager's title bar: openbox's default layout
        ends the title bar with it, a square as high as the bar, one padding from the edge."""
        frame_x, frame_y, frame_width, _ = stable_extents(self.frame, "the main window")
        left, right, top, _ = self.frame_extents()
        x = frame_x + frame_width - right - top // 2 - 1
        y = frame_y + top // 2
        log("close box at %d,%d" % (x, y))
        run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def frame_extents(self):
        """The window manager's frame around the client window: left, right, top, bottom."""
        out = run("xprop", "-id", self.window_id, "_NET_FRAME_EXTENTS")
        if "=" not in out:
            fail("the window manager gave the main window no frame extents: " + out.strip())
        return tuple(int(part) for part in out.split("=")[1].split(","))

    def client_geometry(self):
        """The client window (inside the frame): x, y, width, height on the screen."""
        out = run("xwininfo", "-id", self.window_id)
        values = {}
        for line in out.splitlines():
            if ":" in line:
                name, _, value = line.strip().partition(":")
                values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    # Dialogs.

    def dialogs(self):
        return [acc for acc in children(self.app) if acc != self.frame and showing(acc)]

    def next_dialog(self):
        """The next box or folder chooser: a window of the program other than the main one,
        active (the window manager gave it the focus) and settled in its place."""
        def probe():
            self.check_alive("a box")
            for acc in self.dialogs():
                if pyatspi.STATE_ACTIVE in states(acc):
                    return acc
            return None

        acc = wait_for(probe, "a box or the folder chooser")
        stable_extents(acc, 'the window "%s"' % acc.name)
        if role(acc) == "file chooser":
            return FolderChooser(self, acc)
        return Box(self, acc)

    def next_box(self):
        dialog = self.next_dialog()
        if isinstance(dialog, FolderChooser):
            fail('the folder chooser "%s" came where a box was expected' % dialog.prompt)
        return dialog

    def expect_box(self, title, text, buttons):
        box = self.next_box()
        box.expect(title, text, buttons)
        return box

    def expect_folder_chooser(self):
        dialog = self.next_dialog()
        if not isinstance(dialog, FolderChooser):
            fail("a box came where the folder chooser was expected: " + dialog.describe())
        return dialog

    def expect_nothing_more_shown(self):
        """Help > About as a marker: events are handled in order, so the About box coming next
        proves that the command before it showed nothing more."""
        self.choose_menu("Help", "About")
        self.expect_box("About...", "Brannoc", ["OK"]).press("OK")

    def wait_until_gone(self, acc, what):
        wait_for(lambda: not showing(acc) or acc not in children(self.app), what + " to close")

    def expect_exit(self, code):
        try:
            actual = self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end within %g s" % STEP_TIMEOUT)
        expect_equal(actual, code, "exit code")
        log("the program ended with exit code %d" % actual)

    def ping(self, timeout):
        """Whether the program answers the window manager's _NET_WM_PING within `timeout`
        seconds: sent to the window as a window manager sends it, the answer comes back to the
        root window (EWMH). GNOME offers to force-quit a program that leaves it unanswered."""
        from Xlib import X, display, protocol
        if getattr(self, "_x", None) is None:
            self._x = display.Display()
            self._x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
            self._pings = 0
        connection = self._x
        protocols = connection.intern_atom("WM_PROTOCOLS")
        ping = connection.intern_atom("_NET_WM_PING")
        window = connection.create_resource_object("window", int(self.window_id))
        self._pings += 1
        stamp = self._pings
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols,
            data=(32, [ping, stamp, int(self.window_id), 0, 0])), event_mask=0)
        connection.flush()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while connection.pending_events():
                event = connection.next_event()
                if (event.type == X.ClientMessage and event.client_type == protocols
                        and event.data[1][0] == ping and event.data[1][1] == stamp):
                    return True
            time.sleep(0.01)
        return False

    def screenshot(self, name):
        """A picture of the whole screen; best effort, never fails a scenario."""
        if not self.shots:
            return
        path = os.path.join(self.shots, name + ".png")
        done = subprocess.run(["import", "-window", "root", path], capture_output=True,
                              timeout=30, check=False)
        if done.returncode == 0:
            log("screenshot " + path)
        else:
            log("screenshot %s failed: %s" % (name, done.stderr.decode(errors="replace").strip()))


# --- Files on disk -------------------------------------------------------------------------------


def read_bytes(path):
    try:
        with open(path, "rb") as stream:
            return stream.read()
    except FileNotFoundError:
        return None
    except IsADirectoryError:
        return None


def write_bytes(path, data):
    with open(path, "wb") as stream:
        stream.write(data)
