#!/usr/bin/python3
# Probes of the input a user gives the Linux program while a long "Go !" runs (real keys and
# clicks with xdotool), each printing what came of it and ending in FAULT or OK; the exit
# status is 1 when any probe found a FAULT or broke off. Run by
# scripts/probe-held-input in a private session, with files/ on a slow drive.
# Usage: held_input_probes.py PROGRAM PROBE...   (in the working folder, images/ filled)
import os
import shutil
import signal
import subprocess
import sys
import time

import pyatspi
import driver
from driver import (Failure, Program, descendants, fail, role, run, showing, states,
                    wait_for, write_bytes)

faults = []


def log(line):
    """driver.log, noting each verdict of FAULT for the exit status."""
    if line.startswith("FAULT"):
        faults.append(line)
    driver.log(line)

USERS = b"the user's own picture, not to be overwritten unasked\n"


class Probe:
    def __init__(self, exe, work):
        self.exe = exe
        self.work = work
        self.images = work + "images/"
        self.img = work + "files/img/"
        # The order in which the program meets them: readdir's, as os.listdir gives it.
        self.names = os.listdir(self.images)

    def fresh_drive(self, existing=None):
        shutil.rmtree(self.img, ignore_errors=True)
        for name in os.listdir(self.work + "files"):
            os.remove(self.work + "files/" + name)
        if existing is not None:
            os.mkdir(self.img)
            write_bytes(self.img + existing, USERS)

    def copied(self):
        try:
            return len(os.listdir(self.img))
        except FileNotFoundError:
            return 0

    def wait_copying(self, app, above=0):
        wait_for(lambda: self.copied() > above, "the first copies")
        wait_for(lambda: pyatspi.STATE_BUSY in states(app.frame), "the window to report busy")
        log("copying: %d of %d pictures" % (self.copied(), len(self.names)))

    def wait_command_over(self, app, timeout=120):
        wait_for(lambda: pyatspi.STATE_BUSY not in states(app.frame) and
                 os.path.exists(self.work + "files/test2.txt"), "the copy to end", timeout)

    def boxes_within(self, app, seconds, most=6):
        """Every dialog that shows up within `seconds` of the last (at most `most`), by title
        and text; each answered by its first button (OK, or Yes) except an overwrite question,
        answered No."""
        seen = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and len(seen) < most:
            for acc in app.dialogs():
                if pyatspi.STATE_ACTIVE not in states(acc):
                    continue
                try:
                    box = app.next_dialog()
                except Failure:
                    continue
                if hasattr(box, "press"):
                    seen.append("%s" % box.describe())
                    box.press("No" if "No" in box.button_names else box.button_names[0])
                else:
                    seen.append("folder chooser")
                    box.cancel()
                deadline = time.monotonic() + seconds
                break
            time.sleep(0.05)
        return seen


def describe_dialogs(app):
    """The boxes shown now, by title and the text of their labels."""
    found = []
    try:
        for acc in app.dialogs():
            labels = [a.name or "" for a in descendants(acc) if role(a) == "label"]
            found.append("%s: %s" % (acc.name, " / ".join(l for l in labels if l)))
    except Exception:  # a box that went between two calls of the bus
        return "(changing)"
    return "; ".join(found) or "(none)"


def focused_name(app):
    acc = app.focused()
    return acc.name if acc is not None else None


def tab_space(p):
    """1. Tab then Space during the copy, the focus on "Go !"."""
    p.fresh_drive()
    with Program(p.exe, p.work, "") as app:
        app.click_button("Go !")
        p.wait_copying(app)
        log("focus during the copy: %s" % focused_name(app))
        run("xdotool", "key", "Tab")
        time.sleep(0.2)
        run("xdotool", "key", "space")
        log("typed Tab, space with %d pictures copied" % p.copied())
        p.wait_command_over(app)
        seen = p.boxes_within(app, 3)
        log("afterwards: %s; focus %s" % (seen, focused_name(app)))
        good = seen[:1] == ["folder chooser"]
        log(("OK" if good else "FAULT") + ": Space pressed %s" %
            ("\"Images folder\"" if good else "something else"))


