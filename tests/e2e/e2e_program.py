#!/usr/bin/python3
"""Drives the real program through its window, as a user would.

Starts a virtual X server, the local sandbox (cloud and hub), a private print scheduler with one
raw queue, and the program with a fresh home folder pointed at the sandbox. Then it finds the
program's widgets over the accessibility bus (AT-SPI), types and presses through them, and saves
a screenshot of every step in the output folder. Run inside a private D-Bus session
(run_e2e.sh does that). Exit codes: 0 passed, 1 failed, 77 skipped.
"""

import argparse
import itertools
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import warnings
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The action calls used here are the ones every AT-SPI version has; newer ones only rename them.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# A press answers once the program has handled it. The library's own wait for that answer is
# under a second, which a program switching sides on two loaded cores can take; a press that
# truly gets no answer still fails, after this longer wait.
Atspi.set_timeout(30000, 60000)

SKIP = 77
PASSWORD = os.environ.get("VELMORA_SANDBOX_PASSWORD", "Sandbox-1234")
OWNER = "sahip@sandbox.velmora.test"


def allow_core_files():
    import resource
    _soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def read_text(path):
    try:
        with open(path) as source:
            return source.read()
    except OSError:
        return ""


class Failure(Exception):
    pass


class Skip(Exception):
    pass


# The step modules beside this file import their helpers from here: run as a script, this module
# must be the one they get, so that their failures are this module's Failure.
sys.modules.setdefault("e2e_program", sys.modules[__name__])


def log(text):
    print(text, flush=True)


def wait_for(what, test, timeout=20.0, interval=0.2):
    """Polls `test` until it answers something truthy; fails with `what` after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# Screenshots: the virtual X server's own screen, kept in a file in xwd's format (Xvfb -fbdir),
# written out as PNG without outside libraries. Reading the root window through the server
# instead (xwd -root) answers black for a pop-up menu that lies wholly over the program's window,
# although the screen shows the menu.

FRAMEBUFFERS = {}


def screen_dump(display):
    """The screen of `display`, a virtual X server started by start_display, in xwd's format."""
    path = FRAMEBUFFERS.get(display)
    if path is None:
        raise Failure("no screen file for the display " + display)
    with open(path, "rb") as screen:
        return screen.read()


def xwd_region(data, x, y, width, height):
    """The rows of RGB triples of a rectangle of an xwd dump, cut to the picture."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, depth, screen_width, screen_height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        raise Failure("unexpected screen format: format %d, depth %d, %d bits per pixel" % (pixmap_format, depth, bits_per_pixel))
    pixels = data[header_size + ncolors * 12:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for row in range(max(0, y), min(screen_height, y + height)):
        line = pixels[row * bytes_per_line:(row + 1) * bytes_per_line]
        values = (int.from_bytes(line[column * step:(column + 1) * step], order)
                  for column in range(max(0, x), min(screen_width, x + width)))
        rows.append([((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs) for v in values])
    return rows


def screen_region(display, x, y, width, height):
    """The RGB triples of a rectangle of `display`'s screen, row after row."""
    return [pixel for row in xwd_region(screen_dump(display), x, y, width, height) for pixel in row]


