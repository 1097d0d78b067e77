#!/usr/bin/python3
# The end-to-end scenarios of the Linux program: what a user does with orvanta and what must
# come of it, step by step; the same scenarios as the Windows program's (tests/e2e). Run by
# scripts/e2e-linux-run, which prepares the working folder (with the sample images of
# scripts/e2e-make-images) inside a private session (scripts/linux-session).
# Usage: scenarios.py SCENARIO PROGRAM [SCREENSHOT_FOLDER]   (in the program's working folder)
import filecmp
import os
import signal
import sys
import time

import pyatspi
from driver import (Failure, Program, children, client_position, descendants, expect_equal,
                    extents, fail, key, log, object_path, read_bytes, role, showing,
                    stable_extents, states, text_of, type_text, wait_for, write_bytes)

PROMPT = " Choisissez un r\u00e9pertoire "
CANCELED = (" Information ", "Selection canceled !", ["OK"])


def expect_main_window_at_start(app, work):
    """Title, place and size of the window, the eight controls with their texts, the path
    fields, the menus and the focus, as the user finds them right after start."""
    expect_equal(app.frame.name, "Orvanta", "window title (accessible name)")
    expect_equal(app.window_title(), "Orvanta", "window title (X property)")

    # Outer corner at ((screen - 500) / 2, (screen - 300) / 2); the client window is 500 x 300
    # and the menu bar then takes its height from the client area, as on Windows.
    screen_width, screen_height = app.screen_size()
    outer = stable_extents(app.frame, "the main window")
    expect_equal(outer[:2], ((screen_width - 500) // 2, (screen_height - 300) // 2),
                 "outer top-left corner of the window")
    client = app.client_geometry()
    expect_equal(client[2:], (500, 300), "client size before the menu bar")
    left, right, top, bottom = app.frame_extents()
    expect_equal(outer[2:], (500 + left + right, 300 + top + bottom),
                 "outer size (client plus the window manager's frame)")
    expect_equal(client[:2], (outer[0] + left, outer[1] + top), "client area inside the frame")
    menu_bar = extents(app.menu_bar())
    panel = app.panel()
    area = extents(panel)
    if not 0 < menu_bar[3] <= 60:
        fail("menu bar of height %d" % menu_bar[3])
    expect_equal(menu_bar[:2], client[:2], "menu bar at the top of the client window")
    expect_equal(area, (client[0], client[1] + menu_bar[3], 500, 300 - menu_bar[3]),
                 "client area below the menu bar (500 x 300 minus the menu bar)")
    if app.resizable():
        fail("the window can be resized by dragging its border")
    log("window at %d,%d, outer %d x %d, client 500 x %d below a menu bar of %d" %
        (outer[0], outer[1], outer[2], outer[3], area[3], menu_bar[3]))

    rows = [  # role, name, text, place and size in the client area
        ("push button", "Go !", None, (10, 200, 100, 19)),
        ("push button", "Images folder", None, (10, 25, 100, 19)),
        ("push button", "Save files folder", None, (10, 70, 100, 19)),
        ("label", "Images folder :", "Images folder :", (120, 7, 280, 19)),
        ("label", "Save files folder :", "Save files folder :", (120, 52, 280, 19)),
        ("text", "", work + "images/", (120, 25, 350, 19)),
        ("text", "", work + "files/", (120, 70, 350, 19)),
    ]
    controls = children(panel)
    if len(controls) != 8:
        fail("%d controls in the client area, expected 8: %s" %
             (len(controls), [(role(c), c.name) for c in controls]))
    for number, (kind, name, text, place) in enumerate(rows):
        what = "control %d" % number
        matches = [c for c in controls if role(c) == kind and
                   (c.name == name if kind != "text" else client_position(c, area)[:2] ==
                    place[:2])]
        if len(matches) != 1:
            fail("%s: %d %s named \"%s\" at %s" % (what, len(matches), kind, name, place[:2]))
        control = matches[0]
        expect_equal(client_position(control, area), place, what + " place and size")
        if text is not None:
            expect_equal(text_of(control), text, what + " text")
        if kind == "text":
            if pyatspi.STATE_EDITABLE in states(control):
                fail(what + ": the path field can be typed into")
            if pyatspi.STATE_FOCUSABLE not in states(control):
                fail(what + ": the path field cannot take the focus (to select and copy)")
    hidden_list = app.hidden_list()
    # GTK gives every widget at least 1 x 1 pixel; the program makes that pixel transparent.
    place = client_position(hidden_list, area)
    if place[:2] != (0, 0) or place[2] > 1 or place[3] > 1:
        fail("the hidden list is at %s, expected at 0,0 and no larger than 1 x 1" % (place,))
    # Nothing of it is offered to a screen reader: no table of one empty row where nothing is
    # drawn, and nothing that could take the focus.
    offered = children(hidden_list)
    have = states(hidden_list)
    if offered or have & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE, pyatspi.STATE_FOCUSABLE}:
        fail("the hidden list is offered to assistive technology: %s %s holding %s" %
             (role(hidden_list), sorted(state.value_nick for state in have),
              [role(acc) for acc in offered]))
    log("hidden list: %s at %s, not shown, holding nothing a screen reader reads" %
        (role(hidden_list), place))

    expect_equal(app.menu_dump(),
                 "File\n  New\n  Load\n  Quit\nHelp\n  Help\n  About\n", "menu bar")
    focus = app.focused()
    expect_equal(focus.name if focus else None, "Images folder", "control with the keyboard focus")
    log("start-up: title, place, size, eight controls, path fields, menus and focus as expected")