def enter_held(p):
    """2. Return held down from before the overwrite question until a second after it."""
    last = p.names[-1]
    p.fresh_drive(existing=last)
    with Program(p.exe, p.work, "") as app:
        app.click_button("Go !")
        app.expect_box("Information", "Directory already exists !", ["OK"]).press("OK")
        p.wait_copying(app, above=1)
        log("focus during the copy: %s" % focused_name(app))
        run("xdotool", "keydown", "Return")
        log("Return down with %d pictures copied" % p.copied())
        try:
            question = wait_for(lambda: next((d for d in app.dialogs()), None),
                                "the overwrite question", 120)
            question_text = describe_dialogs(app)
            log("question up: %s" % question_text)
            # What the user sees while the key stays down: each change of the boxes shown.
            shown_now, timeline = question_text, []
            until = time.monotonic() + 1.0
            while time.monotonic() < until:
                now = describe_dialogs(app)
                if now != shown_now:
                    timeline.append(now)
                    shown_now = now
                time.sleep(0.01)
            log("while Return stayed down the boxes went: %s" % (timeline or "unchanged"))
            still = showing(question) and question in app.dialogs()
        finally:
            run("xdotool", "keyup", "Return")
        log("Return up; the question is %s" % ("still up" if still else "GONE (answered)"))
        seen = p.boxes_within(app, 4)
        data = open(p.img + last, "rb").read()
        kept = data == USERS
        log("afterwards: %s" % seen)
        log("%s: the user's %s was %s" % ("OK" if kept else "FAULT", last,
                                           "kept" if kept else "OVERWRITTEN"))
        log("%s: the question was %s by the repeats of a key pressed before it" %
            ("OK" if still else "FAULT", "not answered" if still else "answered"))


def question_about(app, name, timeout=30):
    """The "Overwrite ?" question about `name` once it is up; then a moment for the user to
    read it, as the box is painted by then."""
    def probe():
        for acc in app.dialogs():
            if pyatspi.STATE_ACTIVE in states(acc) and \
                    any(name in (a.name or "") for a in descendants(acc) if role(a) == "label"):
                return acc
        return None
    question = wait_for(probe, "the question about %s" % name, timeout)
    time.sleep(0.5)
    return question


def hold_return(seconds):
    """Return held down with the X server's auto-repeat, as a user holds it."""
    run("xdotool", "keydown", "Return")
    try:
        time.sleep(seconds)
    finally:
        run("xdotool", "keyup", "Return")
    log("Return held %g s" % seconds)


def users_files(p, names):
    return [n for n in names if open(p.img + n, "rb").read() == USERS]


def enter_held_through(p, asked=5):
    """2b. Return pressed on the first of several "Overwrite ?" questions (a real Yes) and held
    1.5 s: its repeats answer none of the questions that follow."""
    names = p.names[:asked]
    p.fresh_drive(existing=names[0])
    for name in names[1:]:
        write_bytes(p.img + name, USERS)
    with Program(p.exe, p.work, "") as app:
        app.click_button("Go !")
        app.expect_box("Information", "Directory already exists !", ["OK"]).press("OK")
        question_about(app, names[0])
        hold_return(1.5)
        time.sleep(0.5)
        replaced = [n for n in names if n not in users_files(p, names)]
        up = describe_dialogs(app)
        log("replaced while Return was held: %s; up now: %s" % (replaced, up))
        seen = p.boxes_within(app, 4)
        log("afterwards: %s" % seen)
        replaced_at_end = [n for n in names if n not in users_files(p, names)]
        good = replaced == replaced_at_end == [names[0]] and names[1] in up
        log("%s: Return held on the first of %d questions replaced %s" %
            ("OK" if good else "FAULT", asked, replaced_at_end or "nothing"))


