#!/usr/bin/env python3
"""Drives real applications and compares what they selected with what Velloq handed on.

Each application runs in a private X session of its own (Xvfb, openbox, a private session bus
and the accessibility bus). Word positions are found first, before Velloq starts, by
double-clicking along a line and reading PRIMARY; then Velloq (Release build) starts with its
hand-off echo on, and each gesture (drag, double-click, Shift+Right) on an ASCII and a
non-ASCII word is checked: the text handed on, the clipboard and PRIMARY after it, and that no
key other than the script's own reached the session (a synthetic copy into a terminal or Emacs
would send one). Not part of `make test`: it needs the applications and takes minutes.

Usage: compat.py VELLOQ [APP ...]
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ["apple", "Gr\u00fc\u00dfe"]
LINE = "one apple two Gr\u00fc\u00dfe three"
LINES = 60
GESTURES = ["drag", "double-click", "shift+right"]
# Keys the script itself sends: Shift_L, Right (evdev keycodes under Xvfb's default map).
OWN_KEYCODES = {"50", "114"}


def apps(text_file, html_file, profile):
    hold = f"cat {text_file}; exec sleep 100000"
    return {
        "gedit": {"argv": ["gedit", "--standalone", text_file], "keys": True},
        "gnome-text-editor": {"argv": ["gnome-text-editor", "--standalone", text_file], "keys": True},
        "kate": {"argv": ["kate", "-n", text_file], "keys": True,
                 "env": {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}},
        "emacs-gtk": {"argv": ["emacs-gtk", "-Q", text_file], "keys": True, "noKeys": True},
        "chromium": {"argv": ["chromium", "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                              "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                              f"--user-data-dir={profile}", "--window-position=0,0", "--window-size=1000,700",
                              f"file://{html_file}"], "keys": True},
        "xterm": {"argv": ["xterm", "-u8", "-fa", "DejaVu Sans Mono", "-fs", "12", "-geometry", "90x30",
                           "-e", "sh", "-c", hold], "keys": False, "noKeys": True},
        "alacritty": {"argv": ["alacritty", "-o", "font.size=12", "-e", "sh", "-c", hold], "keys": False,
                      "noKeys": True},
    }


def wait_for(predicate, timeout, step=0.01):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(step)


class Session:
    """A private X display, session bus, window manager and accessibility bus."""

    def __init__(self, root):
        self.root = root
        self.procs = []
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "run")
        os.makedirs(home, mode=0o700)
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "0",
        }
        self.env["DISPLAY"] = ":" + self._read_fd(["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x900x24",
                                                   "-nolisten", "tcp"]).strip()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_fd(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"]).strip()
        self.spawn(["openbox", "--sm-disable"])
        if not wait_for(lambda: "window id" in self.output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 30, 0.1):
            raise RuntimeError("openbox did not start")
        for args in (["org.a11y.Bus.GetAddress"],
                     ["org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                      "variant:boolean:true"]):
            if subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               *args], env=self.env, capture_output=True, timeout=10).returncode != 0:
                raise RuntimeError("the accessibility bus did not start")

    def _read_fd(self, argv):
        r, w = os.pipe()
        argv = [a.replace("{fd}", str(w)) for a in argv]
        proc = subprocess.Popen(argv, pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=getattr(self, "env", None), start_new_session=True)
        self.procs.append(proc)
        os.close(w)
        data = b""
        deadline = time.monotonic() + 15
        while not data.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 256)
            if not chunk:
                break
            data += chunk
        os.close(r)
        if not data:
            raise RuntimeError(f"{argv[0]} did not start")
        return data.decode()

    def spawn(self, argv, extra=None, stdout=None, stderr=None):
        env = dict(self.env)
        env.update(extra or {})
        proc = subprocess.Popen(argv, env=env, stdout=stdout or subprocess.DEVNULL,
                                stderr=stderr or subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        return proc

    def output(self, argv, timeout=5, extra=None):
        env = dict(self.env)
        env.update(extra or {})
        try:
            return subprocess.run(argv, env=env, capture_output=True, timeout=timeout).stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            return ""

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, timeout=10)

    def selection(self, which):
        try:
            result = subprocess.run(["xclip", "-o", "-selection", which], env=self.env, capture_output=True,
                                    timeout=2)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def own(self, which, text):
        """Takes a selection with a text of ours (xclip serves it until someone else takes it)."""
        subprocess.run(["xclip", "-i", "-selection", which], input=text.encode(), env=self.env, timeout=5,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.selection(which) == text, 2)

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, 15)
                except ProcessLookupError:
                    pass
        for proc in reversed(self.procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, 9)
                proc.wait()


def find_window(session, proc):
    def search():
        ids = session.output(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)]).split()
        if not ids:
            return None
        best = None
        for wid in ids:
            geo = geometry(session, wid)
            if geo and (best is None or geo[2] * geo[3] > best[1][2] * best[1][3]):
                best = (wid, geo)
        return best if best and best[1][2] > 200 else None
    return wait_for(search, 40, 0.2)


def geometry(session, wid):
    values = {}
    for line in session.output(["xdotool", "getwindowgeometry", "--shell", wid]).splitlines():
        key, _, value = line.partition("=")
        values[key] = value
    try:
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None


class Driver:
    def __init__(self, session, wid, geo):
        self.s = session
        self.wid = wid
        x, y, w, h = geo
        self.left, self.right = x + 4, x + w - 4
        self.y = y + int(h * 0.55)
        self.neutral = (x + w - 30, y + int(h * 0.75))

    def settle(self):
        # A single click away from the words, past the double-click interval: no selection left,
        # and the next press starts a new click series.
        self.s.xdo("mousemove", *self.neutral, "mousedown", 1, "mouseup", 1)
        time.sleep(0.6)

    def double_click(self, x):
        self.s.xdo("mousemove", x, self.y, "mousedown", 1, "mouseup", 1, "sleep", 0.06, "mousedown", 1, "mouseup", 1)

    def drag(self, a, b):
        mid = (a + b) // 2
        self.s.xdo("mousemove", a, self.y, "mousedown", 1, "mousemove", a + 3, self.y, "mousemove", mid, self.y,
                   "mousemove", b, self.y, "sleep", 0.05, "mouseup", 1)

    def shift_right(self, x, count):
        self.s.xdo("mousemove", x, self.y, "mousedown", 1, "mouseup", 1)
        time.sleep(0.3)
        self.s.xdo("keydown", "shift", *(["key", "--delay", "30", "Right"] * count), "keyup", "shift")

    def probe(self, x):
        """The word a double-click at x selects, read from PRIMARY (None: nothing)."""
        self.s.own("primary", "@@marker@@")
        self.double_click(x)
        got = wait_for(lambda: (lambda v: v if v and v != "@@marker@@" else None)(self.s.selection("primary")), 0.5,
                       0.02)
        time.sleep(0.45)
        return got

    def locate(self):
        """Left and right x of the first occurrence of each word on the line."""
        found = {}
        x = self.left
        while x < self.right and len(found) < len(WORDS):
            got = self.probe(x)
            if got in WORDS and got not in found:
                found[got] = x
            x += 8
        edges = {}
        for word, hit in found.items():
            left = hit
            for step in (4, 2, 1):
                while self.probe(left - step) == word:
                    left -= step
            right = hit
            for step in (4, 2, 1):
                while self.probe(right + step) == word:
                    right += step
            edges[word] = (left, right)
        return edges

    def calibrate_drag(self, word, edges):
        left, right = edges
        for a, b in ((left + 1, right - 1), (left + 1, right), (left + 1, right + 2), (left, right - 2),
                     (left + 2, right + 3)):
            self.settle()
            self.s.own("primary", "@@marker@@")
            self.drag(a, b)
            if wait_for(lambda: self.s.selection("primary") == word, 0.6, 0.02):
                return a, b
        return None

    def calibrate_keys(self, word, edges):
        for x in (edges[0] + 1, edges[0], edges[0] + 2):
            self.settle()
            self.s.own("primary", "@@marker@@")
            self.shift_right(x, len(word))
            got = wait_for(lambda: (lambda v: v if v and v != "@@marker@@" else None)(self.s.selection("primary")),
                           0.6, 0.02)
            if got == word:
                return x
        return None


def handoffs(path):
    records = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("velloq-handoff "):
                    records.append(json.loads(line[len("velloq-handoff "):]))
    except FileNotFoundError:
        pass
    return records


def traces(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n")[len("velloq-trace "):] for line in f if line.startswith("velloq-trace ")]
    except FileNotFoundError:
        return []


def foreign_keys(path, start):
    """Key presses after byte `start` of the event log that the script did not send."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            f.seek(start)
            text = f.read()
    except FileNotFoundError:
        return []
    keys = []
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if "(RawKeyPress)" in line:
            for follow in lines[i + 1:i + 6]:
                if follow.strip().startswith("detail:"):
                    code = follow.split(":")[1].strip()
                    if code not in OWN_KEYCODES:
                        keys.append(code)
                    break
    return keys