def related(acc, relation):
    """The objects `acc` points to by one kind of relation."""
    return [r.getTarget(i) for r in acc.getRelationSet() if r.getRelationType() == relation
            for i in range(r.getNTargets())]


def expect_controls_described(app, when):
    """What a screen reader reads of the controls: the buttons and labels named by their texts,
    each path field named by the label above it and tied to it both ways (labelled-by and
    label-for), reported read-only and not editable, still focusable; the hidden list as it
    was."""
    panel = app.panel()
    for name in ("Go !", "Images folder", "Save files folder"):
        app.button(name)
    labels = {acc.name: acc for acc in children(panel) if role(acc) == "label"}
    expect_equal(sorted(labels), ["Images folder :", "Save files folder :"], "labels " + when)
    for field, name in zip(app.fields(), ["Images folder :", "Save files folder :"]):
        what = "field \"%s\" %s" % (name, when)
        expect_equal(field.name, name, what + ": accessible name")
        expect_equal([acc.name for acc in related(field, pyatspi.RELATION_LABELLED_BY)], [name],
                     what + ": labelled by")
        expect_equal([object_path(acc) for acc in
                      related(labels[name], pyatspi.RELATION_LABEL_FOR)], [object_path(field)],
                     what + ": its label is the label for it")
        have = states(field)
        for state, wanted in ((pyatspi.STATE_READ_ONLY, True), (pyatspi.STATE_EDITABLE, False),
                              (pyatspi.STATE_FOCUSABLE, True)):
            if (state in have) != wanted:
                fail("%s: %s %s" % (what, "lacks" if wanted else "has", state.value_nick))
    hidden_list = app.hidden_list()
    if hidden_list.name or related(hidden_list, pyatspi.RELATION_LABELLED_BY):
        fail("the hidden list was given a name or a label %s" % when)
    log("controls named and related %s: fields \"Images folder :\" and "
        "\"Save files folder :\", read-only" % when)


def expect_busy(app, busy, when):
    """The main window's busy state as assistive technology reads it."""
    if (pyatspi.STATE_BUSY in states(app.frame)) != busy:
        fail("the main window is %s %s" % ("not busy" if busy else "still busy", when))


def cancel_images_choice(app, work, start):
    """start() runs "Images folder" (a click or a key); the chooser is cancelled, the survey of
    the unchanged folder follows, and the field is re-created with the same text."""
    before = object_path(app.fields()[0])
    start()
    chooser = app.expect_folder_chooser()
    expect_equal(chooser.prompt, PROMPT, "prompt of the folder chooser")
    chooser.cancel()
    app.expect_box(*CANCELED).press("OK")
    # The images folder named at start-up does not exist: the survey counts nothing.
    app.expect_box(" Files number ", "Number of files : 0\n0 PNG\n0 JPG", ["OK"]).press("OK")
    app.expect_nothing_more_shown()
    expect_equal(app.field_text(5), work + "images/", "images folder field")
    if object_path(app.fields()[0]) == before:
        fail("the images folder field was not re-created")


