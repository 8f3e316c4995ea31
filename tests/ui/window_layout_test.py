#!/usr/bin/python3
"""Every window of the real program as a person sees it, under a real window
manager (openbox on Xvfb), in one language: the test walks through the
program with the mouse and the keyboard (xdotool), and at each step reads the
visible windows' item trees from the program's window inspector (the test
builds' LUMACAST_UI_INSPECT) and fails when

- an item lies outside its window (the window is smaller than its content, a
  menu or a label runs past the window's edge), a text runs out of the box it
  is drawn on, or two texts (or a text and a busy indicator) are drawn over
  each other;
- a text is elided, drawn smaller than its font, wraps inside a word, or (in
  Japanese and Chinese) leaves one or two characters alone on a line;
- a window that should look like the main window (frameless) carries the
  window manager's frame.

The steps: the main window; the title menu, the settings window opened from
"About" and then each page, the licence agreement, the remote-control and
hot-key questions; a pending log-in and a refused one (the typed address comes
back); a first-generation receiver: connected, mirroring, paused (the receiver
stops getting images), folded by the idle timer with the title menu open, the
layout menu, the mini panel, a tool tip (next to the pointer); a receiver that
asks for a login code; a second-generation receiver with moderation: a refused
moderator password, the moderator window; the question on quitting while
mirroring. Screenshots of each step are kept (UI_SCREENSHOT_DIR, and the
scratch folder with LUMACAST_KEEP_SCRATCH=1).

The program and the test receivers run in a network namespace of their own
(only loopback), so that discovery never leaves the machine. Xvfb, openbox,
the receivers and the program are started here and stopped by their process
ids."""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

LANGUAGES = ("en_US", "de_DE", "ja_JP")
SCREEN = (1280, 1024)
# Lines the text's font allows no word boundaries in: a line of at most this
# many characters (without punctuation) after a break is left alone.
CJK_WIDOW = 2


class Failure(Exception):
    pass


# --- processes -------------------------------------------------------------------------------

def owner_tag():
    pid = str(os.getpid())
    with open(f"/proc/{pid}/stat") as stat:
        start = stat.read().rsplit(")", 1)[1].split()[19]
    return f"{pid}-{start}"


def make_scratch():
    keep = os.environ.get("LUMACAST_KEEP_SCRATCH", "") not in ("", "0")
    root = os.environ.get("TMPDIR") or "/tmp"
    prefix = ("lumacast-kept." if keep else "lumacast.") + owner_tag() + ".ui-layout."
    return tempfile.mkdtemp(prefix=prefix, dir=root), keep


