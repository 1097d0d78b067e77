# The Linux program with a real screen reader: Debian's Orca, whose speech a private
# speech-dispatcher writes to a file, one utterance a line. Checks what Orca says for each
# control and for a box, and, during a long "Go !" onto a slow drive, that the start and the
# end of the work are heard and that Orca's own command (KP_Enter, "where am I") is answered
# at once, not after the copy.
# Runs in a working folder whose files/ is the slow drive, inside scripts/linux-session, with
# Debian's /usr/bin/python3; reported skipped (77) where Orca is not installed.
import os
import shutil
import signal
import subprocess
import sys
import time

from driver import Failure, Program, expect_equal, fail, key, log, wait_for

# Orca answers its own command within this time of the key, copy or not.
ANSWER_SECONDS = 1.0
COPY_TIMEOUT = 200.0


class Orca:
    """Orca on this session's buses, its speech read from the speech server's file."""

    def __init__(self, work):
        self.output = open(work + "orca.stderr", "wb")
        # A speech server of the test's own with no sound (the machine has none): its generic
        # output module appends each utterance to a file, one a line, which is what Orca says.
        # (Orca's own debug log holds the same, but writes it only once its buffer is full.)
        # Left to Orca's client to start, a server at the default place kept Orca waiting.
        config = work + "speechd/"
        self.spoken = work + "spoken.txt"
        os.makedirs(config + "modules")
        with open(config + "speechd.conf", "w") as stream:
            stream.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n'
                         'AudioOutputMethod "libao"\n')
        with open(config + "modules/file.conf", "w") as stream:
            stream.write('GenericExecuteSynth "printf \'%%s\\\\n\' \\\'$DATA\\\' >> %s"\n'
                         'AddVoice "en" "MALE1" "x"\n' % self.spoken)
        with open(config + ".libao", "w") as stream:
            stream.write("default_driver=null\n")
        socket = work + "speechd.sock"
        self.speech = subprocess.Popen(
            ["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", socket,
             "-L", config, "-C", config], env=dict(os.environ, HOME=config),
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.output)
        wait_for(lambda: os.path.exists(socket), "the speech server's socket")
        env = dict(os.environ, SPEECHD_ADDRESS="unix_socket:" + socket)
        # The accessibility bus before Orca: Orca started first on a session without it never
        # came up here.
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdin=subprocess.DEVNULL, stdout=self.output,
                                    stderr=self.output)
        time.sleep(1.0)
        self.process = subprocess.Popen(["orca", "--replace"],
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=self.output, env=env)
        self.read = 0

    def said_all(self):
        try:
            with open(self.spoken, errors="replace") as stream:
                return [line.rstrip("\n") for line in stream]
        except FileNotFoundError:
            return []

    def said_since_mark(self):
        return self.said_all()[self.read:]

    def mark(self):
        """Forgets what was said so far."""
        self.read = len(self.said_all())

    def wait_for_words(self, words, what, timeout=15.0):
        """Waits until Orca has said `words` (a whole utterance) since the mark; returns how long
        that took and marks past it."""
        started = time.monotonic()
        said = wait_for(lambda: words in self.said_since_mark() and self.said_since_mark(),
                        'Orca to say "%s" (%s)' % (words, what), timeout=timeout)
        self.read += said.index(words) + 1
        log('Orca said "%s" (%s) after %.2f s' % (words, what, time.monotonic() - started))
        return time.monotonic() - started

    def stop(self):
        for process in (self.process, self.bus, self.speech):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        self.output.close()


def make_pictures(folder, count):
    os.makedirs(folder)
    for number in range(count):
        with open(os.path.join(folder, "photo%04d.jpg" % number), "wb") as stream:
            stream.write(os.urandom(16384))


def with_orca(exe, work, shots):
    make_pictures(work + "images", 6000)
    orca = Orca(work)
    try:
        wait_for(lambda: "Screen reader on." in orca.said_all(), "Orca to start", timeout=60)
        # Orca says so before it listens to every window's events.
        time.sleep(2.0)
        with Program(exe, work, shots) as app:
            # The window itself is said when it becomes active, which may come before Orca
            # listens; it is checked again when the box below closes.
            orca.wait_for_words("Images folder push button.", "the focus at the start")
            # Each control as Tab reaches it.
            for words in ("Save files folder push button.", "Images folder : read only text.",
                          "Save files folder : read only text.", "Go ! push button."):
                app.press_key("Tab")
                orca.wait_for_words(words, "Tab")
            # A box: its title, its role and its text, then its button.
            app.choose_menu("Help", "About")
            box = app.expect_box("About...", "Brannoc", ["OK"])
            # The title's dots come spoken through the speech server ("About dot dot dot").
            orca.wait_for_words("alert About dot dot dot ", "the box's role and title")
            orca.wait_for_words("Brannoc.", "the box's text")
            orca.wait_for_words("OK push button.", "the box's button")
            box.press("OK")
            orca.wait_for_words("Orvanta frame.", "the window back after the box")
            orca.wait_for_words("Go ! push button.", "the focus back after the box")

            # The long "Go !", pressed with Space on the focused button.
            orca.mark()
            app.press_key("space")
            orca.wait_for_words("Orvanta busy", "the work started")
            time.sleep(0.5)
            orca.mark()
            started = time.monotonic()
            key("KP_Enter")
            said = wait_for(orca.said_since_mark, "Orca's answer to KP_Enter", timeout=60)
            answered = time.monotonic() - started
            log("KP_Enter answered after %.2f s with %s" % (answered, said))
            copied = len(os.listdir(work + "files/img"))
            if copied >= 6000:
                fail("the copy was over before the answer: too short to show anything")
            if answered > ANSWER_SECONDS:
                fail("Orca answered its own command after %.2f s, during the copy" % answered)
            orca.wait_for_words("Orvanta", "the work done", timeout=COPY_TIMEOUT)
            expect_equal(len(os.listdir(work + "files/img")), 6000, "pictures copied")
            expect_equal(os.path.exists(work + "files/test2.txt"), True, "test2.txt written")
            # Nothing of KP_Enter came again once the copy was over (no second "where am I").
            time.sleep(1.0)
            again = [words for words in orca.said_since_mark() if words == said[0]]
            expect_equal(again, [], "what Orca said again after the copy")
            app.press_close_box()
            app.expect_exit(0)
    finally:
        orca.stop()


def main():
    exe = os.path.abspath(sys.argv[1])
    if shutil.which("orca") is None:
        log("SKIPPED: Orca is not installed (scripts/install-deps gtk)")
        return 77
    work = os.getcwd() + "/"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        with_orca(exe, work, "")
    except Failure as failure:
        log("FAILED orca: %s" % failure)
        return 1
    log("PASSED orca")
    return 0


if __name__ == "__main__":
    sys.exit(main())