# The controls that take the focus, in creation order; the hidden list is none of them.
TAB_CYCLE = ["Images folder", "Save files folder", "field 5", "field 6", "Go !"]


def tab_order(app, presses):
    """The controls the focus visits, Tab after Tab, from the one that has it."""
    visited = []
    for _ in range(presses):
        app.press_key("Tab")
        previous = visited[-1] if visited else None
        focus = wait_for(lambda: (lambda f: f if f is not None and f != previous else None)(
            app.focused()), "the focus to move")
        visited.append(focus)
    names = []
    fields = [object_path(f) for f in app.fields()]
    hidden_list = object_path(app.hidden_list())
    for acc in visited:
        if role(acc) == "push button":
            names.append(acc.name)
        elif role(acc) == "text" and object_path(acc) in fields:
            names.append("field %d" % (5 + fields.index(object_path(acc))))
        elif hidden_list in (object_path(acc), object_path(acc.parent)):
            names.append("list")
        else:
            names.append("%s \"%s\"" % (role(acc), acc.name))
    return names


def expect_tab_cycle(app, when):
    """One round of Tab from the focused control goes through the controls in creation order
    and back to it, whatever was made again since."""
    focus = app.focused()
    start = focus.name if focus is not None else None
    if start not in TAB_CYCLE:
        fail("the focus is on %s %s" % (role(focus) if focus else "nothing", when))
    at = TAB_CYCLE.index(start)
    expected = TAB_CYCLE[at + 1:] + TAB_CYCLE[:at + 1]
    order = tab_order(app, len(TAB_CYCLE))
    log("Tab order %s: %s" % (when, " -> ".join(order)))
    expect_equal(order, expected, "Tab order from \"%s\" %s" % (start, when))


def start_up(exe, work, shots):
    with Program(exe, work, shots) as app:
        expect_main_window_at_start(app, work)
        expect_controls_described(app, "at start")
        expect_busy(app, False, "at start")
        app.screenshot("main-window-at-start")
        # Creation order: the buttons 1 and 2, the path fields, "Go !", and round to "Images
        # folder" again (checked before the fields are re-created); never the hidden list.
        order = tab_order(app, 5)
        log("Tab order: " + " -> ".join(order))
        expect_equal(order, ["Save files folder", "field 5", "field 6", "Go !", "Images folder"],
                     "Tab order from \"Images folder\"")
        # Space and Enter on the focused "Images folder" run its command.
        cancel_images_choice(app, work, lambda: app.press_key("space"))
        cancel_images_choice(app, work, lambda: app.press_key("Return"))
        app.choose_menu("File", "Quit")
        app.expect_exit(0)


def menus(exe, work, shots):
    with Program(exe, work, shots) as app:
        for menu, item, title, text in [("File", "New", "New...", "Project ?"),
                                        ("File", "Load", "Load...", "Project ?"),
                                        ("Help", "Help", "Help...", "... me !"),
                                        ("Help", "About", "About...", "Brannoc")]:
            app.choose_menu(menu, item)
            box = app.expect_box(title, text, ["OK"])
            if item == "About":
                app.screenshot("about-box")
                # While a box is up the main window's close box does nothing, as for the
                # disabled owner on Windows: the box stays, and after it the program runs on
                # (the About box that expect_nothing_more_shown opens proves it).
                app.press_close_box()
                if not showing(box.acc):
                    fail("the close box of the main window closed the About box")
            box.press("OK")
        app.expect_nothing_more_shown()
        app.choose_menu("File", "Quit")
        app.expect_exit(0)
    with Program(exe, work, shots) as app:
        app.press_close_box()
        app.expect_exit(0)
    with Program(exe, work, shots) as app:  # the window manager's Alt+F4
        app.press_key("alt+F4")
        app.expect_exit(0)


# The sample images folder of scripts/e2e-make-images, plus one JPEG whose name is not valid
# UTF-8 (the byte E9, Latin-1 for "e" with an acute accent), which scripts/e2e-linux-run adds.
IMAGES_FOLDER = "photos \u00e9t\u00e9"
BAD_NAME = os.fsdecode(b"caf\xe9.jpg")
IMAGES = ["rouge.jpg", "\u00cele.PNG", "\u00e9t\u00e9 2023.jpeg", "\u0141\u00f3d\u017a.JPEG",
          "\u5199\u771f.png", "archive.tar.png", BAD_NAME]