def run_app(name, config, velloq, root, rows, timings):
    session = Session(os.path.join(root, name))
    try:
        app = session.spawn(config["argv"], config.get("env"))
        found = find_window(session, app)
        if not found:
            rows.append((name, "-", "-", "no window", "-", "-", "-", "the application showed no window"))
            return
        wid, geo = found
        session.xdo("windowactivate", "--sync", wid)
        time.sleep(1.0)
        driver = Driver(session, wid, geo)
        driver.settle()
        edges = driver.locate()
        plan = []
        for word in WORDS:
            if word not in edges:
                rows.append((name, "all", word, "-", "-", "-", "-", "word not found on screen"))
                continue
            drag = driver.calibrate_drag(word, edges[word])
            plan.append(("drag", word, drag))
            plan.append(("double-click", word, (edges[word][0] + edges[word][1]) // 2))
            if config["keys"]:
                plan.append(("shift+right", word, driver.calibrate_keys(word, edges[word])))
        print(f"[{name}] words at {edges}; gestures {plan}", file=sys.stderr, flush=True)
        driver.settle()

        # Velloq starts only now, so that the search above is not handed on.
        events = os.path.join(session.root, "keys.log")
        keylog = open(events, "w")
        session.spawn(["stdbuf", "-oL", "xinput", "test-xi2", "--root"], stdout=keylog)
        echo = os.path.join(session.root, "velloq.err")
        err = open(echo, "w")
        session.spawn([velloq], {"VELLOQ_ECHO_HANDOFF": "1"}, stderr=err)
        log = os.path.join(session.env["XDG_STATE_HOME"], "QuorinAction", "velloq.log")
        started = wait_for(lambda: os.path.exists(log) and "monitor: started" in open(log, errors="replace").read(), float(os.environ.get("COMPAT_START_SECONDS", "30")),
                           0.1)
        if not started:
            rows.append((name, "-", "-", "velloq did not start watching", "-", "-", "-", ""))
            return
        session.own("clipboard", "compat clipboard sentinel")
        session.xdo("windowactivate", "--sync", wid)
        time.sleep(0.5)
        for gesture, word, where in plan:
            if where is None:
                rows.append((name, gesture, word, "(gesture not reproducible here)", "-", "-", "-", ""))
                continue
            driver.settle()
            wait_for(lambda: not session.output(["xdotool", "search", "--onlyvisible", "--classname", "^velloq$"]), 2)
            before = len(handoffs(echo))
            trace_start = len(traces(echo))
            key_start = os.path.getsize(events)
            if gesture == "drag":
                driver.drag(*where)
            elif gesture == "double-click":
                driver.double_click(where)
            else:
                driver.shift_right(where, len(word))
            sent = time.monotonic()
            record = wait_for(lambda: (handoffs(echo)[before:] or [None])[0], 3, 0.005)
            wall = (time.monotonic() - sent) * 1000
            time.sleep(0.3)  # room for a late synthetic key or clipboard restore to show
            primary = session.selection("primary")
            clipboard = session.selection("clipboard")
            keys = foreign_keys(events, key_start)
            got = record["text"] if record else None
            notes = []
            if clipboard != "compat clipboard sentinel":
                notes.append("CLIPBOARD changed")
            if primary != word and not (gesture == "shift+right" and primary in (None, "", "@@marker@@")):
                notes.append(f"PRIMARY={primary!r}")
            if keys:
                notes.append("keys " + ",".join(keys) + (" INTO A NO-COPY APP" if config.get("noKeys") else ""))
            status = "exact" if got == word else ("MISSED" if got is None else "WRONG")
            if status != "exact" or notes or not record or record["strategy"] != "primary-selection":
                print(f"[{name}] {gesture} {word}: why", file=sys.stderr)
                for line in traces(echo)[trace_start:]:
                    print(f"    {line}", file=sys.stderr)
            rows.append((name, gesture, word, status if got == word else f"{status} {got!r}",
                         record["strategy"] if record else "-", str(record["ms"]) if record else "-",
                         f"{wall:.0f}", "; ".join(notes)))
            if record:
                timings.setdefault(name, []).append(record["ms"])
        if not config["keys"]:
            for word in WORDS:
                rows.append((name, "shift+right", word, "n/a (no keyboard selection)", "-", "-", "-", ""))
    finally:
        session.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    velloq = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    root = tempfile.mkdtemp(prefix="velloq-compat-")
    text_file = os.path.join(root, "words.txt")
    html_file = os.path.join(root, "words.html")
    with open(text_file, "w", encoding="utf-8") as f:
        f.write((LINE + "\n") * LINES)
    with open(html_file, "w", encoding="utf-8") as f:
        f.write("<!doctype html><meta charset=utf-8><body style='margin:8px'><div contenteditable "
                "style='font:16px DejaVu Sans;line-height:1.4'>" + ("<div>" + LINE + "</div>") * LINES + "</div>")
    table = apps(text_file, html_file, os.path.join(root, "chromium-profile"))
    rows, timings = [], {}
    for name, config in table.items():
        if wanted and name not in wanted:
            continue
        if not shutil.which(config["argv"][0]):
            rows.append((name, "-", "-", "not installed", "-", "-", "-", ""))
            continue
        started = time.monotonic()
        try:
            run_app(name, config, velloq, root, rows, timings)
        except Exception as error:  # one application's failure must not stop the others
            rows.append((name, "-", "-", "error", "-", "-", "-", str(error)))
        print(f"[{name}] {time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)

    header = ("application", "gesture", "expected", "got", "strategy", "ms", "wall ms", "notes")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    fmt = " | ".join("{:<%d}" % w for w in widths)
    print(fmt.format(*header))
    print("-+-".join("-" * w for w in widths))
    for row in rows:
        print(fmt.format(*map(str, row)))
    print()
    print("release -> hand-off, from Velloq's own record (ms):")
    for name, values in timings.items():
        print(f"  {name:<18} n={len(values):<2} median {statistics.median(values):>5.0f}  max {max(values):>5}")
    exact = sum(1 for r in rows if r[3] == "exact")
    judged = sum(1 for r in rows if r[3].startswith(("exact", "MISSED", "WRONG")))
    bad = [r for r in rows if "CLIPBOARD" in r[7] or "NO-COPY" in r[7] or "PRIMARY=" in r[7]]
    print(f"\n{exact} of {judged} gestures exact; {len(bad)} with clipboard, PRIMARY or key findings")
    shutil.rmtree(root, ignore_errors=True)
    return 0 if exact == judged and not bad else 1


if __name__ == "__main__":
    sys.exit(main())