def enter_held_last(p, asked=3):
    """2c. Every picture's question answered No with the mouse, then Return held 1.5 s on the
    last question (test2.txt): no second "Go !" runs, no picture is replaced."""
    names = p.names[:asked]
    p.fresh_drive(existing=names[0])
    for name in names[1:]:
        write_bytes(p.img + name, USERS)
    test_file = p.work + "files/test2.txt"
    write_bytes(test_file, USERS)
    with Program(p.exe, p.work, "") as app:
        app.click_button("Go !")
        app.expect_box("Information", "Directory already exists !", ["OK"]).press("OK")
        for _ in names:
            box = app.next_box()
            if "test2.txt" in box.text or "Overwrite ?" not in box.text:
                fail("a picture's question expected, not %s" % box.describe())
            box.press("No")
        question_about(app, "test2.txt")
        hold_return(1.5)
        time.sleep(0.3)
        seen = p.boxes_within(app, 3)
        log("afterwards: %s" % seen)
        written = open(test_file, "rb").read() == b"test OK ! +++\r\n"
        replaced = [n for n in names if n not in users_files(p, names)]
        good = written and not seen and not replaced
        log("%s: Return held on the test2.txt question: test2.txt %s, then %s, pictures "
            "replaced: %s" % ("OK" if good else "FAULT", "written" if written else "NOT written",
                              seen or "nothing more", replaced or "none"))


def enter_on_go(p):
    """2d. Return held 1.5 s to press "Go !" (the focus on it): the repeats answer neither
    "Directory already exists !" nor the question after it."""
    first = p.names[0]
    p.fresh_drive(existing=first)
    with Program(p.exe, p.work, "") as app:
        # Tab until "Go !" has the focus, however many stops come before it.
        for _ in range(8):
            if focused_name(app) == "Go !":
                break
            run("xdotool", "key", "Tab")
            time.sleep(0.2)
        wait_for(lambda: focused_name(app) == "Go !", "the focus on \"Go !\"")
        hold_return(1.5)
        time.sleep(0.3)
        up = describe_dialogs(app)
        log("up after Return was released: %s" % up)
        seen = p.boxes_within(app, 4)
        log("afterwards: %s" % seen)
        waited = "Directory already exists" in up and \
            any("Directory already exists" in s for s in seen)
        kept = users_files(p, [first]) == [first]
        log("%s: \"Directory already exists !\" %s, the user's %s %s" %
            ("OK" if waited and kept else "FAULT",
             "waited for the user" if waited else "was ANSWERED by the repeats", first,
             "kept" if kept else "OVERWRITTEN"))


def keys_at_question(p, keys=("Return", "Return")):
    """3. Keys typed at once after a click on "Go !", before the user can have read its first
    box: the first picture already exists, so the program shows two boxes in a row."""
    first = p.names[0]
    p.fresh_drive(existing=first)
    with Program(p.exe, p.work, "") as app:
        x, y, w, h = app.button("Go !").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # One xdotool run: the keys follow the click by about 100 ms (the delay xdotool keeps
        # after a click), which is some 90 ms after the program painted the first box.
        run("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1",
            "key", "--delay", "0", *keys)
        log("clicked \"Go !\" and typed %s at once" % " ".join(keys))
        time.sleep(1.5)
        up = [d.name for d in app.dialogs()]
        log("boxes up 1.5 s later: %s" % up)
        seen = p.boxes_within(app, 3)
        log("then: %s" % seen)
        data = open(p.img + first, "rb").read()
        kept = data == USERS
        log("%s: the user's %s was %s" % ("OK" if kept else "FAULT", first,
                                           "kept" if kept else "OVERWRITTEN"))
        answered = not any("Directory already exists" in s for s in seen) and \
            "Information" not in up
        log("%s: \"Directory already exists !\" %s" % ("FAULT" if answered else "OK",
                                                        "answered by keys typed before it"
                                                        if answered else "waited for the user"))