def write_png(path, width, rows, colour_type):
    """Writes rows of bytes (8 bits a sample; colour type 0 grey, 2 RGB) as a PNG file."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def xwd_to_png(data, path):
    width, height = struct.unpack(">II", data[16:24])
    rows = xwd_region(data, 0, 0, width, height)
    write_png(path, width, [[sample for pixel in row for sample in pixel] for row in rows], 2)


def read_escpos_raster(data):
    """Reads a receipt job: ESC @, raster bands (GS v 0), then feeds and a cut. Answers the band
    width in dots and the rows as bytes; fails on anything else, or bytes left over."""
    if not data.startswith(b"\x1b@"):
        raise Failure("the print job does not start with ESC @ (%r)" % data[:16])
    at, width, rows, cut = 2, None, [], False
    while at < len(data):
        if data.startswith(b"\x1dv0", at) and at + 8 <= len(data):
            x_bytes = data[at + 4] | data[at + 5] << 8
            height = data[at + 6] | data[at + 7] << 8
            body = data[at + 8:at + 8 + x_bytes * height]
            if len(body) != x_bytes * height:
                raise Failure("a raster band runs past the end of the job")
            if width not in (None, x_bytes * 8):
                raise Failure("raster bands of different widths")
            width = x_bytes * 8
            rows += [body[r * x_bytes:(r + 1) * x_bytes] for r in range(height)]
            at += 8 + len(body)
        elif data.startswith(b"\x1bd", at) and at + 3 <= len(data):
            at += 3
        elif data.startswith(b"\x1dV", at) and at + 4 <= len(data):
            cut = True
            at += 4 if data[at + 2] in (65, 66) else 3
        else:
            raise Failure("unexpected bytes in the print job at %d: %r" % (at, data[at:at + 8]))
    if width is None or not cut:
        raise Failure("the print job has no raster image or no cut")
    return width, rows


def write_bitmap_png(width, rows, path):
    """Writes 1-bit rows (a set bit is black) as a grey PNG, so the receipt can be looked at."""
    grey = [[0 if (row[x // 8] >> (7 - x % 8)) & 1 else 255 for x in range(width)] for row in rows]
    write_png(path, width, grey, 0)


# ---------------------------------------------------------------------------------------------
# The private print scheduler: one raw queue whose device appends every job to a file.


class PrintScheduler:
    QUEUE = "velmora-raw"

    def __init__(self, root):
        self.root = root
        self.socket = os.path.join(root, "cups.sock")
        self.output = os.path.join(root, "out", "raw.bin")
        self.process = None

    def start(self):
        if not os.path.exists("/usr/sbin/cupsd") or not os.path.exists("/usr/sbin/lpadmin"):
            raise Skip("cupsd or lpadmin is not installed (packages cups-daemon, cups-client)")
        if os.geteuid() != 0:
            raise Skip("a private cupsd needs root here")
        os.makedirs(self.root, exist_ok=True)
        os.chmod(self.root, 0o755)
        for sub in ("etc", "spool", "tmp", "cache", "state", "log", "out", "bin/backend"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        os.chmod(os.path.join(self.root, "tmp"), 0o1777)
        os.chmod(os.path.join(self.root, "out"), 0o1777)
        for entry in os.listdir("/usr/lib/cups"):
            if entry != "backend":
                os.symlink(os.path.join("/usr/lib/cups", entry), os.path.join(self.root, "bin", entry))
        backend = os.path.join(self.root, "bin", "backend", "velmorafile")
        with open(backend, "w") as out:
            out.write("#!/bin/sh\n"
                      "if [ $# -eq 0 ]; then echo 'direct velmorafile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                      "out=\"${DEVICE_URI#velmorafile:}\"\n"
                      "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n")
        # A backend only root may run is run as root, so it may write where the test says.
        os.chmod(backend, 0o700)
        with open(os.path.join(self.root, "etc", "cupsd.conf"), "w") as out:
            out.write("Listen %s\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" % self.socket)
        with open(os.path.join(self.root, "etc", "cups-files.conf"), "w") as out:
            r = self.root
            out.write("ServerRoot %s/etc\nRequestRoot %s/spool\nTempDir %s/tmp\nCacheDir %s/cache\nStateDir %s/state\n"
                      "ErrorLog %s/log/error_log\nAccessLog %s/log/access_log\nPageLog %s/log/page_log\n"
                      "ServerBin %s/bin\nDataDir /usr/share/cups\n" % ((r,) * 9))
        self.process = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(self.root, "etc", "cupsd.conf"),
                                         "-s", os.path.join(self.root, "etc", "cups-files.conf")])
        wait_for("the print scheduler's socket", lambda: os.path.exists(self.socket), timeout=10)
        subprocess.run(["/usr/sbin/lpadmin", "-h", self.socket, "-p", self.QUEUE, "-E", "-v",
                        "velmorafile:" + self.output, "-m", "raw"], check=True, timeout=30)

    def received(self):
        try:
            with open(self.output, "rb") as data:
                return data.read()
        except FileNotFoundError:
            return b""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()


# ---------------------------------------------------------------------------------------------
# The program's window over the accessibility bus.


def children(node):
    try:
        count = node.get_child_count()
    except Exception:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            child = None
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def describe(node):
    try:
        role = node.get_role_name()
    except Exception:
        role = "?"
    try:
        name = node.get_name()
    except Exception:
        name = "?"
    try:
        attributes = node.get_attributes() or {}
    except Exception:
        attributes = {}
    return role, name, attributes


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


class Window:
    def __init__(self, pid):
        self.pid = pid

    def application(self):
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def nodes(self):
        app = self.application()
        return [] if app is None else [node for node, _ in walk(app)]

    def dump(self, path):
        app = self.application()
        with open(path, "w") as out:
            if app is None:
                out.write("(the program is not on the accessibility bus)\n")
                return
            for node, depth in walk(app):
                role, name, _ = describe(node)
                out.write("%s%s %r%s\n" % ("  " * depth, role, name, "" if showing(node) else " (hidden)"))

    def find(self, test, visible=True):
        for node in self.nodes():
            try:
                if (not visible or showing(node)) and test(node):
                    return node
            except Exception:
                continue  # the node went away while the window redrew
        return None

    def by_name(self, name, role=None):
        return self.find(lambda node: node.get_name() == name and (role is None or node.get_role_name() == role))

    def field(self, label):
        """The text field a user finds under its caption: the first editable text beside the label."""
        caption = self.by_name(label)
        if caption is None:
            return None
        try:
            holder = caption.get_parent()
        except Exception:
            return None
        for node, _ in walk(holder):
            if node.get_role_name() in ("text", "password text", "entry") and showing(node):
                return node
        return None

    def wait_field(self, label, timeout=20.0):
        return wait_for("the field " + repr(label), lambda: self.field(label), timeout)

    def button(self, name):
        return self.by_name(name, "push button")

    def wait_button(self, name, timeout=20.0):
        return wait_for("the button " + repr(name), lambda: self.button(name), timeout)

    def wait_name(self, name, timeout=20.0, role=None):
        return wait_for("the text " + repr(name), lambda: self.by_name(name, role), timeout)


def set_text(node, text):
    editable = node.get_editable_text_iface()
    if editable is None:
        raise Failure("%s takes no text" % node.get_name())
    editable.set_text_contents(text)


def confirmation_of(window, caption):
    """The confirming dialog's button that repeats the page's own `caption`: the newer of the two
    showing, once the dialog is there. The page redraws parts of itself while the dialog opens, so
    a node may vanish mid-walk; that walk answers nothing and the caller asks again."""
    try:
        buttons = [node for node in window.nodes()
                   if node.get_role_name() == "push button" and node.get_name() == caption and showing(node)]
    except Exception:
        return None
    return buttons[-1] if len(buttons) > 1 else None


def press(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        raise Failure("%s cannot be pressed" % node.get_name())
    for index in range(action.get_n_actions()):
        if action.get_action_name(index) in ("Press", "press", "click", "Click"):
            action.do_action(index)
            return
    action.do_action(0)


# ---------------------------------------------------------------------------------------------
# The run


class Run:
    """One program on a virtual display of its own. The day's run owns the sandbox and the print
    scheduler; a second program (`name`, started beside `parent`) shares the parent's sandbox and
    numbers its screenshots and log after its name in the same output folder."""

    def __init__(self, build, out, gallery_dir=None, name=None, parent=None):
        self.build = build
        self.out = out
        self.gallery_dir = gallery_dir
        self.name = name
        self.work = tempfile.mkdtemp(prefix="velmora-e2e-" + (name + "-" if name else ""))
        self.processes = []
        self.companions = []
        self.display = None
        self.printer = PrintScheduler(os.path.join(self.work, "cups"))
        self.steps = parent.steps if parent else itertools.count(1)
        self.window = None
        self.program = None
        if parent:
            self.sandbox = parent.sandbox
            parent.companions.append(self)

    # ----- services

    def start_display(self, export=True):
        """Starts a virtual X server; with `export`, this driver's own tools use it by default."""
        read, write = os.pipe()
        screen = tempfile.mkdtemp(prefix="screen-", dir=self.work)
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1366x800x24", "-fbdir", screen,
                                 "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(xvfb)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise Skip("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        FRAMEBUFFERS[self.display] = os.path.join(screen, "Xvfb_screen0")
        if export:
            os.environ["DISPLAY"] = self.display
        log("display %s%s" % (self.display, " for the " + self.name if self.name else ""))

    def start_sandbox(self, order_every):
        ports = os.path.join(self.work, "sandbox.json")
        with open(ports, "w") as out:
            sandbox = subprocess.Popen([os.path.join(self.build, "velmora_sandbox"), "--order-every", str(order_every)],
                                       stdout=out, stderr=open(os.path.join(self.out, "sandbox.log"), "w"))
        self.processes.append(sandbox)

        def started():
            with open(ports) as text:
                line = text.readline()
            return json.loads(line) if line.strip() else None

        self.sandbox = wait_for("the sandbox", started, timeout=15)
        log("sandbox " + json.dumps(self.sandbox))

    def sandbox_call(self, method, path, body=None, token=None, key=None):
        import urllib.error
        import urllib.request
        request = urllib.request.Request(self.sandbox["cloudBase"] + path, method=method,
                                         data=None if body is None else json.dumps(body).encode())
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        if key:
            request.add_header("Idempotency-Key", key)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                text = answer.read()
        except urllib.error.HTTPError as error:
            raise Failure("the sandbox refused %s %s: %s %s" % (method, path, error.code, error.read().decode(errors="replace")))
        return json.loads(text) if text else None

    def owner_token(self):
        session = self.sandbox_call("POST", "/auth/login", {"email": OWNER, "password": PASSWORD, "role": "RESTAURANT_STAFF"})["data"]
        return session["tokens"]["accessToken"], session["user"]

    def active_orders(self, token):
        answer = self.sandbox_call("GET", "/orders?scope=ACTIVE&limit=100", token=token)["data"]
        return answer["items"] if isinstance(answer, dict) else answer

    def enable_auto_print(self, token):
        """The restaurant prints every accepted order by itself (a setting of the cloud)."""
        restaurant = self.sandbox_call("GET", "/restaurants", token=token)["data"][0]
        self.sandbox_call("PATCH", "/restaurants/%s/receipt-settings" % restaurant["id"],
                          {"expectedUpdatedAt": restaurant["updatedAt"], "autoPrint": True}, token=token, key="e2e-auto-print")

    def start_program(self, preferences):
        home = os.path.join(self.work, "home")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "runtime"),
            # The single-instance socket lives in the temporary folder: keep it private to this run.
            "TMPDIR": os.path.join(self.work, "tmp"),
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "VELMORA_API_BASE": self.sandbox["cloudBase"],
            "VELMORA_UPDATE_FEED_BASE": self.sandbox["updateFeedBase"],
            "VELMORA_MAP_STYLE": self.sandbox["mapStyle"],
            "CUPS_SERVER": self.printer.socket,
        })
        # There is no sound card here: ALSA's default device writes what the program plays to a file.
        self.ring_file = os.path.join(self.work, "ring.raw")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".asoundrc"), "w") as out:
            out.write('pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' % self.ring_file)
        for folder in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
            os.makedirs(env[folder], mode=0o700, exist_ok=True)
        config = os.path.join(env["XDG_CONFIG_HOME"], "Velmora")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "velmora_divavuda.ini"), "w") as out:
            out.write("[General]\n")
            for key, value in preferences.items():
                out.write("%s=%s\n" % (key, value))
        # A crash leaves its core in a folder of its own, so the failure report can show where it was.
        self.core_folder = os.path.join(self.work, "cores")
        os.makedirs(self.core_folder, exist_ok=True)
        self.program = subprocess.Popen([os.path.join(self.build, "velmora_divavuda")], env=env, cwd=self.core_folder,
                                        preexec_fn=allow_core_files,
                                        stdout=open(os.path.join(self.out, self.prefixed("program") + ".log"), "w"),
                                        stderr=subprocess.STDOUT)
        self.processes.append(self.program)
        self.window = Window(self.program.pid)
        wait_for("the program on the accessibility bus", self.window.application, timeout=30)

    def shot(self, name, gallery=None):
        """Saves the screen (fixed at the virtual display's size) and the accessible tree. With
        `gallery`, the picture is also kept as <gallery folder>/<gallery>.png for the README."""
        path = os.path.join(self.out, "%02d-%s.png" % (next(self.steps), self.prefixed(name)))
        if gallery and self.gallery_dir and self.window:
            # The README's pictures show the screen itself: new-order alerts ("Gördüm") go first.
            for _ in range(8):
                seen = self.window.button("Gördüm")
                if seen is None:
                    break
                press(seen)
                time.sleep(0.4)
            if self.window.by_name("Hoş geldiniz") is not None and self.window.button("Tamam") is not None:
                press(self.window.button("Tamam"))  # the sandbox's welcome announcement
                time.sleep(0.4)
        try:
            xwd_to_png(screen_dump(self.display), path)
            log("screenshot " + path)
            if gallery and self.gallery_dir:
                os.makedirs(self.gallery_dir, exist_ok=True)
                shutil.copyfile(path, os.path.join(self.gallery_dir, gallery + ".png"))
        except Exception as error:
            log("no screenshot of %s: %s" % (name, error))
        if self.window:
            self.window.dump(path[:-4] + ".tree.txt")

    def prefixed(self, name):
        return self.name + "-" + name if self.name else name

    def stop(self):
        for companion in self.companions:
            companion.stop()
        self.companions = []
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.printer.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def close_in_order(self):
        """Ends the program as a session's end does (SIGTERM): it must close its window and exit
        with 0, so that what runs at exit (the leak checker of a sanitizer build) runs too."""
        for program in [self] + self.companions:
            if program.program is None or program.program.poll() is not None:
                continue
            program.program.send_signal(signal.SIGTERM)
        for program in [self] + self.companions:
            if program.program is None:
                continue
            try:
                code = program.program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure("the %s did not end within 60 s of SIGTERM" % (program.name or "program"))
            if code != 0:
                raise Failure("the %s ended with code %s after SIGTERM (see %s.log)" % (program.name or "program", code, program.prefixed("program")))

    # ----- steps

    def check_alive(self):
        if self.program.poll() is not None:
            self.report_crash()
            who = "the %s's program" % self.name if self.name else "the program"
            raise Failure("%s ended with code %s (see %s.log)" % (who, self.program.returncode, self.prefixed("program")))

    def report_crash(self):
        """Prints the stacks of a crashed program from its core file, when the system left one."""
        cores = [os.path.join(self.core_folder, name) for name in os.listdir(self.core_folder) if name.startswith("core")]
        if not cores:
            log("no core file of the program (core pattern: %s)" % read_text("/proc/sys/kernel/core_pattern").strip())
            return
        if shutil.which("gdb") is None:
            log("the program left %s; gdb is not installed to read it" % cores[0])
            return
        stacks = subprocess.run(["gdb", "-batch", "-nx", "-ex", "thread apply all bt 40",
                                 os.path.join(self.build, "velmora_divavuda"), cores[0]],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", timeout=120)
        # Kept beside the screenshots for a closer look (the work folder goes at the end of the run).
        shutil.move(cores[0], os.path.join(self.out, self.prefixed("core")))
        with open(os.path.join(self.out, self.prefixed("crash") + ".txt"), "w") as out:
            out.write(stacks.stdout)
        log("the program crashed; its stacks (also in %s.txt):\n" % self.prefixed("crash") + stacks.stdout[-12000:])

    def sign_in(self, email_address=OWNER):
        # Qt of this generation does not publish object names over AT-SPI, so the run finds
        # widgets as a user does: by their captions and roles.
        w = self.window
        email = w.wait_field("E-posta", timeout=30)
        w.wait_name("Giriş Yapın")
        self.shot("sign-in")
        set_text(email, email_address)
        set_text(w.wait_field("Parola"), PASSWORD)
        self.shot("sign-in-filled")
        press(w.wait_button("Giriş yap"))
        wait_for("the signed-in side", lambda: w.by_name("Giriş Yapın") is None and self.signed_in_page(), timeout=30)
        self.check_alive()
        self.shot("signed-in")
        log("signed in as " + email_address)

    def rang(self):
        try:
            return os.path.getsize(self.ring_file) > 0
        except OSError:
            return False

    def card_of(self, label):
        """The board card that shows this order label ("#" + display code): the nearest holder of
        the label with its decision buttons (named with the label) and no other order's label. The label shows in a
        new-order alert too, and climbing from there would reach another card's buttons."""
        code = re.compile(r"#[A-Z]+-[0-9]+$")
        for heading in self.window.nodes():
            try:
                if heading.get_name() != label or not showing(heading):
                    continue
            except Exception:
                continue
            node = heading
            for _ in range(10):
                try:
                    node = node.get_parent()
                    names = [(child.get_role_name(), child.get_name() or "") for child, _ in walk(node)]
                except Exception:
                    break
                if any(code.match(name) and name != label for _, name in names):
                    break  # climbed past the card
                if any(role == "push button" and name in ("Onayla: " + label, "Reddet: " + label) for role, name in names):
                    return node
        return None

    def see_board(self, token):
        w = self.window
        labels = ["#" + order["displayCode"] for order in self.active_orders(token)]
        if not labels:
            raise Failure("the sandbox has no active orders")
        wait_for("the board to show " + ", ".join(labels), lambda: all(w.by_name(label) for label in labels), timeout=30)
        self.shot("board", gallery="board")
        log("the board shows " + ", ".join(labels))
        return set(labels)

    def incoming_order(self, token, known):
        def arrived():
            for order in self.active_orders(token):
                label = "#" + order["displayCode"]
                if label not in known:
                    return order
            return None

        order = wait_for("a new marketplace order from the sandbox", arrived, timeout=60)
        label = "#" + order["displayCode"]
        wait_for("the board to show the new order " + label, lambda: self.window.by_name(label), timeout=30)
        # The ring: what the program played reached the sound device.
        wait_for("the new order to ring", self.rang, timeout=20)
        self.shot("incoming-order")
        log("new order %s rang (%d bytes of sound)" % (label, os.path.getsize(self.ring_file)))
        return order

    def accept(self, order, minutes):
        w = self.window
        label = "#" + order["displayCode"]
        card = wait_for("the decision buttons of " + label, lambda: self.card_of(label), timeout=20)
        approve = None
        for node, _ in walk(card):
            # A card's buttons carry its order's code: the board repeats them on every card.
            if node.get_role_name() == "push button" and node.get_name() == "Onayla: " + label:
                approve = node
                break
        press(approve)
        field = w.wait_field("Hazırlık Süresi (Dakika)")
        wait_for("the accept dialog of " + label,
                 lambda: w.find(lambda node: (node.get_name() or "").startswith(label + " ·")), timeout=10)
        set_text(field, str(minutes))
        self.shot("accept-dialog")
        # The dialog's own button is the one beside the field, not a card's.
        dialog = field
        while dialog is not None and dialog.get_role_name() not in ("dialog", "frame", "window"):
            dialog = dialog.get_parent()

        def confirm_button():
            # The board behind the dialog redraws while it is open: a node may vanish mid-walk.
            found = None
            try:
                for node, _ in walk(dialog if dialog is not None else w.application()):
                    if node.get_role_name() == "push button" and node.get_name() == "Onayla" and showing(node):
                        found = node
            except Exception:
                return None
            return found

        press(wait_for("the accept dialog's Onayla button", confirm_button, timeout=20))
        wait_for("the accept dialog to close", lambda: w.field("Hazırlık Süresi (Dakika)") is None, timeout=20)
        self.check_alive()
        self.shot("accepted")

    def order_state(self, token, order_id):
        for order in self.active_orders(token):
            if order["id"] == order_id:
                return order
        return None

    def receipt(self, order):
        def whole_job():
            # A job still arriving does not read as a whole receipt yet (no cut at its end).
            data = self.printer.received()
            try:
                read_escpos_raster(data)
            except Failure:
                return None
            return data
        data = wait_for("the whole receipt at the raw print queue", whole_job, timeout=60)
        with open(os.path.join(self.out, "receipt.bin"), "wb") as out:
            out.write(data)
        width, rows = read_escpos_raster(data)
        write_bitmap_png(width, rows, os.path.join(self.out, "receipt.png"))
        if width not in (384, 576) or len(rows) < 100:
            raise Failure("the receipt is %d dots wide and %d rows long" % (width, len(rows)))
        if not any(any(row) for row in rows[: len(rows) // 2]):
            raise Failure("the receipt's upper half is blank")
        self.shot("printed")
        log("the receipt of #%s reached the printer (%d bytes)" % (order["displayCode"], len(data)))

    def phone_order(self, token, known):
        """Takes a phone order for a seeded customer and sees it reach the board."""
        w = self.window
        search = None
        for _ in range(3):
            # A new order can rebuild the top bar between finding the button and its delayed click:
            # press again, as a user would, when the page did not open.
            opener = wait_for("the courier call button",
                              lambda: w.button("Kurye çağır") or w.button("Kurye Çağır"), timeout=20)
            press(opener)
            try:
                search = w.wait_field("Müşteri Ara", timeout=8)
                break
            except Failure:
                continue
        if search is None:
            search = w.wait_field("Müşteri Ara")
        self.shot("manual-order")
        # The page heading's "?" is shown: the packaged help guide was loaded when the program started.
        w.wait_name("Kurye çağırma: açıklama", timeout=10)
        set_text(search, "Ayşe")
        press(wait_for("the suggestion of Ayşe Yılmaz", lambda: w.button("Ayşe Yılmaz"), timeout=20))
        wait_for("the saved address of the customer", lambda: w.by_name("Düzenleyerek kullan"), timeout=20)
        set_text(w.wait_field("Sipariş Tutarı (TL)"), "245,50")
        self.shot("manual-order-filled")
        rang_before = os.path.getsize(self.ring_file) if self.rang() else 0
        press(w.wait_button("Talebi gönder"))

        press(wait_for("the confirmation", lambda: confirmation_of(w, "Talebi gönder"), timeout=20))

        def arrived():
            for order in self.active_orders(token):
                if order.get("source") == "MANUAL" and "#" + order["displayCode"] not in known:
                    return order
            return None

        order = wait_for("the phone order at the sandbox", arrived, timeout=30)
        if order.get("orderAmountKurus") != 24550:
            raise Failure("the phone order carries %r kuruş, not 24550" % order.get("orderAmountKurus"))
        label = "#" + order["displayCode"]
        wait_for("the board to show the phone order " + label, lambda: w.by_name(label), timeout=30)
        self.check_alive()
        self.shot("phone-order-on-board")
        rang_after = os.path.getsize(self.ring_file) if self.rang() else 0
        log("phone order %s for Ayşe Yılmaz is on the board (sound %d → %d bytes)" % (label, rang_before, rang_after))
        return order

    def stock_page(self):
        """Back on the salon side, the stock page opens from its place in the navigation."""
        w = self.window
        if w.button("Stok") is None:
            switch = wait_for("the salon side's switch",
                              lambda: w.find(lambda node: node.get_role_name() == "check box"
                                             and (node.get_name() or "").startswith("Salon")))
            press(switch)
        for _ in range(3):
            press(wait_for("the stock page's button", lambda: w.button("Stok")))
            try:
                wait_for("the stock page", lambda: w.button("Stok kartları"), timeout=8)
                break
            except Failure:
                continue
        wait_for("the stock page", lambda: w.button("Stok kartları"))
        self.check_alive()
        self.shot("stock")
        log("the stock page is open")

    def printers_page(self):
        """Ayarlar › Yazıcılar opens the printers page with the hub's printers."""
        w = self.window
        for _ in range(3):
            # A new order can redraw the shell between finding a button and its click: press
            # again, as a user would, when the page did not open.
            try:
                if w.button("Yazıcılar") is None:
                    press(wait_for("the settings button", lambda: w.button("Ayarlar")))
                press(wait_for("the printers row", lambda: w.button("Yazıcılar"), timeout=8))
                wait_for("the printers page", lambda: w.button("Yazıcı ekle"), timeout=8)
                break
            except Failure:
                continue
        wait_for("the printers page", lambda: w.button("Yazıcı ekle"))
        self.check_alive()
        self.shot("printers")
        log("the printers page is open")

    def signed_in_page(self):
        # The shell opens on one of its two sides: the salon's table plan or the delivery board.
        return self.window.button("Masalar") or self.window.by_name("Siparişler")

    def delivery_side(self):
        """Switches to the delivery side as a user does, with its switch in the top bar."""
        w = self.window
        if w.button("Siparişler") is None:
            switch = wait_for("the delivery side's switch",
                              lambda: w.find(lambda node: node.get_role_name() == "check box"
                                             and (node.get_name() or "").startswith("Paket")))
            press(switch)
            wait_for("the delivery side's pages", lambda: w.button("Siparişler"))
        self.shot("delivery-side")


def main():
    import day_salon  # noqa: E402 (the salon half of the day, tests/e2e/day_salon.py)
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", default=None, help="folder for screenshots and logs (default: <build>/e2e)")
    parser.add_argument("--gallery", default=None, help="folder that keeps the README's pictures of the main screens")
    parser.add_argument("--order-every", type=float, default=15, help="seconds between the sandbox's new orders")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    out = os.path.abspath(arguments.out or os.path.join(build, "e2e"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    Atspi.init()
    run = Run(build, out, os.path.abspath(arguments.gallery) if arguments.gallery else None)
    try:
        run.start_display()
        run.printer.start()
        run.start_sandbox(order_every=arguments.order_every)
        token, _user = run.owner_token()
        run.enable_auto_print(token)
        run.start_program({"receipt.printer": PrintScheduler.QUEUE, "receipt.method": "raw", "pos.printBridge.enabled": "true"})
        run.sign_in()
        run.delivery_side()
        known = run.see_board(token)
        order = run.incoming_order(token, known)
        run.accept(order, minutes=20)
        wait_for("the cloud to record the decision",
                            lambda: (run.order_state(token, order["id"]) or {}).get("marketplaceDecision") == "ACCEPTED", timeout=20)
        state = run.order_state(token, order["id"])
        if state.get("preparationMinutes") != 20:
            raise Failure("the order was accepted with %r minutes, not 20" % state.get("preparationMinutes"))
        run.receipt(order)
        phoned = run.phone_order(token, known | {"#" + order["displayCode"]})
        import day_delivery  # after this module is whole: it takes the driver's helpers
        day_delivery.new_customer_order(run, token, known | {"#" + order["displayCode"], "#" + phoned["displayCode"]})
        day_delivery.pause_marketplaces(run, token)
        run.stock_page()
        run.printers_page()
        day_salon.salon_day(run, token)
        run.close_in_order()
        log("end-to-end run passed; screenshots in " + out)
        return 0
    except Skip as reason:
        log("SKIPPED: %s" % reason)
        return SKIP
    except Failure as failure:
        log("FAILED: %s" % failure)
        for program in [run] + run.companions:
            try:
                program.shot("failure")
            except Exception as error:
                log("no failure screenshot: %s" % error)
        return 1
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
