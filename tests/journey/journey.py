#!/usr/bin/env python3
"""One user's journey through the real program, through real input.

A fresh profile on an X server and a session bus of the test's own, pages
served on 127.0.0.1, xdotool for keys and the pointer, screenshots for what
the window shows and the workspace database for what was kept. The steps run
in order; every wait is bounded. A failed check is noted and the journey goes
on where it still can; a crash or a missing window ends it.

The program is the shipped build/orvane, its hosted service an orvane-cloud
on 127.0.0.1 over http named by the preference, as a user runs their own;
that service's provider is a stand-in of this test.

Most of it runs without a window manager; the steps near the end run under
openbox, as on a desktop.

Usage: journey.py --orvane build/orvane --cloud build/server/orvane-cloud [--artifacts DIR]
"""

import argparse
import http.server
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import traceback

STEP_TIMEOUT = 15.0
POLL = 0.1

# Page colours, far from each other and from the window's own greys.
COLOURS = {
    "a": (214, 38, 38),
    "b": (38, 64, 214),
    "c": (30, 170, 70),
    "downloads": (236, 196, 20),
    "e": (196, 40, 196),
    "typed": (240, 120, 20),
    "article": (200, 150, 60),
}
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOWNLOAD_NAME = "journey-report.txt"
DOWNLOAD_BODY = b"journey download body\n" * 64


# A session bus as the desktop's, its own service folder searched first.
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


# The journey's account, made on the service's own sign-in page.
ACCOUNT_NAME = "journey"
ACCOUNT_PASSWORD = "correct horse battery"
# What the provider stand-in answers, and the word that makes it stop halfway.
PROVIDER_ANSWER = "Page A is the red page of this journey."
PROVIDER_FIRST_HALF = "This answer stops"
HOLD_WORD = "slowly"


class ProviderHandler(http.server.BaseHTTPRequestHandler):
    """OpenAI's Responses API as the hosted service calls it: an event stream.

    A question with HOLD_WORD gets its first words, then waits with the
    connection open until the journey releases it, as a provider still
    writing would."""
    protocol_version = "HTTP/1.0"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.server.asked.append(body)
        holding = HOLD_WORD.encode() in body
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.end_headers()

        def event(payload):
            self.wfile.write(b"data: " + json.dumps(payload).encode() + b"\n\n")
            self.wfile.flush()

        for word in (PROVIDER_FIRST_HALF if holding else PROVIDER_ANSWER).split(" "):
            event({"type": "response.output_text.delta", "delta": word + " "})
        if holding:
            self.server.holding.set()
            self.server.release.wait(timeout=60)
            return
        event({"type": "response.completed", "response": {}})

    def log_message(self, *args):
        pass


class Fatal(Exception):
    """The journey cannot go on: a crash, a missing window, no tool."""


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def page(name, title, extra=""):
    body = (
        "<!doctype html><html><head><meta charset=utf-8><title>%s</title>"
        "<style>html,body{margin:0;height:100%%;background:%s}"
        "a{position:fixed;inset:0;display:block;color:#fff;font:32px sans-serif;padding:40px}</style>"
        "</head><body>%s</body></html>" % (title, hex_colour(COLOURS[name]), extra)
    )
    return body.encode()


PAGES = {
    "/a": page("a", "Journey A"),
    "/b": page("b", "Journey B"),
    "/c": page("c", "Journey C"),
    "/downloads": page("downloads", "Journey Downloads",
                       '<a id=report href="/files/%s">Download the report</a>' % DOWNLOAD_NAME),
    "/e": page("e", "Journey E"),
    "/typed": page("typed", "Journey Typed"),
    # Long enough for reader mode.
    "/article": page("article", "Journey Article", "<article><h1>An article</h1>%s</article>" % (
        "<p>%s</p>" % ("The journey goes on through a paragraph that reader mode gladly shows. " * 5) * 6)),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        self.server.requested.append(path)
        if path in PAGES:
            self.reply(200, "text/html; charset=utf-8", PAGES[path])
        elif path == "/files/" + DOWNLOAD_NAME:
            # A type the page cannot show: that, not the header alone, makes it a download.
            self.reply(200, "application/octet-stream", DOWNLOAD_BODY,
                       {"Content-Disposition": 'attachment; filename="%s"' % DOWNLOAD_NAME})
        else:
            self.reply(404, "text/plain", b"not here\n")

    def reply(self, status, content_type, body, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def wait_until(predicate, timeout=STEP_TIMEOUT, interval=POLL):
    """The predicate's first true value, or None once the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Screen:
    """One screenshot of the X root window as RGB bytes."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def parse_ppm(data):
        fields, index = [], 0
        while len(fields) < 4:
            while data[index:index + 1].isspace():
                index += 1
            if data[index:index + 1] == b"#":
                index = data.index(b"\n", index)
                continue
            end = index
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[index:end])
            index = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("unexpected screenshot format")
        width, height = int(fields[1]), int(fields[2])
        index += 1
        return Screen(width, height, data[index:index + width * height * 3])

    def rgb(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    @staticmethod
    def near(rgb, colour, tolerance=40):
        return all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))

    def share(self, colour, box, step=8):
        """The share of sampled pixels in the box (x, y, w, h) close to the colour."""
        x0, y0, w, h = box
        hits = total = 0
        for y in range(max(y0, 0), min(y0 + h, self.height), step):
            for x in range(max(x0, 0), min(x0 + w, self.width), step):
                total += 1
                hits += self.near(self.rgb(x, y), colour)
        return hits / total if total else 0.0

    def runs(self, y, x0, x1):
        """The row y between x0 and x1 as runs [(name, start, end)] of page colours."""
        result = []
        for x in range(max(x0, 0), min(x1, self.width)):
            rgb = self.rgb(x, y)
            name = next((n for n, c in COLOURS.items() if self.near(rgb, c)), None)
            if result and result[-1][0] == name and result[-1][2] == x:
                result[-1] = (name, result[-1][1], x + 1)
            else:
                result.append((name, x, x + 1))
        return [r for r in result if r[0] and r[2] - r[1] >= 40]