# Besides: vue.Jpg, anim.gif, notes.txt and the folder shots.png (with inside.jpg).
SURVEY = "Number of files : 11\n4 PNG\n4 JPG"


def displayed(name):
    """A name as the screen shows it: each byte that is not UTF-8 as U+FFFD."""
    return os.fsencode(name).decode("utf-8", errors="replace")


def question(name):
    return "File '%s' already exists !\nOverwrite ?" % displayed(name)


def go_again(app, test_file, replace, test_file_answer, screenshot):
    """One "Go !" after the first: the folder exists, then one question per image already in
    img/ (in the order the folder gives them), then the question about test2.txt."""
    app.click_button("Go !")
    app.expect_box("Information", "Directory already exists !", ["OK"]).press("OK")
    asked = set()
    while len(asked) < len(IMAGES):
        box = app.next_box()
        image = next((name for name in IMAGES if box.text == question(name)), None)
        if image is None or image in asked:
            fail("expected an overwrite question for one of the images not asked yet, got " +
                 box.describe())
        box.expect(" Information ", question(image), ["Yes", "No"])
        asked.add(image)
        if screenshot and len(asked) == 1:
            app.screenshot("overwrite-question")
        box.press("Yes" if image in replace else "No")
    app.expect_box(" Information ", question(test_file), ["Yes", "No"]).press(test_file_answer)
    if test_file_answer == "No":
        app.expect_box(" Information ", "Creating file cancelled !", ["OK"]).press("OK")
    app.expect_nothing_more_shown()


def contents(path):
    data = read_bytes(path)
    if data is None:
        fail("missing file " + displayed(path))
    return data


def expect_file(path, expected, what):
    actual = contents(path)
    if actual != expected:
        fail("%s (%s): %d bytes, expected %d%s" % (what, displayed(path), len(actual),
                                                 len(expected),
                                                 " (%r)" % actual if len(actual) < 40 else ""))


def typical(exe, work, shots):
    """Choose the images folder (once cancelled), the save folder, then "Go !" three times with
    different answers."""
    images = work + IMAGES_FOLDER + "/"
    save = work + "sortie/"
    img = save + "img/"
    test_file = save + "test2.txt"
    test_line = b"test OK ! +++\r\n"

    with Program(exe, work, shots) as app:
        # Read once before the fields are made again, as a screen reader reads them at once.
        expect_controls_described(app, "at start")
        cancel_images_choice(app, work, lambda: app.click_button("Images folder"))

        app.click_button("Images folder")
        chooser = app.expect_folder_chooser()
        expect_equal(chooser.prompt, PROMPT, "prompt of the folder chooser")
        chooser.choose(work + IMAGES_FOLDER)
        survey = app.expect_box(" Files number ", SURVEY, ["OK"])
        app.screenshot("survey-box")
        survey.press("OK")
        app.expect_nothing_more_shown()
        expect_equal(app.field_text(5), images, "images folder field")

        # The save folder: the chooser starts on the folder in the field ("files", made before).
        app.click_button("Save files folder")
        chooser = app.expect_folder_chooser()
        expect_equal(chooser.prompt, PROMPT, "prompt of the folder chooser")
        expect_equal(chooser.folder_name(), "files", "folder the chooser starts in")
        chooser.choose(work + "sortie")
        app.expect_nothing_more_shown()  # no survey for the save folder
        expect_equal(app.field_text(6), save, "save folder field")
        expect_equal(app.field_text(5), images, "images folder field")
        expect_controls_described(app, "after both folders were chosen")
        expect_tab_cycle(app, "after both folders were chosen")
        app.screenshot("main-window")

        # First "Go !": silent; img/ made, the seven images copied, test2.txt written.
        app.click_button("Go !")
        app.expect_nothing_more_shown()
        expect_busy(app, False, "after the first Go !")
        copied = sorted(os.listdir(img))
        if copied != sorted(IMAGES):
            fail("img/ should hold the seven images, holds %s" % [displayed(n) for n in copied])
        for name in IMAGES:
            expect_file(img + name, contents(images + name), "copy of " + displayed(name))
        expect_file(test_file, test_line, "test2.txt")
        log("first Go !: no box, img/ holds the seven images byte for byte, "
            "test2.txt holds its 15 bytes")

        # Second "Go !": marks in every copy and in test2.txt show what was replaced.
        for name in IMAGES:
            write_bytes(img + name, b"old " + os.fsencode(name))
        write_bytes(test_file, b"kept by No\r\n")
        replace = {IMAGES[0], IMAGES[2], IMAGES[4], BAD_NAME}
        go_again(app, test_file, replace, "No", True)
        for name in IMAGES:
            replaced = name in replace
            expect_file(img + name, contents(images + name) if replaced else
                        b"old " + os.fsencode(name),
                        "image replaced after Yes" if replaced else "image kept after No")
        expect_file(test_file, b"kept by No\r\n", "test2.txt kept after No")
        log("second Go !: Yes replaced, No kept, test2.txt untouched")

        # Third "Go !": No to every image, Yes to test2.txt.
        go_again(app, test_file, set(), "Yes", False)
        expect_file(test_file, test_line, "test2.txt rewritten after Yes")
        expect_file(img + IMAGES[1], b"old " + os.fsencode(IMAGES[1]), "image kept after No")
        if os.path.exists(img + "shots.png"):
            fail("the folder shots.png was copied")
        log("third Go !: test2.txt rewritten to its 15 bytes")

        app.choose_menu("File", "Quit")
        app.expect_exit(0)


