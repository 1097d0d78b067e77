#!/usr/bin/python3
# The end-to-end scenarios of the Linux program on Wayland, in a session with no X server
# (scripts/wayland-session): the program runs on GTK's Wayland backend. The program is reached
# through the accessibility bus (names, texts, sizes, actions; on Wayland its extents count from
# the window's corner, not the screen's) and through a proxy on its Wayland connection
# (wayland_proxy.py: its windows' geometry and buffers, the compositor's ping and close request).
# xdotool reaches nothing here; buttons are pressed by their accessible action, from a child
# process, since an action whose handler runs a modal dialog returns only when the dialog closes.
# Usage: wayland_scenarios.py SCENARIO PROGRAM [SCREENSHOT_FOLDER]   (in the working folder)
#        wayland_scenarios.py --press PID WINDOW ROLE NAME   (the child that presses a button)
import os
import signal
import subprocess
import sys
import time

import pyatspi
from driver import (STEP_TIMEOUT, Failure, children, descendants, expect_equal, extents, fail,
                    log, read_bytes, role, shown, showing, text_of, wait_for)
from wayland_proxy import WaylandProxy

PROMPT = " Choisissez un r\u00e9pertoire "
# The sample images of scripts/e2e-make-images.
SURVEY = "Number of files : 10\n4 PNG\n3 JPG"
COPIED = ["rouge.jpg", "\u00cele.PNG", "\u00e9t\u00e9 2023.jpeg", "\u0141\u00f3d\u017a.JPEG",
          "\u5199\u771f.png", "archive.tar.png"]
# The rest of a long copy onto the slow drive, after the probes made during it.
COPY_TIMEOUT = 120.0
TEST_LINE = b"test OK ! +++\r\n"
# The same rectangles as on X11, in the client area: role, name, place and size.
CONTROLS = [
    ("push button", "Go !", (10, 200, 100, 19)),
    ("push button", "Images folder", (10, 25, 100, 19)),
    ("push button", "Save files folder", (10, 70, 100, 19)),
    ("label", "Images folder :", (120, 7, 280, 19)),
    ("label", "Save files folder :", (120, 52, 280, 19)),
]
# A seatless headless compositor (weston's has no input devices) leaves GDK without a seat, a
# keyboard or a pointer: GTK then warns when it asks for the keymap's modifiers or the pointer's
# place. A desktop session always has a seat; these lines, and only these, are the test
# compositor's and not the program's.
SEATLESS = ("'GDK_IS_SEAT (seat)' failed", "'GDK_IS_DEVICE (device)' failed")


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_in(window, kind, name):
    for acc in descendants(window):
        if role(acc) == kind and acc.name == name:
            return acc
    return None


def press_from_child(pid, window, kind, name, on_cue=False):
    """The child's side: finds the button on the bus and runs its action, then ends. On a cue:
    says "ready" once the button is found and runs the action when a line comes on stdin."""
    app = wait_for(lambda: application(pid), "the program on the bus")
    # The newest window of that name: one closed a moment ago may still read as shown.
    target = wait_for(lambda: next((find_in(w, kind, name) for w in reversed(children(app))
                                    if w.name == window and showing(w)
                                    and find_in(w, kind, name) is not None), None),
                      '%s "%s" in the window "%s"' % (kind, name, window))
    action = target.queryAction()
    if on_cue:
        print("ready", flush=True)
        sys.stdin.readline()
    action.doAction(0)


