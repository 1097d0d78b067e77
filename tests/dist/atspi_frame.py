"""Starts a program and waits (30 s at most) until AT-SPI lists a frame of it with the given
name; prints what it found. With --with-icon, the X window of that name must also carry an icon
(_NET_WM_ICON), as GTK sets it when the icon theme has the program's icon. Run inside a private
desktop session (scripts/linux-session), with Debian's /usr/bin/python3, which sees pyatspi."""
import os
import subprocess
import sys
import time

import pyatspi


def frames(application):
    for child in application:
        if child is not None and child.getRole() == pyatspi.ROLE_FRAME:
            yield child


def has_icon(title):
    shown = subprocess.run(["xprop", "-name", title, "_NET_WM_ICON"], capture_output=True,
                           text=True, check=False)
    return "Icon (" in shown.stdout


def main():
    program, title = sys.argv[1], sys.argv[2]
    with_icon = "--with-icon" in sys.argv[3:]
    process = subprocess.Popen([program], cwd=os.environ["HOME"])
    try:
        deadline = time.monotonic() + 30
        seen = set()
        while time.monotonic() < deadline:
            if process.poll() is not None:
                print(f"{program} ended with exit code {process.returncode}")
                return 1
            desktop = pyatspi.Registry.getDesktop(0)
            for application in desktop:
                if application is None:
                    continue
                for frame in frames(application):
                    seen.add(frame.name)
                    if frame.name == title:
                        print(f"AT-SPI: application '{application.name}' shows a frame named '{title}'")
                        if with_icon and not has_icon(title):
                            print(f"the window '{title}' has no icon (_NET_WM_ICON)")
                            return 1
                        return 0
            time.sleep(0.2)
        print(f"no frame named '{title}' within 30 s; frames seen: {sorted(seen)}")
        return 1
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    sys.exit(main())
