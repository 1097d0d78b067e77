# The Linux program on sway, driven with real input through wayvnc (tests/e2e-linux/sway-run):
# with the About box up, a click on the main window, which sway raises over the box, brings the
# box back to the top with the keyboard; Return then answers the box, and neither the click nor
# the key does anything else. All input is real, the box opened from the keyboard too. sway's view of its windows comes from swaymsg.
import json
import os
import subprocess
import sys
import time

import pyatspi

from driver import Failure, expect_equal, fail, log, wait_for
from vnc_input import VncInput

RETURN = 0xFF0D
F10, RIGHT, DOWN = 0xFFC7, 0xFF53, 0xFF54


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def windows():
    """sway's windows: name -> (rectangle, focused)."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True,
                                     text=True, timeout=10).stdout)
    found = {}

    def walk(node):
        if node.get("type") in ("con", "floating_con") and node.get("name"):
            found[node["name"]] = (node["rect"], node["focused"])
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(tree)
    return found


def focused():
    return next((name for name, (_, has) in windows().items() if has), None)


def box_clicked_behind(exe, port):
    errors = open("orvanta.stderr", "wb")
    program = subprocess.Popen([exe], stdin=subprocess.DEVNULL, stderr=errors)
    vnc = None
    try:
        wait_for(lambda: application(program.pid), "the program on the bus")
        wait_for(lambda: focused() == "Orvanta", "the main window focused by sway")
        vnc = VncInput(port)
        # Help > About with the keyboard: F10 opens the first menu, Right the next one.
        for keysym in (F10, RIGHT, DOWN, DOWN, RETURN):
            vnc.key(keysym)
            time.sleep(0.3)
        wait_for(lambda: focused() == "About...", "the About box focused by sway")
        shown = windows()
        main, box = shown["Orvanta"][0], shown["About..."][0]
        x, y = main["x"] + 15, main["y"] + 60
        if box["x"] <= x < box["x"] + box["width"] and box["y"] <= y < box["y"] + box["height"]:
            fail("the box covers the place clicked")
        log("click on the main window at %d,%d, beside the box" % (x, y))
        vnc.click(x, y)
        time.sleep(1.0)
        expect_equal(focused(), "About...", "the window with the keyboard after the click")
        log("Return")
        vnc.key(RETURN)
        wait_for(lambda: "About..." not in windows(), "Return to answer the box")
        time.sleep(1.0)
        expect_equal(sorted(windows()), ["Orvanta"], "windows after the box")
        expect_equal(focused(), "Orvanta", "the window with the keyboard after the box")
        if program.poll() is not None:
            fail("the program ended")
        log("the box came back with the keyboard; the click and Return did nothing else")
    finally:
        if vnc is not None:
            vnc.close()
        if program.poll() is None:
            program.kill()
            program.wait()
        errors.close()
    with open("orvanta.stderr", "rb") as stream:
        warnings = [line for line in stream.read().decode(errors="replace").splitlines()
                    if "-WARNING" in line or "-CRITICAL" in line]
    expect_equal(warnings, [], "GTK and GLib warnings on the program's stderr")


def main():
    try:
        box_clicked_behind(os.path.abspath(sys.argv[1]), int(sys.argv[2]))
    except Failure as failure:
        log("FAILED sway: %s" % failure)
        return 1
    log("PASSED sway")
    return 0


if __name__ == "__main__":
    sys.exit(main())