def missing_folder(exe, work, shots):
    """A folder that does not exist, typed into the chooser's location entry and confirmed with
    Enter, is refused in the chooser itself, as the Windows browser returns only folders that
    exist: the chooser stays open with the text, and Cancel then gives the cancel message and
    leaves the field as it was."""
    missing = work + "nowhere"
    with Program(exe, work, shots) as app:
        app.click_button("Save files folder")
        chooser = app.expect_folder_chooser()
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(chooser.acc),
                 "the folder chooser to be active")
        key("ctrl+l")
        entry = wait_for(lambda: next((acc for acc in descendants(chooser.acc)
                                       if role(acc) == "text" and
                                       pyatspi.STATE_FOCUSED in states(acc)), None),
                         "the location entry of the folder chooser")
        key("ctrl+a")
        type_text(missing)
        wait_for(lambda: text_of(entry) == missing, 'the location entry to hold "%s"' % missing)
        log('folder chooser "%s" <- %s, Enter' % (chooser.prompt, missing))
        key("Return")
        time.sleep(2.0)
        if not showing(chooser.acc):
            fail("the chooser closed on a folder that does not exist")
        expect_equal(text_of(entry), missing, "the location entry after Enter")
        app.screenshot("missing-folder-refused")
        chooser.cancel()
        app.expect_box(*CANCELED).press("OK")
        app.expect_nothing_more_shown()
        expect_equal(app.field_text(6), work + "files/", "save folder field")
        if os.path.exists(missing):
            fail("the missing folder was made")
        app.choose_menu("File", "Quit")
        app.expect_exit(0)