class Journey:
    def __init__(self, orvane, cloud, artifacts):
        self.orvane = os.path.abspath(orvane)
        self.cloud = os.path.abspath(cloud)
        self.artifacts = artifacts
        self.root = tempfile.mkdtemp(prefix="orvane-journey-")
        self.failures = []
        self.steps = []
        self.started = []  # every process this test started, to end them
        self.shot = 0
        self.launches = 0
        self.app = None  # the running primary instance
        self.window = None
        self.env = None
        self.first_run_left_page = False  # the first run ended on a tab other than the page asked for
        self.window_manager = None

    # --- reporting ------------------------------------------------------------------

    def log(self, text):
        print("[journey %6.1fs] %s" % (time.monotonic() - self.t0, text), flush=True)

    def expect(self, condition, step, message):
        if not condition:
            self.failures.append("%s: %s" % (step, message))
            self.log("FAILED %s: %s" % (step, message))
            self.screenshot("failed-" + step)
        return bool(condition)

    # --- environment ----------------------------------------------------------------

    def prepare(self):
        for tool in ("xdotool", "xprop", "Xvfb", "dbus-daemon", "import", "openbox"):
            if not shutil.which(tool):
                raise Fatal("%s is not installed (scripts/deps.txt)" % tool)
        if not os.access(self.orvane, os.X_OK):
            raise Fatal("no program at %s" % self.orvane)
        if not os.access(self.cloud, os.X_OK):
            raise Fatal("no hosted service at %s" % self.cloud)
        os.makedirs(self.artifacts, exist_ok=True)
        for old in os.listdir(self.artifacts):
            if old.endswith((".png", ".stderr", ".log")):
                os.remove(os.path.join(self.artifacts, old))
        dirs = {name: os.path.join(self.root, name) for name in
                ("config", "data", "cache", "state", "home", "runtime", "downloads")}
        for path in dirs.values():
            os.makedirs(path, mode=0o700)
        self.downloads = dirs["downloads"]
        with open(os.path.join(dirs["config"], "user-dirs.dirs"), "w") as out:
            out.write('XDG_DOWNLOAD_DIR="%s"\n' % self.downloads)
        self.workspace_file = os.path.join(dirs["data"], "Orvane", "OrvaneSession.sqlite")
        self.history_file = os.path.join(dirs["data"], "Orvane", "OrvaneHistory.sqlite")
        self.preferences_file = os.path.join(dirs["config"], "Orvane", "preferences.json")

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.requested = []
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

        self.provider = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ProviderHandler)
        self.provider.asked = []
        self.provider.holding = threading.Event()
        self.provider.release = threading.Event()
        self.provider.daemon_threads = True
        threading.Thread(target=self.provider.serve_forever, daemon=True).start()
        key_file = os.path.join(self.root, "provider-key")
        with open(key_file, "w") as out:
            out.write("key = sk-journey-stand-in\nurl = http://127.0.0.1:%d/v1\n" % self.provider.server_address[1])
        os.chmod(key_file, 0o600)
        cloud_base = self.start_cloud_service(os.path.join(self.root, "cloud"), key_file)
        # The service's address as a user sets it: a line of the preferences file.
        os.makedirs(os.path.dirname(self.preferences_file))
        with open(self.preferences_file, "w") as out:
            json.dump({"Orvane.Cloud.BaseURL": cloud_base}, out)
        display = self.start_x_server()
        bus = self.start_session_bus()
        self.start_keyring(bus, dirs)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND", "DBUS_", "GTK_", "GDK_", "ORVANE_"))}
        env.update({
            "HOME": dirs["home"],
            "XDG_CONFIG_HOME": dirs["config"],
            "XDG_DATA_HOME": dirs["data"],
            "XDG_CACHE_HOME": dirs["cache"],
            "XDG_STATE_HOME": dirs["state"],
            "XDG_RUNTIME_DIR": dirs["runtime"],
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": bus,
            "GDK_BACKEND": "x11",
            "GTK_A11Y": "none",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "G_DEBUG": "fatal-criticals",
            "G_MESSAGES_DEBUG": "app.orvane.Orvane",
            "LANG": "C.UTF-8",
            # The shipped program runs outside its test mode here: what it asks
            # of hosts beyond this machine (for the starter favorites) goes
            # to a proxy at a closed port and fails at once, never to the resolver.
            "http_proxy": "http://127.0.0.1:9", "https_proxy": "http://127.0.0.1:9",
            "no_proxy": "127.0.0.1,localhost,::1",
        })
        self.gl_finding_file = os.path.join(dirs["cache"], "Orvane", "software-gl")
        self.env = env

    def start_x_server(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.artifacts, "xvfb.log"), "w"), start_new_session=True)
        os.close(write_end)
        self.started.append(xvfb)
        number = b""
        deadline = time.monotonic() + STEP_TIMEOUT
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise Fatal("Xvfb did not start")
            try:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(POLL)
        os.close(read_end)
        return ":" + number.decode().strip()

    def first_line(self, process, name):
        """The first line a started helper writes, waiting a bounded time."""
        self.started.append(process)
        os.set_blocking(process.stdout.fileno(), False)
        line = b""
        deadline = time.monotonic() + STEP_TIMEOUT
        while not line.endswith(b"\n"):
            if time.monotonic() > deadline or process.poll() is not None:
                raise Fatal("%s did not start" % name)
            chunk = process.stdout.read()
            if chunk:
                line += chunk
            else:
                time.sleep(POLL)
        return line.decode().splitlines()[0].strip()

    def start_cloud_service(self, folder, key_file):
        """Starts the hosted service on loopback; returns its base address."""
        service = subprocess.Popen(
            [self.cloud, "--listen", "127.0.0.1:0", "--data", folder, "--provider-key-file", key_file],
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.artifacts, "orvane-cloud.log"), "w"),
            start_new_session=True)
        self.cloud_service = service
        text = self.first_line(service, "orvane-cloud")
        prefix = "orvane-cloud listening on "
        if not text.startswith(prefix):
            raise Fatal("orvane-cloud said %r" % text)
        return text[len(prefix):]

    def start_session_bus(self):
        # The program runs without accessibility (GTK_A11Y=none), but WebKit's
        # sandboxed page processes still reach for the a11y bus through a proxy
        # and, racing its start, now and then log a GLib critical of their own.
        # This bus cannot start the a11y bus, so they find none and give up at
        # once; the desktop's other services stay activatable.
        services = os.path.join(self.root, "bus-services")
        os.makedirs(services)
        with open(os.path.join(services, "org.a11y.Bus.service"), "w") as out:
            out.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=/bin/false\n")
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as out:
            out.write(SESSION_BUS_CONFIG % services)
        bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1",
             "--address=unix:path=" + os.path.join(self.root, "bus")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        return self.first_line(bus, "dbus-daemon")

    def start_keyring(self, bus, dirs):
        """An unlocked keyring of the test's own on its bus, for the session token."""
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus, XDG_DATA_HOME=dirs["data"],
                   XDG_RUNTIME_DIR=dirs["runtime"], HOME=dirs["home"])
        keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(os.path.join(self.artifacts, "keyring.log"), "w"),
            start_new_session=True)
        # The password on stdin makes and unlocks the login keyring, so nothing asks for one.
        keyring.stdin.write(b"orvane-journey")
        keyring.stdin.close()
        self.started.append(keyring)

        def owned():
            answer = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                 "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
                env=env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
            return "true" in answer.stdout
        if not wait_until(lambda: keyring.poll() is None and owned()):
            raise Fatal("gnome-keyring-daemon did not start")

    def url(self, path):
        return self.base + path

    # --- the program ----------------------------------------------------------------

    def launch(self, *arguments):
        """Starts build/orvane; its output goes to an artifact file."""
        self.launches += 1
        name = "orvane-%d" % self.launches
        stderr_path = os.path.join(self.artifacts, name + ".stderr")
        # GLib writes info lines to stdout: they join the stderr artifact.
        output = open(stderr_path, "w")
        process = subprocess.Popen([self.orvane, *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=output, start_new_session=True)
        process.name, process.stderr_path = name, stderr_path
        self.started.append(process)
        self.log("started %s (pid %d) %s" % (name, process.pid, " ".join(arguments)))
        return process

    def stderr_of(self, process):
        try:
            with open(process.stderr_path, errors="replace") as text:
                return text.read()
        except OSError:
            return ""

    def check_stderr(self, process, step):
        criticals = [line for line in self.stderr_of(process).splitlines() if "CRITICAL" in line]
        self.expect(not criticals, step, "%s wrote criticals:\n    %s" % (process.name, "\n    ".join(criticals[:10])))

    def describe_exit(self, process):
        code = process.returncode
        if code is None:
            return "still running"
        if code < 0:
            return "killed by signal %s" % signal.Signals(-code).name
        return "exit status %d" % code

    def require_alive(self, step):
        if self.app.poll() is not None:
            tail = "\n".join(self.stderr_of(self.app).splitlines()[-25:])
            self.failures.append("%s: the program ended (%s)" % (step, self.describe_exit(self.app)))
            self.screenshot("crashed-" + step)
            raise Fatal("the program ended during '%s' (%s); its stderr ends with:\n%s"
                        % (step, self.describe_exit(self.app), tail))

    def hand_over(self, path, step):
        """Runs the program a second time with an address, as another program would."""
        other = self.launch(self.url(path))
        try:
            other.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            other.kill()
            other.wait()
            self.expect(False, step, "the second instance did not hand %s over and end in time" % path)
        else:
            self.expect(other.returncode == 0, step,
                        "the second instance ended with %s" % self.describe_exit(other))
        self.check_stderr(other, step)
        self.require_alive(step)

    def end(self, process, how, step, timeout=STEP_TIMEOUT):
        process.send_signal(how)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            self.expect(False, step, "%s did not end within %.0f s of %s"
                        % (process.name, timeout, signal.Signals(how).name))
            return
        if how == signal.SIGTERM:
            self.expect(process.returncode == 0, step,
                        "%s ended with %s after SIGTERM" % (process.name, self.describe_exit(process)))
        self.check_stderr(process, step)

    # --- windows and input ------------------------------------------------------------

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                                timeout=STEP_TIMEOUT)
        if check and result.returncode != 0:
            raise Fatal("xdotool %s failed: %s" % (" ".join(arguments), result.stderr.strip()))
        return result.stdout

    def visible_windows(self):
        """The program's mapped top-level windows as {id: (x, y, w, h)}, small helpers left out."""
        # The X server is the test's own: every browser window on it is the program's.
        ids = self.xdotool("search", "--onlyvisible", "--class", "orvane", check=False).split()
        windows = {}
        for wid in ids:
            shell = self.xdotool("getwindowgeometry", "--shell", wid, check=False)
            geometry = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
            try:
                box = tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue
            if box[2] >= 400 and box[3] >= 300:
                windows[wid] = box
        return windows

    def find_window(self, step):
        """Waits for the running program's browser window and gives it the keyboard."""
        found = wait_until(lambda: self.app.poll() is not None or self.visible_windows(), timeout=20)
        self.require_alive(step)
        if not found:
            raise Fatal("%s: no browser window appeared within 20 s" % step)
        # Let a restored window or two finish appearing before counting.
        time.sleep(1.0)
        windows = self.visible_windows()
        self.window, self.box = next(iter(windows.items()))
        self.log("window %s at %s (%d visible)" % (self.window, self.box, len(windows)))
        self.focus()
        return windows

    def focus(self):
        if self.window_manager:
            self.xdotool("windowactivate", self.window, check=False)
        else:
            # No window manager: the window gets the X input focus directly.
            self.xdotool("windowraise", self.window, check=False)
            self.xdotool("windowfocus", self.window, check=False)
        wait_until(lambda: self.xdotool("getwindowfocus", check=False).strip() == self.window, timeout=3)

    def key(self, *keys):
        self.focus()
        self.xdotool("key", "--clearmodifiers", "--delay", "60", *keys)

    def sign_in_window(self):
        """The id of the sign-in window, once it is up; None otherwise."""
        ids = self.xdotool("search", "--onlyvisible", "--name", "^Sign In", check=False).split()
        return ids[0] if ids else None

    def sign_in_on_the_page(self, step):
        """Makes the journey's account on the sign-in page, typed as a user would."""
        page = wait_until(self.sign_in_window, timeout=STEP_TIMEOUT)
        self.require_alive(step)
        if not self.expect(page, step, "no sign-in window opened"):
            return
        self.xdotool("windowraise", page, check=False)
        self.xdotool("windowfocus", page, check=False)
        wait_until(lambda: self.xdotool("getwindowfocus", check=False).strip() == page, timeout=3)
        # The page's own first field has the keys once it has loaded.
        time.sleep(2.0)
        self.screenshot("sign-in-page")
        self.xdotool("type", "--delay", "40", ACCOUNT_NAME)
        self.xdotool("key", "Tab")
        self.xdotool("type", "--delay", "40", ACCOUNT_PASSWORD)
        # Past "Sign In" to "Create Account".
        self.xdotool("key", "--delay", "120", "Tab", "Tab", "Return")
        self.expect(wait_until(lambda: not self.sign_in_window(), timeout=STEP_TIMEOUT), step,
                    "the sign-in window is still open")
        self.focus()

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.15)
        self.xdotool("click", "1")

    def screen(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=STEP_TIMEOUT).stdout
        return Screen.parse_ppm(data)

    def screenshot(self, label):
        if not self.env:
            return
        self.shot += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self.shot, label))
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                       timeout=STEP_TIMEOUT)

    def content_box(self):
        """The window's area right of the docked sidebar, where pages show."""
        x, y, w, h = self.box
        return (x + 260, y + 20, w - 280, h - 40)

    def showing(self, name, share=0.3):
        """Whether the named page covers a good part of the content area."""
        return self.screen().share(COLOURS[name], self.content_box()) >= share

    def wait_showing(self, name, step, timeout=STEP_TIMEOUT):
        shown = wait_until(lambda: self.app.poll() is None and self.showing(name), timeout=timeout)
        self.require_alive(step)
        return bool(shown)

    # --- the workspace as stored --------------------------------------------------------

    def read(self, path, *queries):
        """The rows of each query (SQL, then its parameters) read from a database file; None while unreadable."""
        if not os.path.exists(path):
            return None
        try:
            db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=2)
            try:
                return [db.execute(*query).fetchall() for query in queries]
            finally:
                db.close()
        except sqlite3.Error as error:
            self.log("%s not readable yet: %s" % (os.path.basename(path), error))
            return None

    def stored(self):
        """(tab paths, session row) as the workspace database holds them now."""
        found = self.read(self.workspace_file, ("SELECT urlString FROM PersistedBrowserTab",),
                          ("SELECT splitTabIDs, splitPaneRatios, splitLayout, isSplitViewEnabled "
                           "FROM PersistedSessionState",))
        if found is None:
            return None
        rows, session = found
        paths = sorted(u[len(self.base):] for (u,) in rows if u and u.startswith(self.base))
        return paths, session

    def stored_paths(self):
        state = self.stored()
        return state[0] if state else None

    def wait_stored(self, predicate, timeout=STEP_TIMEOUT):
        return wait_until(lambda: (lambda s: s is not None and predicate(s))(self.stored()), timeout=timeout)

    # --- the steps ------------------------------------------------------------------

    def step(self, name, function):
        self.log("--- %s" % name)
        before = len(self.failures)
        try:
            function(name)
        finally:
            self.steps.append((name, len(self.failures) == before))
        self.screenshot(name)

    def first_launch(self, step):
        self.app = self.launch(self.url("/a"))
        windows = self.find_window(step)
        self.expect(len(windows) == 1, step, "%d windows opened for one address" % len(windows))
        self.screenshot("first-window")
        # Docks match the window to the desktop entry by its class.
        with open(os.path.join(SOURCE_ROOT, "resources", "app.orvane.Orvane.desktop.in")) as entry:
            entry_class = re.search(r"^StartupWMClass=(.*)$", entry.read(), re.M).group(1)
        wm_class = subprocess.run(["xprop", "-id", self.window, "WM_CLASS"], env=self.env, capture_output=True,
                                  text=True, timeout=STEP_TIMEOUT).stdout
        self.expect(re.findall(r'"([^"]*)"', wm_class) == [entry_class, entry_class], step,
                    "the window's class %r is not the desktop entry's %r" % (wm_class.strip(), entry_class))

    def pass_first_screen(self, step):
        """Gets past the first run of a fresh profile, to the browser with page A.

        Welcome (Return presses "Begin Setup"), skip the import, name the first
        Space "Personal", "Not Now" on the account step, then past the tour.
        """
        self.expect(self.get_past_first_screen("a", step), step, "page A is not shown after the first run")

    def onboarding_step(self):
        """The first-run step stored for the next launch; None when none is stored."""
        try:
            with open(self.preferences_file) as source:
                return json.load(source).get("Orvane.InitialOnboarding.Step")
        except (OSError, ValueError, AttributeError):
            return None

    def setup_rail_foot(self):
        """The middle of the last button of the setup card's left column.

        The card is centred in the window: its width is the window's less 64
        within 720..1080, its height less 64 within 480..680; the column is 40%
        of the card within 330..430, inset 38, its last button 36 high."""
        x, y, w, h = self.box
        card_w = min(max(w - 64, 720), 1080)
        card_h = min(max(h - 64, 480), 680)
        rail = min(max(card_w * 0.4, 330), 430)
        left = x + (w - card_w) / 2
        bottom = y + (h + card_h) / 2
        return int(left + rail / 2), int(bottom - 38 - 18)

    def get_past_first_screen(self, page, step):
        """Walks the first-run steps with real input; true once the page shows."""
        self.wait_painted(step)
        if self.onboarding_step() is None and self.showing(page):
            self.log("no first-run screen shown")
            return True

        def welcome():
            self.key("Return")

        def import_data():
            self.click(*self.setup_rail_foot())

        def space():
            # The name field has the keyboard; the form's button sits at the column's foot.
            self.key("ctrl+a")
            self.xdotool("type", "--delay", "40", "Personal")
            # A little aside from the last click: a pointer that does not move never syncs.
            x, y = self.setup_rail_foot()
            self.click(x + 8, y)

        def account():
            # Return presses the prominent "Sign In to Orvane": the service's
            # own page opens in a window of the program's, the name field first.
            self.key("Return")
            self.sign_in_on_the_page(step)

        def tour():
            # The bubble's button has the keyboard: Return goes Next through the tips
            # and Done on the last; closing the tour's welcome tab ends the tour too.
            for _ in range(5):
                self.key("Return")
                if wait_until(lambda: self.onboarding_step() != "tour", timeout=2):
                    return
            self.key("ctrl+w")

        actions = {"welcome": welcome, "importData": import_data, "space": space, "account": account,
                   "tour": tour}
        for _ in range(8):
            current = self.onboarding_step()
            if current is None:
                break
            if current not in actions:
                self.log("unknown first-run step %r" % current)
                return False
            self.screenshot("first-run-%s-%s" % (current, step))
            actions[current]()
            if not wait_until(lambda: self.app.poll() is not None or self.onboarding_step() != current,
                              timeout=20 if current == "account" else 5):
                self.log("the first-run step %s did not move on" % current)
                self.require_alive(step)
                return False
            self.require_alive(step)
            self.log("first-run step %s passed" % current)
        if self.wait_showing(page, step, timeout=5):
            return True
        self.first_run_left_page = True
        # The first run left another tab selected: Control-<digit> reaches the page's tab.
        # A favorite picked on the way starts loading and can hold the next key back:
        # two rounds, with room for each page to paint.
        for digit in "123456789" * 2:
            self.key("ctrl+" + digit)
            if self.wait_showing(page, step, timeout=5):
                self.log("page %s selected with Control-%s after the first run" % (page, digit))
                return True
        return False

    def first_run_ends_on_started_page(self, step):
        """The first run, started with page A's address, ended on A's own tab, which loaded once."""
        history_file = os.path.join(os.path.dirname(self.workspace_file), "OrvaneHistory.sqlite")

        def visits_of_a():
            found = self.read(history_file, ("SELECT count(*) FROM PersistedHistoryVisit WHERE urlString = ?",
                                             (self.url("/a"),)))
            return found and found[0][0][0]

        self.expect(not self.first_run_left_page, step,
                    "the first run ended on another tab; page A was reached with Control-<digit>")
        # Each load that finishes is a visit; a second load behind the cards would be another.
        wait_until(lambda: visits_of_a(), timeout=5)
        visits = visits_of_a()
        self.expect(visits == 1, step, "page A loaded %s times for one first run" % visits)
        # The tour's end loads nothing the user did not open.
        pages = [path for path in self.server.requested if path in PAGES]
        self.expect(pages == ["/a"], step, "the page server was asked for %s during the first run" % pages)

        def ending():
            found = self.read(self.workspace_file,
                              ("SELECT activeTabID FROM PersistedSessionState WHERE id = 'main'",),
                              ("SELECT id, urlString, isFavorite, hasBeenActivated FROM PersistedBrowserTab",))
            if not found or not found[0]:
                return None
            active, tabs = found[0][0][0], found[1]
            shown = next((url for tab_id, url, _, _ in tabs if tab_id == active), None)
            opened = [url for _, url, favorite, activated in tabs if favorite and activated]
            return shown, opened

        state = wait_until(lambda: (lambda e: e if e and e[0] == self.url("/a") else None)(ending()), timeout=5)
        state = state or ending()
        self.expect(state and state[0] == self.url("/a"), step,
                    "the first run ended on %s, not on the started page A" % (state and state[0]))
        self.expect(state and not state[1], step,
                    "the first run selected starter favorites nobody opened: %s" % (state and state[1]))

    def wait_painted(self, step):
        """Waits until the window has drawn more than a black surface."""
        painted = wait_until(lambda: self.app.poll() is not None or
                             self.screen().share((0, 0, 0), self.box, step=16) < 0.5)
        self.require_alive(step)
        if not painted:
            raise Fatal("%s: the window stayed black" % step)

    def hand_over_addresses(self, step):
        self.hand_over("/b", step)
        self.expect(self.wait_showing("b", step), step, "the handed-over page B is not shown")
        self.hand_over("/c", step)
        self.expect(self.wait_showing("c", step), step, "the handed-over page C is not shown")
        self.expect(self.wait_stored(lambda s: {"/a", "/b", "/c"} <= set(s[0])), step,
                    "the workspace does not hold tabs A, B and C: %s" % self.stored_paths())

    def switch_and_close_tabs(self, step):
        # Control-<digit> picks the sidebar's tab of that place; A's place depends on the
        # sidebar's order (the starter favorites come first), so try them all.
        for digit in "123456789":
            self.key("ctrl+" + digit)
            if self.wait_showing("a", step, timeout=3):
                self.log("Control-%s switched to tab A" % digit)
                break
        else:
            self.expect(False, step, "none of Control-1..3 switched to tab A")
            return
        self.require_alive(step)
        self.key("ctrl+w")
        closed = self.wait_stored(lambda s: "/a" not in s[0] and {"/b", "/c"} <= set(s[0]))
        self.require_alive(step)
        self.expect(closed, step, "closing tab A: the workspace holds %s" % self.stored_paths())
        self.expect(wait_until(lambda: not self.showing("a", share=0.05)), step, "page A still shows after Control-W")

    def show_with_digits(self, name, step):
        """Shows the page with Control-<digit>, the sidebar's tab of that place."""
        for digit in "123456789":
            if self.showing(name):
                return True
            self.key("ctrl+" + digit)
            wait_until(lambda: self.showing(name), timeout=2)
            self.require_alive(step)
        return self.showing(name)

    def active_row_bands(self, first, second, step):
        """The sidebar rows of two pages: where the sidebar changes when the active tab does."""
        x, y, w, h = self.box
        column = range(x + 150, x + 200, 5)
        if not self.show_with_digits(first, step):
            return None
        time.sleep(0.5)
        one = self.screen()
        if not self.show_with_digits(second, step):
            return None
        time.sleep(0.5)
        two = self.screen()
        changed = [py for py in range(y + 60, y + h - 60)
                   if any(not Screen.near(one.rgb(px, py), two.rgb(px, py), tolerance=6) for px in column)]
        bands = []
        for py in changed:
            if bands and py - bands[-1][1] <= 2:
                bands[-1][1] = py
            else:
                bands.append([py, py])
        bands = [(a + b) // 2 for a, b in bands if b - a >= 12]
        self.log("rows that changed with the active tab: %s" % bands)
        if len(bands) != 2:
            return None
        # The second page's row now wears the highlight the first one's wore before.
        probe = x + 175
        a, b = bands
        if Screen.near(two.rgb(probe, a), one.rgb(probe, b), tolerance=10):
            return {second: a, first: b}
        return {second: b, first: a}

    def choose_menu_item(self, x, y, index, count):
        """Right-clicks (x, y) and clicks entry `index` of the `count` entries of the menu that opens."""
        self.xdotool("mousemove", str(x), str(y))
        # The row's hover look is in both pictures; only the menu differs.
        time.sleep(0.5)
        before = self.screen()
        self.xdotool("click", "3")
        time.sleep(0.6)
        after = self.screen()
        # The menu is the changed area that opened at the pointer.
        changed = [(px, py) for py in range(max(y - 20, 0), min(y + 400, after.height), 2)
                   for px in range(max(x - 240, 0), min(x + 240, after.width), 4)
                   if not Screen.near(before.rgb(px, py), after.rgb(px, py), tolerance=6)]
        if not changed:
            return False
        top = min(py for _, py in changed)
        bottom = max(py for _, py in changed)
        left = min(px for px, _ in changed)
        right = max(px for px, _ in changed)
        self.log("menu at (%d, %d)-(%d, %d)" % (left, top, right, bottom))
        self.click((left + right) // 2, top + (bottom - top) * (2 * index + 1) // (2 * count))
        return True

    def split_and_drag(self, step):
        # C active, then "Open in Split View" from B's row menu: B and C side by side.
        rows = self.active_row_bands("b", "c", step)
        if not self.expect(rows, step, "the sidebar rows of pages B and C were not found"):
            return
        self.screenshot("before-split-menu")
        # Add to Favorites, Pin Tab, Duplicate Tab, Open in Split View, Close Tab.
        if not self.expect(self.choose_menu_item(self.box[0] + 110, rows["b"], 3, 5), step,
                           "no menu opened on B's row"):
            return
        x, y, w, h = self.box
        row = y + h // 2

        def two_panes():
            runs = self.screen().runs(row, x + 240, x + w)
            names = [r[0] for r in runs]
            return runs if len(runs) == 2 and set(names) == {"b", "c"} else None

        panes = wait_until(two_panes)
        self.require_alive(step)
        if not self.expect(panes, step, "split view did not show pages B and C side by side"):
            return
        self.screenshot("split-open")
        (left, left_start, left_end), (right, right_start, right_end) = panes
        divider = (left_end + right_start) // 2
        distance = 120
        self.log("panes %s [%d, %d) and %s [%d, %d); divider at %d" %
                 (left, left_start, left_end, right, right_start, right_end, divider))
        # The split's own first save must be in before the drag, or it would pass for the drag's.
        split_saved = self.wait_stored(lambda s: any(e and r for _, r, _, e in s[1]))
        before = self.stored()
        self.expect(split_saved, step, "the open split was not stored: %s" % (before and before[1]))
        self.xdotool("mousemove", "--sync", str(divider), str(row))
        time.sleep(0.3)
        self.xdotool("mousedown", "1")
        # --sync waits for the pointer to move, so never "move" it where it is.
        for moved in range(10, distance + 1, 10):
            self.xdotool("mousemove", "--sync", str(divider + moved), str(row))
            time.sleep(0.03)
        time.sleep(0.2)
        self.xdotool("mouseup", "1")
        self.xdotool("mousemove", str(x + w - 40), str(y + 40))

        def moved_panes():
            runs = two_panes()
            return runs if runs and abs(runs[0][2] - left_end) >= 4 else None

        after = wait_until(moved_panes, timeout=5) or two_panes()
        self.require_alive(step)
        if not self.expect(after, step, "the split panes are gone after the drag"):
            return
        moved = after[0][2] - left_end
        self.log("left pane's edge moved %d px for a %d px drag" % (moved, distance))
        self.expect(abs(moved - distance) <= 4, step,
                    "dragging the divider %d px moved the pane edge %d px" % (distance, moved))
        # Leaving the window saves at once; the ratios stored follow the drag.
        lengths = (left_end - left_start, right_end - right_start)
        expected = (lengths[0] + distance) / float(sum(lengths))

        def ratios_saved(state):
            for split_ids, ratios, layout, enabled in state[1]:
                if enabled and ratios and ratios != (before[1][0][1] if before and before[1] else None):
                    return True
            return False

        saved = self.wait_stored(ratios_saved)
        state = self.stored()
        self.expect(saved, step, "no changed split ratios stored after the drag: %s" % (state and state[1]))
        if saved:
            ratios_text = next(r for _, r, _, e in state[1] if e and r)
            first = self.first_ratio(ratios_text)
            self.log("stored split ratios %r (expected first near %.3f)" % (ratios_text, expected))
            self.expect(first is not None and abs(first - expected) <= 0.03, step,
                        "stored first pane ratio %r, expected about %.3f for a %d px drag"
                        % (ratios_text, expected, distance))

    @staticmethod
    def first_ratio(text):
        for token in text.replace("[", " ").replace("]", " ").replace(",", " ").split():
            try:
                return float(token)
            except ValueError:
                continue
        return None

    def download(self, step):
        self.hand_over("/downloads", step)
        if not self.expect(self.wait_showing("downloads", step), step, "the downloads page is not shown"):
            return
        box = self.content_box()
        # The page is one link from edge to edge.
        self.click(box[0] + box[2] // 2, box[1] + box[3] // 2)
        target = os.path.join(self.downloads, DOWNLOAD_NAME)

        def arrived():
            try:
                with open(target, "rb") as data:
                    return data.read() == DOWNLOAD_BODY
            except OSError:
                return False

        done = wait_until(arrived)
        self.require_alive(step)
        self.expect(done, step, "%s did not arrive whole in the download folder (it holds %s; served: %s)"
                    % (DOWNLOAD_NAME, os.listdir(self.downloads),
                       [p for p in self.server.requested if p.startswith("/files/")]))

    def expected_tabs_stored(self, step):
        """The tabs the journey has opened and not closed, as stored."""
        want = {"/b", "/c", "/downloads"}
        stored = self.wait_stored(lambda s: want <= set(s[0]) and "/a" not in s[0])
        self.expect(stored, step, "the workspace holds %s, expected %s" % (self.stored_paths(), sorted(want)))
        return self.stored_paths() or []

    def quit_and_relaunch(self, step):
        tabs = self.expected_tabs_stored(step)
        self.end(self.app, signal.SIGTERM, step)
        self.expect(self.stored_paths() == tabs, step,
                    "after SIGTERM the workspace holds %s, before it held %s" % (self.stored_paths(), tabs))
        # Where the first launch found a software GL driver (as on Xvfb), the
        # relaunch draws without opening GL at all, and must still show its pages.
        software_gl = os.path.exists(self.gl_finding_file)
        self.log("the first launch %s a software GL driver" % ("found" if software_gl else "did not find"))
        self.app = self.launch()
        windows = self.find_window(step)
        self.screenshot("relaunched")
        self.expect(len(windows) == 1, step, "%d browser windows came back from one" % len(windows))
        self.after_relaunch(step, "downloads")
        if software_gl:
            self.expect("without GL: the last start found a software GL driver" in self.stderr_of(self.app), step,
                        "the relaunch opened GL although the first launch found a software driver")
        time.sleep(1.0)
        self.require_alive(step)
        self.expect(self.stored_paths() == tabs, step,
                    "after the relaunch the workspace holds %s, before it held %s" % (self.stored_paths(), tabs))

    def after_relaunch(self, step, active):
        """The relaunched window shows the browser with the active page, no first-run screen again."""
        self.wait_painted(step)
        if self.wait_showing(active, step, timeout=5):
            return
        # The first-run screen again? Pass it so the journey can go on.
        passed = self.get_past_first_screen(active, step)
        self.expect(False, step, "the relaunched window shows %s instead of the last active page (%s)"
                    % ("the first-run screen again" if passed else "neither it nor a first-run screen", active))

    def change_then_kill(self, step):
        self.hand_over("/e", step)
        self.expect(self.wait_showing("e", step), step, "the handed-over page E is not shown")
        time.sleep(2.0)
        self.require_alive(step)
        self.end(self.app, signal.SIGKILL, step)
        self.expect("/e" in (self.stored_paths() or []), step,
                    "two seconds after page E was opened the workspace holds %s, without it"
                    % self.stored_paths())
        self.app = self.launch()
        windows = self.find_window(step)
        self.screenshot("relaunched-after-kill")
        self.expect(len(windows) == 1, step, "%d browser windows came back from one" % len(windows))
        self.expect(self.wait_stored(lambda s: "/e" in s[0], timeout=3), step,
                    "after kill -9 and a relaunch the workspace holds %s, without page E" % self.stored_paths())
        self.after_relaunch(step, "e")

    def visits(self):
        """The history visits stored now, as (address, count) pairs; None when unreadable."""
        if not os.path.exists(self.history_file):
            return None
        try:
            db = sqlite3.connect("file:%s?mode=ro" % self.history_file, uri=True, timeout=2)
            try:
                return sorted(db.execute("SELECT urlString, COUNT(*) FROM PersistedHistoryVisit "
                                         "GROUP BY urlString").fetchall())
            finally:
                db.close()
        except sqlite3.Error as error:
            self.log("history not readable yet: %s" % error)
            return None

    def type_local_address(self, step):
        """Ctrl+T, then a page of this machine typed without a scheme, as a developer would."""
        typed = "127.0.0.1:%d/typed" % self.server.server_address[1]
        self.key("ctrl+t")
        time.sleep(0.8)
        self.xdotool("type", "--delay", "40", typed)
        time.sleep(0.3)
        self.key("Return")
        self.expect(self.wait_showing("typed", step), step,
                    "%s typed without a scheme did not open the page (an https error page?)" % typed)
        self.expect(self.wait_stored(lambda s: "/typed" in s[0]), step,
                    "the workspace holds %s, without the typed page" % self.stored_paths())

    def restart_adds_no_visit(self, step):
        """A restart brings the tabs back; History gains no visit for them."""
        before = wait_until(lambda: (lambda v: v if v and any(u.endswith("/typed") for u, _ in v) else None)
                            (self.visits()))
        self.expect(before, step, "no visit of the typed page stored: %s" % self.visits())
        self.end(self.app, signal.SIGTERM, step)
        self.app = self.launch()
        self.find_window(step)
        self.after_relaunch(step, "typed")
        # Long enough for the restored page's load to have finished and been written.
        time.sleep(2.0)
        self.require_alive(step)
        after = self.visits()
        self.expect(after == before, step, "the restart changed the history from %s to %s" % (before, after))

    def hostile_page(self, step):
        """A page plants windows no page may open and loops on alert(); the restart opens cleanly."""
        # Far from every other page's colour: the typed page that takes its place is orange.
        COLOURS["hostile"] = (20, 190, 200)
        PAGES["/hostile"] = page(
            "hostile", "Journey Hostile",
            "<a id=go href='#'>Sign in</a><script>"
            "function loop() { for (let i = 0; i < 500; ++i) alert('Journey alert ' + i); }"
            "document.getElementById('go').onclick = function (event) { event.preventDefault();"
            " window.open('data:text/html,<title>Sign in</title><form><input type=password></form>');"
            " window.open('file:///etc/hostname');"
            " localStorage.setItem('looping', '1'); loop(); };"
            "if (localStorage.getItem('looping')) setTimeout(loop, 300);"
            "</script>")

        def stored_addresses():
            try:
                db = sqlite3.connect("file:%s?mode=ro" % self.workspace_file, uri=True, timeout=2)
                try:
                    return [u for (u,) in db.execute("SELECT urlString FROM PersistedBrowserTab") if u]
                finally:
                    db.close()
            except sqlite3.Error:
                return None

        def planted():
            return [u for u in stored_addresses() or [] if u.startswith(("data:", "file:"))]

        def locked():
            """Whether a dialog's light card lies at the top middle of the content area, on a dimmed page."""
            x, y, w, h = self.content_box()
            shot, card, middle = self.screen(), (246, 245, 250), x + w // 2
            sides = [(middle + dx, y + 80, 60, 200) for dx in (-380, 320)]
            return (shot.share(card, (middle - 100, y + 80, 200, 200)) >= 0.3 and
                    all(shot.share(card, side) < 0.1 for side in sides))

        # The page shown before, which Control-Tab goes back to.
        screen = self.screen()
        before = next((n for n, c in COLOURS.items() if screen.share(c, self.content_box()) >= 0.3), None)
        self.hand_over("/hostile", step)
        if not self.expect(self.wait_showing("hostile", step), step, "the hostile page is not shown"):
            return
        box = self.content_box()
        # Aside from the middle, where the pointer may rest since the download: it must move.
        self.click(box[0] + box[2] // 2 + 40, box[1] + box[3] // 2 + 30)
        shown = wait_until(lambda: self.app.poll() is not None or locked())
        self.require_alive(step)
        if not self.expect(shown, step, "no dialog lies over the page after its alert()"):
            return
        self.screenshot("hostile-dialog")
        time.sleep(1.0)  # past the autosave
        self.expect(not planted(), step, "the page planted tabs: %s" % planted())

        # The rest of the window works while the page waits; its dialog waits with it.
        self.key("ctrl+Tab")
        self.expect(before is None or self.wait_showing(before, step), step,
                    "Control-Tab does not show page %s while the dialog waits" % before)
        self.key("ctrl+Tab")
        back = wait_until(locked)
        self.require_alive(step)
        if not self.expect(back, step, "the page's dialog is gone after switching back to its tab"):
            return
        # OK on the first; the second offers to stop the page's dialogs.
        self.key("Return")
        time.sleep(0.8)
        self.screenshot("hostile-second-dialog")
        self.key("shift+Tab", "space", "Tab", "Return")
        self.expect(self.wait_showing("hostile", step), step, "stopping the page's dialogs did not end the loop")

        # The page is restored active and loops again at once: the window opens all the same.
        self.end(self.app, signal.SIGTERM, step)
        self.expect(not planted(), step, "after SIGTERM the workspace holds planted tabs: %s" % planted())
        self.app = self.launch()
        self.find_window(step)
        self.wait_painted(step)
        self.screenshot("hostile-relaunched")
        relocked = wait_until(lambda: self.app.poll() is not None or locked())
        self.require_alive(step)
        self.expect(relocked, step, "the restored page's dialog does not lie over its page")
        self.key("ctrl+w")
        closed = wait_until(lambda: not any(u.endswith("/hostile") for u in stored_addresses() or ["/hostile"]))
        self.require_alive(step)
        self.expect(closed, step, "Control-W did not close the tab whose dialog waits: %s" % stored_addresses())
        self.expect(wait_until(lambda: not locked() and not self.showing("hostile", share=0.05)), step,
                    "the closed tab's page still shows")

    def panel_text(self, label):
        """The words of the assistant panel at the window's right edge, read off the screen."""
        x, y, w, h = self.box
        path = os.path.join(self.artifacts, "ocr-%s.png" % label)
        subprocess.run(["import", "-window", "root", "-crop", "720x%d+%d+%d" % (h, x + w - 720, y), path],
                       env=self.env, capture_output=True, timeout=STEP_TIMEOUT)
        # One thread: tesseract's OpenMP team spin-waits, and beside other
        # busy processes a crop that takes a second took over a minute.
        text = subprocess.run(["tesseract", path, "-"], capture_output=True, text=True,
                              env=dict(os.environ, OMP_THREAD_LIMIT="1"), timeout=60).stdout
        return " ".join(text.split())

    def wait_panel_says(self, words, label, timeout=30):
        """Waits until the panel shows the words; the text last read."""
        seen = {"text": ""}

        def says():
            self.require_alive(label)
            seen["text"] = self.panel_text(label)
            return all(word.lower() in seen["text"].lower() for word in words)
        wait_until(says, timeout=timeout, interval=1.0)
        self.log("the panel reads (%s): %s" % (label, seen["text"][-120:]))
        return seen["text"]

    def ask(self, question):
        # The prompt field has the keys while the panel is open.
        self.xdotool("type", "--delay", "30", question)
        self.key("Return")

    def sign_out(self, step):
        """The Orvane menu's "Sign Out", through the menu bar's keys (F10)."""
        self.key("F10")
        time.sleep(0.5)
        self.screenshot("menu-bar")
        # The menu opens on "About Orvane"; "Settings…" and "Sign Out" follow,
        # the dividers passed over.
        self.key("Down", "Down")
        time.sleep(0.3)
        self.screenshot("sign-out-item")
        self.key("Return")

    def account_and_assistant(self, step):
        """Signed in, the assistant answers from the service; a reply the dying
        service cuts off says so; signed out, a question gets the sign-in sentence."""
        self.key("ctrl+e")
        time.sleep(1.5)
        self.ask("What is this page about?")
        answered = self.wait_panel_says(["red page"], "answer")
        self.expect("red page" in answered.lower(), step, "the panel does not show the answer: %r" % answered)
        self.expect(len(self.provider.asked) == 1, step,
                    "the provider was asked %d times for one question" % len(self.provider.asked))
        self.screenshot("assistant-answer")

        # The service dies in the middle of a reply.
        self.ask("Tell me slowly about it")
        self.expect(self.provider.holding.wait(timeout=STEP_TIMEOUT), step, "the provider was not asked to go on")
        # Its first words reach the window in a moment.
        time.sleep(1.0)
        self.screenshot("assistant-half")
        self.cloud_service.kill()
        self.cloud_service.wait()
        cut = self.wait_panel_says(["cut off"], "cut-off")
        self.expect("cut off" in cut.lower(), step, "the reply does not say it was cut off: %r" % cut)
        self.screenshot("assistant-cut-off")
        self.provider.release.set()

        self.sign_out(step)

        def signed_out():
            try:
                with open(self.preferences_file) as source:
                    return "Orvane.HasCompletedAccountChoice" not in json.load(source)
            except (OSError, ValueError):
                return False
        self.expect(wait_until(signed_out), step, "Sign Out did not forget the account")
        self.key("ctrl+e")
        time.sleep(1.0)
        self.key("ctrl+e")
        time.sleep(1.5)
        self.ask("What is this page about?")
        told = self.wait_panel_says(["sign in"], "signed-out")
        self.expect("sign in" in told.lower() and "unavailable" not in told.lower(), step,
                    "a question without a session does not get the sign-in sentence: %r" % told)
        self.screenshot("assistant-signed-out")
        self.key("ctrl+e")

    def address_return(self, step):
        """Ctrl+L, then Return on the address as it stands: the page opens again in place."""
        if not self.expect(self.showing("c"), step, "page C is not shown before Ctrl+L"):
            return
        before = list(self.server.requested)
        self.key("ctrl+l")
        time.sleep(0.8)
        self.screenshot("address-editor")
        self.key("Return")
        reopened = wait_until(lambda: self.server.requested.count("/c") > before.count("/c"))
        self.require_alive(step)
        self.expect(reopened, step, "Return did not open the current address")
        time.sleep(0.5)
        self.expect(self.wait_showing("c", step), step, "Return on the current address left page C")
        others = [p for p in self.server.requested[len(before):] if p in PAGES and p != "/c"]
        self.expect(not others, step, "Return on C's address loaded %s" % others)

    def start_window_manager(self, step):
        """openbox takes the display, as on a desktop; the journey's window stays where it is."""
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.artifacts, "openbox.log"), "w"), start_new_session=True)
        self.started.append(self.window_manager)
        # Desktops are counted once a window manager says so.
        managed = wait_until(lambda: self.xdotool("get_num_desktops", check=False).strip().isdigit())
        if not managed:
            raise Fatal("%s: openbox did not take the display" % step)
        self.require_alive(step)
        windows = self.visible_windows()
        if self.window in windows:
            self.box = windows[self.window]
        self.focus()

    def reader_then_find(self, step):
        """Reader on and off with the pointer resting on the menu bar, then Ctrl+F, under openbox."""
        self.start_window_manager(step)
        self.hand_over("/article", step)
        if not self.expect(self.wait_showing("article", step), step, "the article is not shown"):
            return
        x, y, w, h = self.box
        # On the way to the menus: on View, the bar's third menu after the program's own.
        self.xdotool("mousemove", "--sync", str(x + 170), str(y + 16))
        time.sleep(0.3)
        # Reader mode is offered once the page has been read for it: until then the key does nothing.
        on = None
        for _ in range(4):
            self.key("ctrl+shift+r")
            on = wait_until(lambda: self.app.poll() is not None or not self.showing("article", share=0.05),
                            timeout=4)
            self.require_alive(step)
            if on:
                break
        self.screenshot("reader-on")
        if not self.expect(on, step, "Ctrl+Shift+R did not show the article in reader mode"):
            return
        self.key("ctrl+shift+r")
        if not self.expect(self.wait_showing("article", step), step, "Ctrl+Shift+R again did not end reader mode"):
            return
        self.key("ctrl+f")
        box = self.content_box()
        # The pointer leaves the bar for the page.
        self.xdotool("mousemove", "--sync", str(box[0] + box[2] // 2), str(box[1] + box[3] // 2))
        time.sleep(1.0)
        self.require_alive(step)
        self.screenshot("find-after-reader")
        self.key("Escape")
        time.sleep(0.3)
        self.require_alive(step)

    def split_opens_new_tab(self, step):
        """Add Split View beside the only page shown: its new pane is a new empty tab, nothing loads."""
        if not self.expect(self.showing("article"), step, "the article is not shown before the split"):
            return
        before = len(self.server.requested)
        self.key("super+shift+equal")

        def beside_blank():
            # The article in the left half of the content area, the right half the empty tab's.
            x, y, w, h = self.content_box()
            shot = self.screen()
            left = shot.share(COLOURS["article"], (x, y, w // 2 - 20, h))
            right = shot.share(COLOURS["article"], (x + w // 2 + 20, y, w // 2 - 20, h))
            return left >= 0.3 and right < 0.02

        shown = wait_until(beside_blank)
        self.require_alive(step)
        self.screenshot("split-new-tab")
        self.expect(shown, step, "Add Split View did not show the article beside an empty pane")

        def stored_panes():
            found = self.read(self.workspace_file,
                              ("SELECT splitTabIDs, isSplitViewEnabled FROM PersistedSessionState",),
                              ("SELECT id, urlString FROM PersistedBrowserTab",))
            if not found:
                return None
            # One row for each window the profile has had: the one whose split shows the article.
            for ids_text, enabled in found[0]:
                panes = [url for tab_id, url in found[1] if tab_id in (ids_text or "")]
                if enabled and self.url("/article") in panes:
                    return panes
            return None

        panes = wait_until(stored_panes)
        self.expect(panes and sorted(map(str, panes)) == sorted(["None", self.url("/article")]), step,
                    "the split's panes are stored as %s, not the article and a new empty tab" % panes)
        new = [p for p in self.server.requested[before:] if p in PAGES]
        self.expect(not new, step, "opening split view loaded %s" % new)

    def final_quit(self, step):
        self.require_alive(step)
        self.end(self.app, signal.SIGTERM, step)

    # --- running ----------------------------------------------------------------------

    def run(self):
        self.t0 = time.monotonic()
        plan = [
            ("first-launch", self.first_launch),
            ("first-screen", self.pass_first_screen),
            ("first-run-ending", self.first_run_ends_on_started_page),
            ("hand-over", self.hand_over_addresses),
            ("address-return", self.address_return),
            ("switch-close", self.switch_and_close_tabs),
            ("split-drag", self.split_and_drag),
            ("download", self.download),
            ("sigterm-relaunch", self.quit_and_relaunch),
            ("kill-relaunch", self.change_then_kill),
            ("typed-local", self.type_local_address),
            ("restart-no-visit", self.restart_adds_no_visit),
            ("hostile-page", self.hostile_page),
            ("reader-find", self.reader_then_find),
            ("split-new-tab", self.split_opens_new_tab),
            ("account-assistant", self.account_and_assistant),
            ("final-quit", self.final_quit),
        ]
        try:
            self.prepare()
            for name, function in plan:
                self.step(name, function)
        except Fatal as fatal:
            self.failures.append("stopped: %s" % fatal)
        except Exception:
            self.failures.append("stopped by a test error:\n" + traceback.format_exc())
        finally:
            self.cleanup()
        done = {name for name, _ in self.steps}
        print("\njourney steps:")
        for name, passed in self.steps:
            print("  %-18s %s" % (name, "ok" if passed else "FAILED"))
        for name, _ in plan:
            if name not in done:
                print("  %-18s not reached" % name)
        if self.failures:
            print("\n%d failure(s):" % len(self.failures))
            for failure in self.failures:
                print("  - " + failure)
            print("\nscreenshots and the program's stderr: %s" % self.artifacts)
            return 1
        print("\nthe journey passed in %.1f s" % (time.monotonic() - self.t0))
        return 0

    def cleanup(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # WebKit's helper processes end with their program; give them a moment.
        time.sleep(0.2)
        if getattr(self, "server", None):
            self.server.shutdown()
        if getattr(self, "provider", None):
            self.provider.release.set()
            self.provider.shutdown()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--cloud", required=True)
    parser.add_argument("--artifacts", default=os.path.join(tempfile.gettempdir(), "orvane-journey-artifacts"))
    options = parser.parse_args()
    return Journey(options.orvane, options.cloud, options.artifacts).run()


if __name__ == "__main__":
    sys.exit(main())