def keys_before_question(p):
    """3b. A click on "Go !" and Return typed while the program could not yet read either (it
    is stopped for that moment, as a busy machine stops it): the X server gives the key to the
    main window, which has the focus, as no box exists yet; the command then asks at once whether test2.txt, which
    the user has, is to be overwritten (no pictures to copy before that)."""
    p.fresh_drive()
    test_file = p.work + "files/test2.txt"
    write_bytes(test_file, USERS)
    os.rename(p.images, p.work + "images.aside")
    os.mkdir(p.images)
    try:
        with Program(p.exe, p.work, "") as app:
            x, y, w, h = app.button("Go !").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            run("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2))
            os.kill(app.process.pid, signal.SIGSTOP)
            try:
                run("xdotool", "click", "1")
                run("xdotool", "key", "Return")
                focus = run("xdotool", "getwindowfocus", "getwindowname").strip()
                log("Return typed while the X focus was on \"%s\", no box shown yet" % focus)
                time.sleep(0.3)
            finally:
                os.kill(app.process.pid, signal.SIGCONT)
            time.sleep(1.5)
            up = describe_dialogs(app)
            log("boxes up 1.5 s later: %s" % up)
            seen = p.boxes_within(app, 3)
            log("then: %s" % seen)
            kept = open(test_file, "rb").read() == USERS
            log("%s: the user's test2.txt was %s" % ("OK" if kept else "FAULT",
                                                     "kept" if kept else "OVERWRITTEN"))
    finally:
        shutil.rmtree(p.images)
        os.rename(p.work + "images.aside", p.images)


def held_elsewhere(p, on="question"):
    """3c. Return held down in another program's window, then the focus back on the program with
    the key still down: on the "Overwrite test2.txt ?" question, or on the main window with the
    focus on "Go !". The repeats that now reach the program are of a press it never had: they
    answer no question and press no button."""
    p.fresh_drive()
    test_file = p.work + "files/test2.txt"
    write_bytes(test_file, USERS)
    os.rename(p.images, p.work + "images.aside")
    os.mkdir(p.images)
    other = None
    try:
        with Program(p.exe, p.work, "") as app:
            if on == "question":
                app.click_button("Go !")
                question_about(app, "test2.txt")
            else:
                for _ in range(10):
                    if focused_name(app) == "Go !":
                        break
                    run("xdotool", "key", "Tab")
                    time.sleep(0.2)
                wait_for(lambda: focused_name(app) == "Go !", "the focus on \"Go !\"")
            back = run("xdotool", "getwindowfocus").strip()
            other = subprocess.Popen(["xev", "-name", "another program"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            def other_window():
                try:
                    return run("xdotool", "search", "--name", "^another program$").split()[:1]
                except Failure:  # not mapped yet
                    return []
            elsewhere = wait_for(other_window, "the other program's window")[0]
            run("xdotool", "windowactivate", "--sync", elsewhere)
            run("xdotool", "keydown", "Return")
            try:
                time.sleep(1.0)
                run("xdotool", "windowactivate", "--sync", back)
                log("Return held in another window, then the focus back on the %s" % on)
                time.sleep(1.0)
            finally:
                run("xdotool", "keyup", "Return")
            time.sleep(0.3)
            up = describe_dialogs(app)
            log("up after Return was released: %s" % up)
            kept = open(test_file, "rb").read() == USERS
            waited = "test2.txt" in up if on == "question" else up == "(none)"
            log("%s: the user's test2.txt was %s, %s" % (
                "OK" if kept and waited else "FAULT",
                "kept" if kept else "OVERWRITTEN by the repeats of a key pressed elsewhere",
                ("the question waited" if waited else "the question was ANSWERED")
                if on == "question" else
                ("no \"Go !\"" if waited else "\"Go !\" RAN on the repeats")))
    finally:
        if other is not None:
            other.kill()
            other.wait()
        shutil.rmtree(p.images)
        os.rename(p.work + "images.aside", p.images)


def menu_keys(p, opener="alt+f"):
    """4. The File menu by keyboard during the copy: opener, Down, Return."""
    p.fresh_drive()
    with Program(p.exe, p.work, "") as app:
        # Once without a command, the focus on "Go !" as after the click below: what these keys
        # choose when nothing holds them.
        # Tab until "Go !" has the focus, however many stops come before it.
        for _ in range(8):
            if focused_name(app) == "Go !":
                break
            run("xdotool", "key", "Tab")
            time.sleep(0.2)
        wait_for(lambda: focused_name(app) == "Go !", "the focus on \"Go !\"")
        for k in (opener, "Down", "Return"):
            run("xdotool", "key", k)
            time.sleep(0.3)
        time.sleep(0.5)
        if pyatspi.STATE_BUSY in states(app.frame):
            p.wait_command_over(app)
        baseline = p.boxes_within(app, 2)
        if os.path.exists(p.work + "files/test2.txt"):
            baseline.append("a silent Go !")
        log("focus after the keys alone: %s" % focused_name(app))
        p.fresh_drive()
        log("%s, Down, Return with no command running: %s" % (opener, baseline))
        app.click_button("Go !")
        p.wait_copying(app)
        for k in (opener, "Down", "Return"):
            run("xdotool", "key", k)
            time.sleep(0.3)
        log("typed %s, Down, Return with %d pictures copied" % (opener, p.copied()))
        p.wait_command_over(app)
        seen = p.boxes_within(app, 3)
        log("afterwards: %s" % seen)
        # A "Go !" shows nothing the first time, "Directory already exists !" the second.
        def chosen(boxes):
            if "a silent Go !" in boxes or any("Directory already exists" in b for b in boxes):
                return "\"Go !\" again"
            return boxes[:1] or "nothing"

        during, alone = chosen(seen), chosen(baseline)
        log("%s: during the command the keys chose %s, alone %s" %
            ("OK" if during == alone else "FAULT", during, alone))
        if alone == "\"Go !\" again":
            log("NOTE: %s opens no menu even without a command: Return went to \"Go !\"" %
                opener)


def drag_off(p):
    """5. A press on "Go !" released over "Images folder" during the copy; then one click on
    "Save files folder"."""
    p.fresh_drive()
    with Program(p.exe, p.work, "") as app:
        app.click_button("Go !")
        p.wait_copying(app)

        def middle(name):
            x, y, w, h = app.button(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return str(x + w // 2), str(y + h // 2)

        go, other = middle("Go !"), middle("Images folder")
        run("xdotool", "mousemove", go[0], str(int(go[1]) + 1), "mousedown", "1")
        time.sleep(0.2)
        run("xdotool", "mousemove", *other)
        time.sleep(0.2)
        run("xdotool", "mouseup", "1")
        log("pressed on \"Go !\", released on \"Images folder\" with %d copied" % p.copied())
        p.wait_command_over(app)
        seen = p.boxes_within(app, 3)
        log("right after the command: %s" % seen)
        app.click_button("Save files folder")
        after = p.boxes_within(app, 4)
        log("one click on \"Save files folder\": %s" % after)
        good = not seen and after[:1] == ["folder chooser"]
        log("%s: drag off ran %s, the next click %s" % (
            "OK" if good else "FAULT", seen or "nothing",
            "worked" if after[:1] == ["folder chooser"] else "was LOST"))


PROBES = {"tab_space": tab_space, "enter_held": enter_held, "keys_at_question": keys_at_question,
          "enter_held_through": enter_held_through, "enter_held_last": enter_held_last,
          "enter_on_go": enter_on_go,
          "keys_at_question_n": lambda p: keys_at_question(p, ("n",)),
          "keys_before_question": keys_before_question,
          "held_elsewhere": held_elsewhere,
          "held_elsewhere_go": lambda p: held_elsewhere(p, "main window"), "menu_keys": menu_keys, "menu_f10": lambda p: menu_keys(p, "F10"),
          "drag_off": drag_off}


def main():
    exe = os.path.abspath(sys.argv[1])
    work = os.getcwd() + "/"
    probe = Probe(exe, work)
    status = 0
    for name in sys.argv[2:]:
        log("== probe %s" % name)
        try:
            PROBES[name](probe)
        except Failure as failure:
            log("probe %s broke off: %s" % (name, failure))
            status = 1
    return 1 if faults else status


if __name__ == "__main__":
    sys.exit(main())