def alive(exe, work, shots):
    """A long "Go !": thousands of pictures in images/ copied onto a slow exFAT drive, which
    scripts/e2e-linux-run mounts on files/. While the copy runs, the window manager's pings and
    the accessibility bus are answered; a click on "Go !" and the close box pressed meanwhile
    come after the copy, in that order, and every copy is whole."""
    images = work + "images/"
    img = work + "files/img/"
    test_file = work + "files/test2.txt"
    names = sorted(os.listdir(images))

    def copied():
        try:
            return len([name for name in os.listdir(img) if name in names])
        except FileNotFoundError:
            return 0

    def expect_whole_copies(what):
        for name in names:
            expect_file(img + name, contents(images + name), what)

    def probe(app, what):
        started = time.monotonic()
        if not app.ping(2.0):
            fail("the window manager's ping went unanswered for 2 s " + what)
        return time.monotonic() - started

    def still_copying(what):
        # The pictures take their names batch by batch, once each batch is on the drive: the
        # busy window, not the names, tells that the copy goes on.
        if pyatspi.STATE_BUSY not in states(app.frame):
            fail("the copy was over before %s: too short to show anything" % what)
        log("%s with %d of %d pictures named" % (what, copied(), len(names)))

    with Program(exe, work, shots) as app:
        app.click_button("Go !")
        wait_for(lambda: os.path.isdir(img), "the img folder")
        wait_for(lambda: pyatspi.STATE_BUSY in states(app.frame), "the window to report busy")
        slowest = probe(app, "during the copy")
        app.screenshot("copying")
        slowest = max(slowest, probe(app, "during the copy"))
        app.click_button("Go !")  # found and placed through the accessibility bus meanwhile
        slowest = max(slowest, probe(app, "during the copy"))
        still_copying("the click and the pings")

        # The click made during the copy: a second "Go !", once the first one has ended.
        box = app.expect_box("Information", "Directory already exists !", ["OK"])
        expect_busy(app, False, "while a box is up")
        expect_whole_copies("copy of the first Go !")
        expect_file(test_file, b"test OK ! +++\r\n", "test2.txt of the first Go !")
        log("first Go !: %d pictures copied, answering every ping (slowest %.2f s)" %
            (len(names), slowest))
        for name in names:
            os.remove(img + name)  # so the second one copies them all again, without questions
        box.press("OK")

        wait_for(lambda: pyatspi.STATE_BUSY in states(app.frame),
                 "the window to report busy again")
        slowest = probe(app, "during the second copy")
        app.press_close_box()
        app.screenshot("copying-after-close-box")
        slowest = max(slowest, probe(app, "during the second copy"))
        still_copying("the close box and the pings")

        # The close box pressed during the copy ends the program after the whole command.
        app.expect_box(" Information ", question(test_file), ["Yes", "No"]).press("Yes")
        app.expect_exit(0)
        expect_whole_copies("copy of the second Go !")
        log("second Go !: every picture copied again (slowest ping %.2f s), then the close" %
            slowest)


def big_picture(exe, work, shots):
    """One big picture, as a panorama or a scan is, copied onto a slow exFAT drive that
    scripts/e2e-linux-run mounts on files/: the window manager's pings are answered all through
    the copy of that one file, and the close box pressed meanwhile ends the program only after
    the whole command, with the picture whole."""
    images = work + "images/"
    img = work + "files/img/"
    (name,) = os.listdir(images)
    answered = 0
    slowest = 0.0

    def copied():
        return os.path.exists(img + name)

    with Program(exe, work, shots) as app:
        app.click_button("Go !")
        wait_for(lambda: os.path.isdir(img), "the img folder")
        # A ping every tenth of a second until the picture has its name, however long this
        # machine takes for it. Once it is there the program may end (after the close box), so
        # a window gone at that point is no failure.
        copy_started = time.monotonic()
        while not copied():
            app.check_alive("the copy of %s" % name)
            started = time.monotonic()
            if not app.ping(2.0):
                if copied():
                    break
                fail("the window manager's ping went unanswered for 2 s during the copy of one "
                     "picture (%d answered before)" % answered)
            slowest = max(slowest, time.monotonic() - started)
            answered += 1
            if answered == 10:
                app.screenshot("copying")
                app.press_close_box()
            time.sleep(0.1)
        if answered < 10:
            fail("the copy was over after %d pings: too short to show anything" % answered)
        log("%d pings answered during the copy of one picture, %.0f s (slowest %.2f s)" %
            (answered, time.monotonic() - copy_started, slowest))

        # The close box pressed during the copy: after the whole command, test2.txt included.
        app.expect_exit(0)
        expect_file(work + "files/test2.txt", b"test OK ! +++\r\n", "test2.txt")
        if not filecmp.cmp(images + name, img + name, shallow=False):
            fail("the big picture differs from its source")
        log("%s copied whole (%d MiB), then the close" %
            (name, os.path.getsize(img + name) // (1024 * 1024)))


SCENARIOS = {"startup": start_up, "menus": menus, "typical": typical, "alive": alive,
             "bigpicture": big_picture, "missingfolder": missing_folder}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in SCENARIOS:
        sys.stderr.write("usage: scenarios.py SCENARIO PROGRAM [SCREENSHOT_FOLDER]\n"
                         "scenarios: startup menus typical alive bigpicture missingfolder\n")
        return 2
    name, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    shots = sys.argv[3] if len(sys.argv) > 3 else ""
    work = os.getcwd() + "/"
    # A timeout's TERM unwinds the scenario, so the program it started is stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        SCENARIOS[name](exe, work, shots)
    except Failure as failure:
        log("FAILED %s: %s" % (name, failure))
        return 1
    log("PASSED " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