class Processes:
    """Every process the test starts, stopped by its id at the end."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.started = []

    def start(self, name, argv, env=None, stdin=False, stdout_file=True):
        log = open(os.path.join(self.scratch, name + ".log"), "w")
        process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.PIPE if stdin else subprocess.DEVNULL)
        process.log_path = log.name
        self.started.append((name, process))
        return process

    def stop_all(self):
        for name, process in reversed(self.started):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_xvfb(scratch, fixed=None):
    if fixed:
        xvfb = subprocess.Popen(["Xvfb", fixed, "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp",
                                 "-noreset"], stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(scratch, "xvfb.log"), "w"))
        wait_for("Xvfb", lambda: os.path.exists("/tmp/.X11-unix/X" + fixed.lstrip(":")), 20)
        return xvfb, fixed
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(scratch, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        raise Failure("Xvfb did not report a display")
    return xvfb, ":" + display


class Namespace:
    """A network namespace with only loopback, held by a sleeping process;
    the other processes join it with nsenter."""

    def __init__(self, processes):
        self.holder = None
        root = os.geteuid() == 0
        self.unshare = ["unshare", "--net"] + ([] if root else ["--map-root-user"])
        self.enter_options = ["--net"] + ([] if root else ["--user", "--preserve-credentials"])
        self.processes = processes

    def available(self):
        if not shutil.which("unshare") or not shutil.which("nsenter") or not shutil.which("ip"):
            return False
        try:
            probe = subprocess.run(self.unshare + ["ip", "link", "set", "lo", "up"], capture_output=True, timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return probe.returncode == 0

    def start(self):
        self.holder = self.processes.start(
            "namespace", self.unshare + ["sh", "-c", "ip link set lo up && echo up && exec sleep 100000"])
        wait_for("the network namespace", lambda: "up" in read(self.holder.log_path), 20)

    def argv(self, argv):
        return ["nsenter", "-t", str(self.holder.pid)] + self.enter_options + argv


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def wait_for(what, predicate, seconds):
    deadline = time.monotonic() + seconds
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.25)


# --- the session -----------------------------------------------------------------------------

class Session:
    def __init__(self, options, scratch, processes, namespace, shots):
        self.options = options
        self.scratch = scratch
        self.processes = processes
        self.namespace = namespace
        self.shots = shots
        self.failures = []
        self.step = 0
        self.language = options.language
        self.program = None
        self.converters = []
        self.inspect_dir = os.path.join(scratch, "inspect")
        os.makedirs(self.inspect_dir, mode=0o700)

    # -- X and the program --

    def start_x(self):
        xvfb, self.display = start_xvfb(self.scratch, self.options.display)
        self.processes.started.append(("xvfb", xvfb))
        self.tools_env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                              HOME=self.scratch)
        wm = self.processes.start("openbox", ["openbox", "--sm-disable"], env=self.tools_env)

        def managed():
            if wm.poll() is not None:
                raise Failure(f"openbox ended with {wm.returncode}: {read(wm.log_path)[-2000:]}")
            return "window id #" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
        wait_for("openbox", managed, 60)

    def run(self, argv, timeout=30):
        return subprocess.run(argv, env=self.tools_env, capture_output=True, text=True, timeout=timeout).stdout

    def start_program(self, preview=False):
        home = self.scratch
        env = dict(os.environ)
        for key in ("QT_QUICK_BACKEND", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
            env.pop(key, None)
        env.update({"DISPLAY": self.display, "LANG": self.language + ".UTF-8", "LC_ALL": self.language + ".UTF-8",
                    "LANGUAGE": "", "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime"), "QT_QPA_PLATFORM": "xcb",
                    "QT_QUICK_BACKEND": "software", "LUMACAST_UI_INSPECT": self.inspect_dir,
                    "LSAN_OPTIONS": f"suppressions={self.options.program_lsan}:print_suppressions=0",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-session-bus")})
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if preview:
            env["LSAN_OPTIONS"] = f"suppressions={self.options.preview_lsan}:print_suppressions=0"
            self.program = self.processes.start("preview", [self.options.preview, "--warnings-from-input"], env=env,
                                                stdin=True)
        else:
            self.program = self.processes.start("lumacast", self.namespace.argv([self.options.program]), env=env)
        self.socket_path = os.path.join(self.inspect_dir, f"inspect-{self.program.pid}")
        wait_for("the window inspector", lambda: self.alive() and os.path.exists(self.socket_path), 120)
        self.main = self.wait_window("the main window", lambda w: w["name"] == "appWindow", 120)

    def alive(self):
        if self.program.poll() is not None:
            raise Failure(f"the program ended with {self.program.returncode}:\n{read(self.program.log_path)[-4000:]}")
        return True

    # -- the inspector --

    def windows(self):
        self.alive()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(30)
            connection.connect(self.socket_path)
            connection.sendall(b"windows\n")
            data = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
        document = json.loads(data.decode("utf-8"))
        self.pointer = document.get("pointer", [0, 0])
        return document["windows"]

    def window(self, predicate):
        for w in self.windows():
            if predicate(w):
                return w
        return None

    def wait_window(self, what, predicate, seconds=60):
        return wait_for(what, lambda: self.window(predicate), seconds)

    def wait_gone(self, what, predicate, seconds=30):
        wait_for(what + " to close", lambda: self.window(predicate) is None, seconds)

    @staticmethod
    def item(window, name):
        for item in window["items"]:
            if item.get("name") == name:
                return item
        return None

    def find(self, window_predicate, name, seconds=30, missing_ok=False):
        def look():
            for w in self.windows():
                if window_predicate(w):
                    i = self.item(w, name)
                    if i is not None:
                        return w, i
            return None
        if missing_ok:
            try:
                return wait_for(f'"{name}"', look, seconds)
            except Failure:
                return None
        return wait_for(f'"{name}"', look, seconds)

    def settle(self, seconds=20):
        """Waits until two looks a moment apart see the same windows and
        items; returns what the last one saw."""
        def signature(windows):
            parts = []
            for w in windows:
                parts.append((w["name"], w["title"], tuple(w["geometry"])))
                for i in w["items"]:
                    if "text" in i or "name" in i:
                        parts.append((i["type"], i.get("name"), i.get("text"), tuple(i["drawn"])))
            return parts
        deadline = time.monotonic() + seconds
        windows = self.windows()
        last = signature(windows)
        while time.monotonic() < deadline:
            time.sleep(0.3)
            windows = self.windows()
            now = signature(windows)
            if now == last:
                break
            last = now
        return windows

    # -- input --

    def centre(self, window, item):
        x, y, w, h = item["rect"]
        gx, gy = window["geometry"][0], window["geometry"][1]
        return int(gx + x + w / 2), int(gy + y + h / 2)

    def click(self, window_predicate, name, settle=True):
        w, i = self.find(window_predicate, name)
        x, y = self.centre(w, i)
        self.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.15)
        self.run(["xdotool", "click", "1"])
        if settle:
            time.sleep(0.3)
            self.settle()

    def hover(self, window_predicate, name):
        """Puts the pointer on an item in one jump, as a quick hand does."""
        w, i = self.find(window_predicate, name)
        x, y = self.centre(w, i)
        self.run(["xdotool", "mousemove", str(x), str(y)])
        return x, y

    def key(self, *keys):
        self.run(["xdotool", "key", "--delay", "80"] + list(keys))
        time.sleep(0.3)

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "60", text])
        time.sleep(0.3)

    def wait_for(self, what, predicate, seconds=60):
        return wait_for(what, lambda: self.alive() and predicate(), seconds)

    def wait_item(self, what, window_predicate, name, seconds=90):
        return self.find(window_predicate, name, seconds)

    def text_of(self, window_predicate, name):
        for w in self.windows():
            item = self.item(w, name) if window_predicate(w) else None
            if item is not None:
                return item.get("text", "")
        return ""

    def retype_address(self, address):
        """Types an address into the address field (opening it first) and
        presses Return."""
        w = self.window(MAIN)
        if self.item(w, "inputField") is None:
            self.click(MAIN, "inputHint")
            self.find(MAIN, "inputField")
        else:
            self.click(MAIN, "inputField")
        self.key("ctrl+a", "BackSpace")
        self.type(address)
        self.key("Return")

    def receiver(self, program, address, *arguments, second_generation=False, plain=False):
        argv = [program, "--bind", address] + list(arguments)
        if not second_generation and not plain:
            argv += ["--command-port", "3268", "--image-port", "515", "--audio-port", "1688"]
        process = self.processes.start("receiver-" + address, self.namespace.argv(argv), stdin=True)
        wait_for(f"the receiver at {address}", lambda: process.poll() is None and re.search(
                 r'"ready"|"listening"', read(process.log_path))
                 or (process.poll() is not None and (_ for _ in ()).throw(
                     Failure(f"the receiver at {address} ended: {read(process.log_path)[-1000:]}"))), 60)
        return process

    @staticmethod
    def images(receiver):
        return read(receiver.log_path).count('"ev":"image"')

    def wait_for_images(self, receiver):
        before = self.images(receiver)
        self.wait_for("images at the receiver", lambda: self.images(receiver) > before, 60)

    def expect_no_images(self, receiver, when):
        # What was on its way when the pause came may still arrive.
        time.sleep(1.5)
        before = self.images(receiver)
        time.sleep(3)
        after = self.images(receiver)
        if after != before:
            self.failures.append(f"[{self.step:02d}] the receiver got {after - before} images {when}")

    def press(self, window_predicate, name, what, done, attempts=3, normal=False):
        """Clicks an item until what it does shows (done: a predicate of an
        item's window, or with a window predicate as `done[0]`, of another
        window). The idle timer may fold the window between finding an item
        and the click; then the click is made again (normal: first back to
        the normal panel, for what the mini panel does not show)."""
        if callable(done):
            check = lambda: any(window_predicate(w) and done(w) for w in self.windows())
        else:
            check = lambda: any(done[0](w) for w in self.windows())
        for attempt in range(attempts):
            if normal:
                self.unfold_mini()
            self.click(window_predicate, name, settle=False)
            try:
                wait_for(what, check, 10)
                return
            except Failure:
                continue
        raise Failure(f"{what} does not come when \"{name}\" is clicked")

    def unfold_mini(self):
        if self.item(self.window(MAIN), "miniTitleBar") is not None:
            self.click(MAIN, "miniMaximizeButton", settle=False)
            wait_for("the normal panel", lambda: self.item(self.window(MAIN), "miniTitleBar") is None, 20)

    def open_menu_folded(self):
        """Opens the title menu while connected. The idle timer may go on to
        the mini panel meanwhile (it has no menu button): then back to the
        folded window, as the first idle step leaves it."""
        for attempt in range(4):
            w = self.window(MAIN)
            if self.item(w, "miniTitleBar") is not None:
                self.click(MAIN, "miniMaximizeButton")
                continue
            self.click(MAIN, "preferencesButton")
            if self.find(MENU, "menuQuit", 5, missing_ok=True):
                return
        raise Failure("the title menu does not open on the folded window")

    def wait_folded(self):
        """The device list folded away: the window is its control panel."""
        self.wait_window("the folded main window", lambda w: MAIN(w) and w["geometry"][3] <= 200, 60)

    def park_pointer(self):
        self.run(["xdotool", "mousemove", str(SCREEN[0] - 5), str(SCREEN[1] - 5)])

    # -- checks --

    def screenshot(self, name):
        """The screen as it is now (a quick raw dump); made a PNG in each
        screenshot folder while the test goes on."""
        raw = os.path.join(self.scratch, name + ".xwd")
        self.run(["xwd", "-root", "-silent", "-out", raw], timeout=60)
        targets = [os.path.join(folder, name + ".png") for folder in self.shots]
        script = "; ".join(f'convert xwd:"{raw}" png:"{target}"' for target in targets) + f'; rm -f "{raw}"'
        self.converters.append(subprocess.Popen(["sh", "-c", script], stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL))

    def finish_screenshots(self):
        for converter in self.converters:
            converter.wait(timeout=120)
        self.converters = []

    def look(self, name, expect=None):
        """Checks every visible window and keeps a screenshot of the screen."""
        self.step += 1
        windows = self.settle()
        tag = f"{self.step:02d}-{name}"
        self.screenshot(f"{self.language}-{tag}")
        for w in windows:
            for problem in check_window(w, self.language):
                self.failures.append(f"[{tag}] {describe_window(w)}: {problem}")
        if expect:
            for problem in expect(windows):
                self.failures.append(f"[{tag}] {problem}")
        with open(os.path.join(self.scratch, f"{tag}.json"), "w") as f:
            json.dump(windows, f, ensure_ascii=False, indent=1)
        return windows


def describe_window(w):
    return f'window "{w["title"] or w["name"] or w["type"]}" ({w["type"]}, {w["geometry"][2]:g}x{w["geometry"][3]:g})'


# --- layout rules ----------------------------------------------------------------------------

def intersect(a, b):
    x1, y1 = max(a[0], b[0]), max(a[1], b[1])
    x2, y2 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    if x2 <= x1 or y2 <= y1:
        return None
    return [x1, y1, x2 - x1, y2 - y1]


def contains(outer, inner, slack=0.6):
    return (inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack
            and inner[0] + inner[2] <= outer[0] + outer[2] + slack
            and inner[1] + inner[3] <= outer[1] + outer[3] + slack)


def label(item):
    text = item.get("text")
    what = item["type"] + (f' "{item["name"]}"' if item.get("name") else "")
    if text:
        what += f" {text[:60]!r}"
    return what


def is_cjk(char):
    code = ord(char)
    return (0x3040 <= code <= 0x30FF or 0x3400 <= code <= 0x9FFF or 0xF900 <= code <= 0xFAFF
            or 0xFF66 <= code <= 0xFF9F or 0xAC00 <= code <= 0xD7AF)


def is_kanji(char):
    return 0x4E00 <= ord(char) <= 0x9FFF or 0x3400 <= ord(char) <= 0x4DBF


PUNCTUATION = set("。、．，！？：；」』）)]!?.,:;・…ー-–— \u3000")


def check_window(window, language):
    problems = []
    items = window["items"]
    width, height = window["geometry"][2], window["geometry"][3]
    area = [0, 0, width, height]
    # What of each item can show: its drawn rectangle cut by the clipping
    # items above it.
    visible = {}
    clip_of = {}
    for item in items:
        parent = item["parent"]
        clip = clip_of.get(parent) if parent >= 0 else None
        clip_of[item["index"]] = clip
        if item.get("clip"):
            own = item["rect"] if clip is None else intersect(clip, item["rect"])
            clip_of[item["index"]] = own if own is not None else [0, 0, 0, 0]
        drawn = item["drawn"]
        if drawn[2] <= 0 or drawn[3] <= 0:
            continue
        shown = drawn if clip is None else intersect(clip, drawn)
        if shown is None:
            continue
        visible[item["index"]] = shown
        if not contains(area, shown):
            problems.append(f"{label(item)} at {fmt(shown)} lies outside the window")
    by_index = {item["index"]: item for item in items}
    texts = []
    for item in items:
        if "text" not in item or item["index"] not in visible or not item["text"].strip():
            continue
        if item.get("type") in ("TextInput", "TextEdit"):
            continue
        texts.append(item)
        if item.get("truncated"):
            problems.append(f"{label(item)} is elided")
        if item.get("drawnPixelSize") and item.get("pixelSize", -1) > 0 and item["drawnPixelSize"] < item["pixelSize"]:
            problems.append(f"{label(item)} is drawn at {item['drawnPixelSize']} px instead of {item['pixelSize']} px")
        if item.get("linesInsideWord"):
            problems.append(f"{label(item)} wraps inside a word: {item.get('lines')}")
        lines = item.get("lines") or []
        # Japanese: two kanji side by side are nearly always one word.
        if language == "ja_JP":
            for number, line in enumerate(lines[1:], 1):
                before = lines[number - 1]
                if before and line and not before.endswith("\n") and is_kanji(before[-1]) and is_kanji(line[0]):
                    problems.append(f"{label(item)} wraps inside a word ({before[-1]}|{line[0]}): {lines}")
        for number, line in enumerate(lines[1:], 1):
            core = [c for c in line.strip() if c not in PUNCTUATION]
            if core and len(core) <= CJK_WIDOW and all(is_cjk(c) for c in core) and not lines[number - 1].endswith("\n"):
                problems.append(f"{label(item)} leaves {line.strip()!r} alone on a line: {lines}")
        # A text runs out of the box it is drawn on.
        parent = by_index.get(item["parent"])
        if parent is not None and parent["rect"][2] > 0 and parent["rect"][3] > 0 and parent["type"] not in ("Item",):
            if not contains(parent["rect"], item["drawn"], slack=2):
                problems.append(f"{label(item)} at {fmt(item['drawn'])} runs out of {label(parent)} at {fmt(parent['rect'])}")
    # Texts drawn over each other, or under a running busy indicator; a
    # text that an opaque rectangle drawn after it covers there (a dialog's
    # box) is not seen.
    opacity = {}
    for item in items:
        opacity[item["index"]] = opacity.get(item["parent"], 1.0) * item.get("opacity", 1.0)
    ancestors = {}
    for item in items:
        ancestors[item["index"]] = ancestors.get(item["parent"], set()) | {item["parent"]}

    def hidden(text, region):
        for cover in items:
            if (cover["index"] > text["index"] and cover["index"] not in ancestors[text["index"]]
                    and cover.get("fillAlpha", 0) >= 0.99 and opacity[cover["index"]] >= 0.99
                    and cover["index"] in visible and contains(visible[cover["index"]], region)):
                return True
        return False

    for a_index, a in enumerate(texts):
        for b in texts[a_index + 1:]:
            overlap = intersect(visible[a["index"]], visible[b["index"]])
            if overlap and overlap[2] * overlap[3] > 4 and not hidden(a, overlap) and not hidden(b, overlap):
                problems.append(f"{label(a)} and {label(b)} are drawn over each other")
    for item in items:
        if item["type"].endswith("BusyIndicator") and item.get("running") and item["index"] in visible:
            for text in texts:
                if intersect(visible[item["index"]], visible[text["index"]]):
                    problems.append(f"the busy indicator is drawn over {label(text)}")
    return problems


def fmt(rect):
    return "(%g,%g %gx%g)" % tuple(round(v, 1) for v in rect)


# --- expectations of single steps --------------------------------------------------------------

def named(windows, name):
    return [w for w in windows if w["name"] == name]


def expect_frameless(name):
    def check(windows):
        for w in named(windows, name):
            if w["frame"] != w["geometry"]:
                yield f"{describe_window(w)} has a window manager frame {w['frame']} around {w['geometry']}"
    return check


def expect_item(window_predicate, name):
    def check(windows):
        if not any(window_predicate(w) and Session.item(w, name) for w in windows):
            yield f'"{name}" does not show'
    return check


def expect_text(window_predicate, name, good):
    def check(windows):
        for w in windows:
            item = Session.item(w, name) if window_predicate(w) else None
            if item is not None:
                if not good(item.get("text", "")):
                    yield f'"{name}" shows {item.get("text")!r}'
                return
        yield f'"{name}" does not show'
    return check


def expect_typed_address(address):
    def check(windows):
        for w in windows:
            field = Session.item(w, "inputField") if MAIN(w) else None
            if field is not None:
                if field.get("text") != address:
                    yield f"the address field shows {field.get('text')!r}, not the address typed before ({address})"
                return
        yield f"the address typed before ({address}) is gone: the address field does not show"
    return check


def expect_tip_at(x, y):
    """The tool tip under the pointer: centred on it, 15 pixels below."""
    def check(windows):
        for w in windows:
            if TIP(w):
                gx, gy, width, height = w["geometry"]
                if abs(gx + width / 2 - x) > 3 or abs(gy - (y + 15)) > 3:
                    yield f"the tool tip at {w['geometry']} is not under the pointer at ({x}, {y})"
                return
        yield "no tool tip shows"
    return check


# Every notification code the warning window has a row for, but the one
# that hides at once (-205).
WARNING_CODES = [-101, -102, -103, -104, -105, -106, -107, -108, -201, -202, -203, -204, -206, -207, -301, -302,
                 -303, -304, -401, -402, -403, -404, -405, -406, -407, -601, -701, -702, -703, -704, -705, -706,
                 -707, -801, -802, -803, -804, -805, -806, -807, -808, -901, -902]


def walk_warnings(session):
    """Every warning the window shows, in the preview with its stand-in
    controller (which can raise each one)."""
    s = session
    s.start_program(preview=True)
    s.park_pointer()
    previous = None
    for code in WARNING_CODES:
        s.program.stdin.write(f"{code}\n".encode())
        s.program.stdin.flush()
        shown = s.wait_window(f"the warning {code}", lambda w: WARNING(w) and w["winId"] != previous, 60)
        previous = shown["winId"]
        s.look(f"warning{code}", expect_frameless("warningWindow"))
    s.key("Escape")
    s.wait_gone("the last warning", WARNING)
    # The quick guide (no control opens it) and the room-presence dialog
    # (a receiver found in the room), each page of the guide.
    s.program.stdin.write(b"guide\n")
    s.program.stdin.flush()
    s.wait_window("the quick guide", GUIDE)
    for page in range(3):
        s.park_pointer()
        s.look(f"quick-guide-{page + 1}")
        s.click(GUIDE, "guideForward")
    s.wait_gone("the quick guide", GUIDE)
    s.program.stdin.write(b"roomvia\n")
    s.program.stdin.flush()
    s.wait_item("the room-presence dialog", MAIN, "roomviaName")
    s.look("room-presence")
    s.program.stdin.close()
    wait_for("the preview to end", lambda: s.program.poll() is not None, 60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--lmc1-receiver", required=True)
    parser.add_argument("--lmc2-receiver", required=True)
    parser.add_argument("--language", choices=LANGUAGES, required=True)
    parser.add_argument("--preview", required=True, help="the preview with its stand-in controller")
    parser.add_argument("--program-lsan", required=True, help="the leak suppressions of the program")
    parser.add_argument("--preview-lsan", required=True, help="the leak suppressions of the preview")
    parser.add_argument("--display", help="a fixed display number instead of the first free one")
    options = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 0

    scratch, keep = make_scratch()
    processes = Processes(scratch)
    shots = [scratch]
    if os.environ.get("UI_SCREENSHOT_DIR"):
        folder = os.path.join(os.environ["UI_SCREENSHOT_DIR"], "layout")
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.startswith(options.language + "-"):
                os.remove(os.path.join(folder, old))
        shots.append(folder)
    namespace = Namespace(processes)
    if not namespace.available():
        print("SKIP: no network namespace can be made for the program (needs root or user namespaces)")
        shutil.rmtree(scratch, ignore_errors=True)
        return 0
    session = Session(options, scratch, processes, namespace, shots)
    try:
        namespace.start()
        session.start_x()
        started = time.monotonic()
        walk(session, options)
        walked = time.monotonic()
        walk_warnings(session)
        print(f"program {walked - started:.0f} s, warnings {time.monotonic() - walked:.0f} s")
    except (Failure, subprocess.TimeoutExpired, OSError) as error:
        session.failures.append(f"[step {session.step}] {error}")
    finally:
        processes.stop_all()
        session.finish_screenshots()
    for failure in session.failures:
        print("FAIL:", failure)
    if session.failures and session.program is not None:
        print(read(session.program.log_path)[-3000:])
    print(f"{session.step} steps in {options.language}, {len(session.failures)} problems; screenshots in "
          + ", ".join(shots[1:] + ([scratch] if keep else [])))
    if not keep:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if session.failures else 0


ANY = lambda w: True
MAIN = lambda w: w["name"] == "appWindow"
SETTINGS = lambda w: w["name"] == "settingWindow"
WARNING = lambda w: w["name"] == "warningWindow"
EULA = lambda w: w["name"] == "eulaWindow"
MENU = lambda w: w["name"] == "titleMenu"
GUIDE = lambda w: w["name"] == "quickGuideWindow"
COMPLETION = lambda w: w["name"] == "autoCompletionWindow"
LAYOUT_MENU = lambda w: w["name"] == "layoutSettingWindow"
TIP = lambda w: w["name"] == "tipWindow"
MODERATION_LOGIN = lambda w: w["name"] == "moderationLogin"
MODERATION_WINDOW = lambda w: w["name"] == "moderationWindow"


def walk(session, options):
    """The steps; each `look` checks what shows then."""
    s = session
    s.start_program()
    s.park_pointer()
    s.look("main")

    # The title menu, and the settings window first opened on "About".
    s.click(MAIN, "preferencesButton")
    s.look("menu")
    s.click(ANY, "menuAbout")
    s.wait_window("the settings window", SETTINGS)
    s.look("settings-about")
    for page, name in ((0, "general"), (1, "favorites"), (2, "advanced"), (3, "hotkey"), (4, "about")):
        s.click(SETTINGS, f"pageButton{page}")
        s.park_pointer()
        s.look("settings-" + name)
        if name == "general":
            s.click(SETTINGS, "remoteBox")
            s.wait_window("the remote-control question", WARNING)
            s.park_pointer()
            s.look("question-remote-control", expect_frameless("warningWindow"))
            s.click(WARNING, "leftButton")
            s.wait_gone("the remote-control question", WARNING)
            # The tablets' passcode, asked in the settings window itself.
            s.click(SETTINGS, "tabletBox")
            s.wait_item("the tablets' passcode", SETTINGS, "passcodeFrame")
            s.park_pointer()
            s.look("settings-tablet-passcode")
            s.key("Escape")
            # The frame round the screen while mirroring, seen later.
            s.click(SETTINGS, "frameBox")
        if name == "advanced":
            # Remote USB as a local device wants a driver; the question's OK
            # without update information says why nothing comes.
            s.click(SETTINGS, "usbCombo")
            s.key("Down")
            s.key("Return")
            question = s.wait_window("the USB driver question", WARNING)
            s.park_pointer()
            s.look("usb-driver-question", expect_frameless("warningWindow"))
            s.click(WARNING, "rightButton")
            answer = s.wait_window("why no driver comes", lambda w: WARNING(w) and w["winId"] != question["winId"], 60)
            s.look("driver-unavailable", expect_item(lambda w: w["winId"] == answer["winId"], "rightButton"))
            s.click(WARNING, "rightButton")
            s.wait_gone("why no driver comes", WARNING)
    s.click(SETTINGS, "eulaButton")
    s.wait_window("the licence agreement", EULA)
    s.park_pointer()
    s.look("eula")
    s.click(EULA, "eulaCloseButton")
    s.wait_gone("the licence agreement", EULA)
    s.key("alt+F4")
    s.wait_gone("the settings window", SETTINGS)

    # The update check the user asks for (no update server is reachable).
    s.click(MAIN, "preferencesButton")
    s.click(MENU, "menuCheckForUpdates")
    s.wait_window("the update check", WARNING)
    s.look("update-check")
    s.wait_window("the update check's result", lambda w: WARNING(w) and s.item(w, "rightButton"), 90)
    s.look("update-result", expect_frameless("warningWindow"))
    s.click(WARNING, "rightButton")
    s.wait_gone("the update check's result", WARNING)

    # A typed address nothing answers at.
    s.click(MAIN, "inputHint")
    s.type("127.0.0.9")
    s.key("Return")
    s.wait_window("the connection warning", WARNING)
    s.park_pointer()
    s.look("refused", expect_frameless("warningWindow"))
    s.click(WARNING, "rightButton")
    s.wait_gone("the connection warning", WARNING)
    s.look("after-refused", expect_typed_address("127.0.0.9"))

    # A log-in that waits for its receiver (one that takes the connection and
    # never answers): the busy indicator alone.
    s.receiver(s.options.lmc1_receiver, "127.0.0.8", "--silent-port", "3268", plain=True)
    s.retype_address("127.0.0.8")
    s.wait_item("the busy indicator", MAIN, "busyIndicator")
    s.look("pending", expect_item(MAIN, "busyIndicator"))
    s.wait_window("the warning that the receiver does not answer", WARNING, 90)
    s.click(WARNING, "rightButton")
    s.wait_gone("the connection warning", WARNING)

    # A first-generation receiver: connected, mirroring, folded, paused.
    lmc1 = s.receiver(s.options.lmc1_receiver, "127.0.0.5", "--name", "Board Room")
    s.retype_address("127.0.0.5")
    s.wait_item("the receiver's name", MAIN, "receiverText")
    s.look("connected")
    s.press(MAIN, "playButton", "the start", lambda w: s.item(w, "pauseButton"))
    s.wait_for_images(lmc1)
    s.wait_folded()
    s.look("mirroring")
    s.open_menu_folded()
    s.look("menu-folded", expect_item(ANY, "menuQuit"))
    s.key("Escape")
    s.wait_gone("the title menu", MENU)
    s.press(MAIN, "pauseButton", "the pause", lambda w: s.item(w, "playButton"))
    s.look("paused", expect_text(MAIN, "stateText", lambda text: text != ""))
    s.expect_no_images(lmc1, "while paused")
    s.press(MAIN, "playButton", "the resume", lambda w: s.item(w, "pauseButton"))
    s.wait_for_images(lmc1)
    s.press(MAIN, "layoutButton", "the layout menu", (LAYOUT_MENU,))
    s.park_pointer()
    s.look("layout-menu")
    s.click(MAIN, "stateText")
    s.wait_gone("the layout menu", LAYOUT_MENU)
    x, y = s.hover(MAIN, "stopButton")
    s.wait_window("the tool tip", TIP, 20)
    s.look("tool-tip", expect_tip_at(x, y))
    s.park_pointer()
    s.wait_window("the mini panel", lambda w: MAIN(w) and s.item(w, "miniTitleBar") is not None, 60)
    s.look("mini")
    s.unfold_mini()
    s.press(MAIN, "stopButton", "the stop", lambda w: not s.item(w, "stopButton"))
    s.open_menu_folded()
    s.click(MENU, "menuDisconnect")
    s.wait_gone("the connection", lambda w: MAIN(w) and s.item(w, "receiverText") is not None)

    # A receiver that asks for a login code.
    s.receiver(s.options.lmc1_receiver, "127.0.0.6", "--name", "Lab 2", "--login-code", "4821")
    # The addresses typed before are offered while typing.
    s.click(MAIN, "inputHint")
    s.find(MAIN, "inputField")
    s.type("127.0")
    s.wait_window("the typed addresses offered", COMPLETION)
    s.look("auto-completion")
    s.key("ctrl+a", "BackSpace")
    s.type("127.0.0.6")
    s.key("Return")
    s.wait_item("the login-code dialog", MAIN, "passcodeFrame")
    s.look("login-code")
    s.key("Escape")

    # A second-generation receiver with moderation.
    s.receiver(s.options.lmc2_receiver, "127.0.0.7", "--port", "1234", "--moderation-password", "Secret1",
               second_generation=True)
    s.retype_address("127.0.0.7")
    s.wait_item("the moderation button", MAIN, "moderationButton")
    s.press(MAIN, "moderationButton", "the moderator's log-in", (MODERATION_LOGIN,), normal=True)
    s.look("moderator-password")
    s.type("wrong")
    s.key("Return")
    s.wait_for("the refusal", lambda: s.text_of(MODERATION_LOGIN, "moderationHint"))
    s.look("moderator-refused", expect_text(MODERATION_LOGIN, "moderationHint", lambda text: text != ""))
    s.key("ctrl+a")
    s.type("Secret1")
    s.key("Return")
    s.wait_window("the moderator window", MODERATION_WINDOW)
    s.park_pointer()
    s.look("moderator-window")
    s.click(MODERATION_WINDOW, "logoutPill")
    s.wait_window("the moderator's log-out question", WARNING)
    s.look("moderator-logout", expect_frameless("warningWindow"))
    s.click(WARNING, "rightButton")
    s.wait_gone("the moderator window", MODERATION_WINDOW)

    # Quitting while mirroring asks first.
    s.press(MAIN, "playButton", "the start", lambda w: s.item(w, "pauseButton"))
    s.press(MAIN, "quitButton", "the question on quitting", (WARNING,), normal=True)
    s.look("quit-while-mirroring", expect_frameless("warningWindow"))
    s.click(WARNING, "leftButton", settle=False)
    wait_for("the program to end", lambda: s.program.poll() is not None, 60)
    if s.program.returncode != 0:
        raise Failure(f"the program ended with {s.program.returncode}")


if __name__ == "__main__":
    sys.exit(main())