class Program:
    """The real program on the proxy's socket, its main window found on the bus."""

    def __init__(self, exe, work, shots):
        self.work = work
        self.shots = shots
        self.pressers = []
        self.answered = []  # the dialogs answered, which may still read as shown for a moment
        self.proxy = WaylandProxy(os.environ["ORVANTA_WESTON_SOCKET"], "orvanta-wl-proxy")
        self.errors = work.rstrip("/") + ".stderr"
        self.error_file = open(self.errors, "wb")
        env = dict(os.environ, WAYLAND_DISPLAY=self.proxy.name)
        self.process = subprocess.Popen([exe], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        stderr=self.error_file)
        try:
            self.app = wait_for(lambda: self._alive() and application(self.process.pid),
                                "the program on the accessibility bus")
            self.frame = wait_for(self._main_frame, 'the window "Orvanta"')
            wait_for(lambda: self.proxy.main_window() and self.proxy.main_window()[2],
                     "the main window's first picture on the Wayland connection")
        except BaseException:
            self.finish(True)
            raise

    def _alive(self):
        code = self.process.poll()
        if code is not None:
            fail("the program ended (exit code %d)" % code)
        return True

    def _main_frame(self):
        self._alive()
        return next((acc for acc in children(self.app) if role(acc) == "frame" and
                     acc.name == "Orvanta" and showing(acc)), None)

    def __enter__(self):
        return self

    def __exit__(self, failed, *_):
        self.finish(failed is not None)
        return False

    def finish(self, failed):
        """Stops what a failed scenario left running, by pid, and fails on a warning of GTK or
        GLib on the program's stderr (but the seatless compositor's one)."""
        for presser in self.pressers:
            if presser.poll() is None:
                presser.kill()
            presser.wait()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        self.proxy.close()
        self.error_file.close()
        with open(self.errors, "rb") as stream:
            errors = stream.read().decode(errors="replace")
        warnings = [line for line in errors.splitlines()
                    if ("-WARNING **" in line or "-CRITICAL **" in line)
                    and not any(seatless in line for seatless in SEATLESS)]
        if warnings:
            log("the program's stderr:\n" + errors.rstrip())
        if warnings and not failed:
            fail("the program warned on stderr: " + warnings[0])

    # Input through the accessibility bus.

    def press(self, window, kind, name, opens_dialog=True):
        """Runs the action of the button `name` in `window` from a child process, which stays
        blocked while a dialog that the action opened is up. A press that opens none is waited
        for, so that what the scenario does next reaches the program after it."""
        log('press %s "%s" in "%s"' % (kind, name, window))
        presser = subprocess.Popen(
            [sys.executable, "-B", os.path.abspath(__file__), "--press", str(self.process.pid),
             window, kind, name])
        self.pressers.append(presser)
        if not opens_dialog:
            try:
                expect_equal(presser.wait(timeout=STEP_TIMEOUT), 0, 'the press of "%s"' % name)
            except subprocess.TimeoutExpired:
                fail('the press of "%s" did not return' % name)

    def press_on_cue(self, window, kind, name):
        """Finds the button `name` in `window` now, from a child process, and returns what
        presses it later (a press that opens no dialog), waiting until that press has run. While
        a command works the program serves the bus only between pieces of its work, so a button
        looked up then would take many of those turns; the action itself takes one."""
        presser = subprocess.Popen(
            [sys.executable, "-B", os.path.abspath(__file__), "--press-on-cue",
             str(self.process.pid), window, kind, name],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.pressers.append(presser)
        if presser.stdout.readline().strip() != "ready":
            fail('"%s" was not found to be pressed later' % name)

        def press():
            log('press %s "%s" in "%s"' % (kind, name, window))
            presser.stdin.write("go\n")
            presser.stdin.flush()
            try:
                expect_equal(presser.wait(timeout=STEP_TIMEOUT), 0, 'the press of "%s"' % name)
            except subprocess.TimeoutExpired:
                fail('the press of "%s" did not return' % name)
        return press

    # Reading.

    def panel(self):
        button = find_in(self.frame, "push button", "Go !")
        if button is None:
            fail('no button "Go !" in the main window')
        return button.parent

    def fields(self):
        found = [acc for acc in descendants(self.panel()) if role(acc) == "text"]
        return sorted(found, key=lambda acc: extents(acc)[1])

    def next_dialog(self, timeout=STEP_TIMEOUT):
        """The next box or chooser: a shown window of the program other than the main one,
        with its buttons in place."""
        def probe():
            self._alive()
            for acc in children(self.app):
                if acc != self.frame and acc not in self.answered and showing(acc) and any(
                        role(a) == "push button" for a in descendants(acc)):
                    return acc
            return None
        return wait_for(probe, "a box or the folder chooser", timeout)

    def expect_box(self, title, text, buttons, timeout=STEP_TIMEOUT):
        box = self.next_dialog(timeout)
        labels = [text_of(a) for a in descendants(box) if role(a) == "label" and text_of(a)]
        # On Wayland a dialog's title is a label of its header bar as well: the box's own text
        # is what remains.
        if labels and labels[0] == box.name:
            labels = labels[1:]
        names = [a.name for a in descendants(box) if role(a) == "push button"]
        expect_equal(box.name, title, "box title")
        expect_equal("\n".join(labels), text, 'text of the box "%s"' % title)
        expect_equal([n for n in names if n != "Close"], buttons, 'buttons of "%s"' % title)
        log('box "%s": "%s" %s' % (title, shown(text), buttons))
        return box

    def answer(self, box, button):
        name = box.name
        self.answered.append(box)
        self.press(name, "push button", button)

        # Gone only by what the bus says: a call that fails under load proves nothing (wait_for
        # then polls on), where showing() would take it for a hidden window.
        def gone():
            now = set(box.getState().getStates())
            return pyatspi.STATE_SHOWING not in now or pyatspi.STATE_DEFUNCT in now
        wait_for(gone, 'the window "%s" to close' % name)

    def expect_chooser(self):
        chooser = self.next_dialog()
        expect_equal(role(chooser), "file chooser", "the window that came")
        expect_equal(chooser.name, PROMPT, "prompt of the folder chooser")
        return chooser

    def chooser_folder(self, chooser):
        """The folder the chooser shows: the pressed button of its path bar."""
        def pressed():
            for acc in descendants(chooser):
                if role(acc) == "toggle button" and pyatspi.STATE_CHECKED in \
                        set(acc.getState().getStates()):
                    return acc.name
            return None
        return wait_for(pressed, "the chooser's path bar")

    def expect_nothing_more_shown(self):
        """A cancelled choice of the images folder as a marker: events are handled in order, so
        its boxes coming next prove that the command before showed nothing more. (Not Help >
        About as on X11: a menu item's accessible action on a menu that is not open makes GTK's
        accessibility code warn.)"""
        self.press("Orvanta", "push button", "Images folder")
        self.answer(self.expect_chooser(), "Cancel")
        self.answer(self.expect_box(" Information ", "Selection canceled !", ["OK"]), "OK")
        self.answer(self.expect_box(" Files number ", SURVEY, ["OK"]), "OK")

    def expect_exit(self, code):
        try:
            actual = self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end within %g s" % STEP_TIMEOUT)
        expect_equal(actual, code, "exit code")
        log("the program ended with exit code %d" % actual)

    def screenshot(self, name):
        """The whole output, in physical pixels, by weston's screenshooter; best effort."""
        if not self.shots:
            return
        before = set(os.listdir(self.shots))
        done = subprocess.run(["weston-screenshooter"], cwd=self.shots, capture_output=True,
                              timeout=30, check=False)
        made = [n for n in os.listdir(self.shots) if n not in before and n.endswith(".png")]
        if done.returncode == 0 and made:
            path = os.path.join(self.shots, name + ".png")
            os.replace(os.path.join(self.shots, made[0]), path)
            log("screenshot " + path)
        else:
            log("screenshot %s failed: %s" % (name, done.stderr.decode(errors="replace").strip()))


def output_scale():
    return int(os.environ.get("ORVANTA_WAYLAND_SCALE", "1"))


def start_up(exe, work, shots):
    """No X display at all; the window and its controls at the Part's sizes in logical pixels,
    drawn at the output's scale; the compositor's ping answered and its close request ending
    the program with 0."""
    if os.environ.get("DISPLAY"):
        fail("this session has an X display (%s): the test proves nothing" % os.environ["DISPLAY"])
    scale = output_scale()
    with Program(exe, work, shots) as app:
        expect_equal(app.frame.name, "Orvanta", "window title")
        # The client-side title bar: a header bar above the client area, whose Close button
        # sends the same request as the compositor's close.
        panel = app.panel()
        area = extents(panel)
        menu_bar = extents(find_in(app.frame, "menu bar", ""))
        if not 0 < menu_bar[3] <= 60:
            fail("menu bar of height %d" % menu_bar[3])
        expect_equal(area[2:], (500, 300 - menu_bar[3]), "client area below the menu bar")
        expect_equal(menu_bar[:3], (area[0], area[1] - menu_bar[3], 500), "menu bar above it")
        for kind, name, place in CONTROLS:
            control = find_in(panel, kind, name)
            if control is None:
                fail('no %s "%s" in the client area' % (kind, name))
            x, y, width, height = extents(control)
            expect_equal((x - area[0], y - area[1], width, height), place,
                         '%s "%s" place and size' % (kind, name))
        fields = app.fields()
        expect_equal([text_of(f) for f in fields], [work + "images/", work + "files/"],
                     "path fields")
        expect_equal([(extents(f)[0] - area[0], extents(f)[1] - area[1]) + extents(f)[2:]
                      for f in fields], [(120, 25, 350, 19), (120, 70, 350, 19)],
                     "path fields' places and sizes")

        # What the compositor is told and given: the window geometry (logical pixels, the
        # header bar above the 500 x 300 client window), and pictures drawn at the output's
        # scale, so that at 2 every logical pixel is two physical ones, not one stretched.
        geometry, buffer_scale, buffer = app.proxy.main_window()
        header = area[1] - menu_bar[3] - extents(app.frame)[1] - geometry[1]
        expect_equal(geometry[2:], (500, 300 + header), "window geometry (header bar + client)")
        if not 0 < header <= 80:
            fail("a header bar of height %d" % header)
        expect_equal(buffer_scale, scale, "buffer scale of the main window")
        if buffer[0] % scale or buffer[1] % scale or \
                buffer[0] < scale * (geometry[0] + geometry[2]) or \
                buffer[1] < scale * (geometry[1] + geometry[3]):
            fail("a picture of %d x %d at scale %d cannot hold the window's %s" %
                 (buffer[0], buffer[1], scale, geometry))
        log("window geometry %s (header bar %d), pictures %d x %d at scale %d: the client area "
            "is %d x %d physical pixels" % (geometry, header, buffer[0], buffer[1], buffer_scale,
                                           500 * scale, 300 * scale))
        app.screenshot("main-window-scale-%d" % scale)

        started = time.monotonic()
        if not app.proxy.ping(2.0):
            fail("the compositor's ping went unanswered for 2 s")
        log("ping answered in %.3f s" % (time.monotonic() - started))
        app.proxy.close_main_window()
        app.expect_exit(0)


def typical(exe, work, shots):
    """Cancel once, then choose the images folder and the save folder, and "Go !" copies."""
    images = work + "images/"
    save = work + "files/"
    with Program(exe, work, shots) as app:
        app.press("Orvanta", "push button", "Images folder")
        chooser = app.expect_chooser()
        app.answer(chooser, "Cancel")
        app.answer(app.expect_box(" Information ", "Selection canceled !", ["OK"]), "OK")
        app.answer(app.expect_box(" Files number ", SURVEY, ["OK"]), "OK")

        app.press("Orvanta", "push button", "Images folder")
        chooser = app.expect_chooser()
        expect_equal(app.chooser_folder(chooser), "images", "folder the chooser opens")
        # The whole chooser, its header bar counted, within the output (logical pixels).
        # weston's output size is in logical pixels (its mode is that times the scale).
        width, height = [int(n) for n in
                         os.environ.get("ORVANTA_WAYLAND_SIZE", "1920x1080").split("x")]
        geometry = wait_for(lambda: (lambda g: g if g and g[2] > 1 else None)(
            app.proxy.newest_window()), "the chooser's window geometry")
        if geometry[2] > width or geometry[3] > height:
            fail("the folder chooser (%d x %d with its header bar) is larger than the %d x %d "
                 "output" % (geometry[2], geometry[3], width, height))
        log("folder chooser %d x %d with its header bar on a %d x %d output" %
            (geometry[2], geometry[3], width, height))
        app.screenshot("folder-chooser")
        app.answer(chooser, "Select")
        survey = app.expect_box(" Files number ", SURVEY, ["OK"])
        app.screenshot("survey-box")
        app.answer(survey, "OK")
        app.expect_nothing_more_shown()
        expect_equal(text_of(app.fields()[0]), images, "images folder field")

        app.press("Orvanta", "push button", "Save files folder")
        chooser = app.expect_chooser()
        expect_equal(app.chooser_folder(chooser), "files", "folder the chooser opens")
        app.answer(chooser, "Select")
        app.expect_nothing_more_shown()  # no survey for the save folder
        expect_equal(text_of(app.fields()[1]), save, "save folder field")

        app.press("Orvanta", "push button", "Go !", opens_dialog=False)
        app.expect_nothing_more_shown()
        copied = sorted(os.listdir(save + "img"))
        expect_equal(copied, sorted(COPIED), "the pictures in img/")
        for name in COPIED:
            if read_bytes(save + "img/" + name) != read_bytes(images + name):
                fail("the copy of %s differs" % name)
        expect_equal(read_bytes(save + "test2.txt"), TEST_LINE, "test2.txt")
        log("Go !: img/ holds the six pictures byte for byte, test2.txt its line")
        # The compositor's close request (its close button, Alt+F4 of the desktop).
        app.proxy.close_main_window()
        app.expect_exit(0)


def alive(exe, work, shots):
    """A long "Go !" onto a slow drive: the compositor's pings are answered throughout, a press
    of "Go !" meanwhile runs a second "Go !" afterwards, and the compositor's close request made
    during that one ends the program once it is done."""
    images = work + "images/"
    img = work + "files/img/"
    names = sorted(os.listdir(images))

    def copied():
        try:
            return len([name for name in os.listdir(img) if name in names])
        except FileNotFoundError:
            return 0

    def probe(app, what):
        started = time.monotonic()
        if not app.proxy.ping(2.0):
            fail("the compositor's ping went unanswered for 2 s " + what)
        return time.monotonic() - started

    def staging():
        try:
            return any(name.startswith(".orvanta-") for name in os.listdir(img))
        except FileNotFoundError:
            return False

    def still_copying(what):
        # The pictures take their names batch by batch, once each batch is on the drive; the
        # copies' staging folder (this drive has no unnamed files) stays until the copy ends.
        done = copied()
        if done >= len(names) and not staging():
            fail("the copy was over before %s: too short to show anything" % what)
        log("%s with %d of %d pictures named" % (what, done, len(names)))

    def whole(what):
        for name in names:
            if read_bytes(img + name) != read_bytes(images + name):
                fail("%s: %s is not whole" % (what, name))

    with Program(exe, work, shots) as app:
        press_again = app.press_on_cue("Orvanta", "push button", "Go !")
        app.press("Orvanta", "push button", "Go !", opens_dialog=False)
        wait_for(lambda: staging() or copied() > 0, "the first copies")
        slowest = max(probe(app, "during the copy") for _ in range(3))
        press_again()
        slowest = max(slowest, probe(app, "during the copy"))
        still_copying("the press and the pings")
        # After the check: the compositor's screenshot takes its time, which the copy may not.
        app.screenshot("copying")
        # After the rest of the copy, which takes its time on a shared machine.
        box = app.expect_box("Information", "Directory already exists !", ["OK"], COPY_TIMEOUT)
        whole("copy of the first Go !")
        log("first Go !: %d pictures, every ping answered (slowest %.3f s)" % (len(names),
                                                                           slowest))
        for name in names:
            os.remove(img + name)
        app.answer(box, "OK")

        wait_for(lambda: staging() or copied() > 0, "the second copies")
        app.proxy.close_main_window()
        slowest = probe(app, "after the close request")
        still_copying("the close request")
        app.answer(app.expect_box(" Information ", "File '%stest2.txt' already exists !\n"
                                  "Overwrite ?" % (work + "files/"), ["Yes", "No"], COPY_TIMEOUT),
                   "Yes")
        app.expect_exit(0)
        whole("copy of the second Go !")
        log("second Go !: every picture copied again, then the close request ended it")


SCENARIOS = {"startup": start_up, "typical": typical, "alive": alive}


def main():
    if len(sys.argv) == 6 and sys.argv[1] in ("--press", "--press-on-cue"):
        try:
            press_from_child(int(sys.argv[2]), *sys.argv[3:],
                             on_cue=sys.argv[1] == "--press-on-cue")
        except Failure as failure:
            log("FAILED to press: %s" % failure)
            return 1
        return 0
    if len(sys.argv) < 3 or sys.argv[1] not in SCENARIOS:
        sys.stderr.write("usage: wayland_scenarios.py SCENARIO PROGRAM [SCREENSHOT_FOLDER]\n"
                         "scenarios: %s\n" % " ".join(SCENARIOS))
        return 2
    name, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    shots = sys.argv[3] if len(sys.argv) > 3 else ""
    work = os.getcwd() + "/"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        SCENARIOS[name](exe, work, shots)
    except Failure as failure:
        log("FAILED %s on Wayland: %s" % (name, failure))
        return 1
    log("PASSED %s on Wayland at scale %d" % (name, output_scale()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
