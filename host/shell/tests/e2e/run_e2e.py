#!/usr/bin/env python3
"""End-to-end checks of the desktop program on a real X server with a window manager.

Runs kezo-meter, its test hooks switched on (KEZO_TEST_HOOKS=1), on small test pages of its own:
the pages report through their titles (printed by the hooks) and are steered through events
written to the program's standard input. Windows are checked with xprop, xwininfo, xdotool and a
screenshot. Then kezo-meter is started once more as a player starts it, with its embedded pages.

The outer call re-runs this script under xvfb-run and dbus-run-session; exit status 77 means
the tools for that are missing (the test is skipped).
"""
import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TOOLS = ["xvfb-run", "dbus-run-session", "openbox", "xcompmgr", "xdotool", "xprop", "xwininfo", "scrot"]
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))


def outer(args):
    missing = [t for t in TOOLS if shutil.which(t) is None]
    esbuild = os.path.join(REPO, "node_modules", ".bin", "esbuild")
    if not os.path.exists(esbuild):
        missing.append(esbuild)
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inner"] + sys.argv[1:]
    return subprocess.call(cmd)


# ---- small helpers --------------------------------------------------------------------------

def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True).stdout


def client_list():
    out = run("xprop", "-root", "_NET_CLIENT_LIST")
    if "#" not in out:
        return []
    return [int(x.strip(), 16) for x in out.split("#", 1)[1].split(",") if x.strip()]


def window_by_name(name):
    for wid in run("xdotool", "search", "--name", "^" + name + "$").split():
        info = run("xwininfo", "-id", wid)
        if "Width: 1\n" in info or "Width: 10\n" in info:  # GTK's hidden leader window
            continue
        return int(wid)
    return None


def geometry(wid):
    info = run("xwininfo", "-id", str(wid))
    g = {}
    for line in info.splitlines():
        line = line.strip()
        for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                          ("Width:", "w"), ("Height:", "h")):
            if line.startswith(key):
                g[name] = int(line.split(":")[1])
        if line.startswith("Map State:"):
            g["map"] = line.split(":")[1].strip()
    return g


def prop(wid, name):
    return run("xprop", "-id", str(wid), name)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def memory_kib(pid):
    """Resident and proportional set sizes (KiB) of a process and all its descendants."""
    rss = pss = 0
    names = []
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
            with open(f"/proc/{p}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return {"rssKiB": rss, "pssKiB": pss, "processes": names}


def read_png(path):
    """Pixels of an 8-bit RGB/RGBA PNG as (width, height, channels, rows)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and ctype in (2, 6), "unexpected PNG format"
    ch = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * ch
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        ftype = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - ch] if x >= ch else 0
            b = prev[x]
            c = prev[x - ch] if x >= ch else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(line)
        prev = line
    return w, h, ch, rows


def pixel(png, x, y):
    _, _, ch, rows = png
    return tuple(rows[y][x * ch:x * ch + 3])


class App:
    """One run of the program, its stdout lines collected by a thread."""

    def __init__(self, exe, env):
        self.proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1)
        self.lines = []  # every line so far; reports are taken from it in order
        self.taken = set()
        self.cond = threading.Condition()
        self.pids = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("PID "):
                self.pids.append(int(line[4:]))
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()

    def send(self, label, event, payload):
        self.proc.stdin.write(f"{label} {event} {json.dumps(payload)}\n")
        self.proc.stdin.flush()

    def command(self, op, **args):
        self.send("main", "test:cmd", {"op": op, **args})
        return self.report("main", lambda r: r.get("op") == op)

    def report(self, label, pred, timeout=20):
        deadline = time.time() + timeout
        prefix = f"TITLE {label} R "
        with self.cond:
            while True:
                for i, line in enumerate(self.lines):
                    if i in self.taken or not line.startswith(prefix):
                        continue
                    r = json.loads(line[len(prefix):])
                    if pred(r):
                        self.taken.add(i)
                        return r
                left = deadline - time.time()
                if left <= 0:
                    return None
                self.cond.wait(timeout=left)

    def drain(self):
        """Forgets the reports so far; returns the lines not taken."""
        with self.cond:
            out = [l for i, l in enumerate(self.lines) if i not in self.taken]
            self.taken.update(range(len(self.lines)))
            return out

    def stop(self):
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.proc.kill()
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)


# ---- the checks -----------------------------------------------------------------------------

class Checks:
    def __init__(self):
        self.failed = []

    def check(self, name, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + name + (f"  ({detail})" if detail and not ok else ""))
        if not ok:
            self.failed.append(name)
        return ok


def states(wid):
    return prop(wid, "_NET_WM_STATE")


def inner(args):
    c = Checks()
    figures = {}
    os.makedirs(args.artifacts, exist_ok=True)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    comp = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    tmp = tempfile.mkdtemp(prefix="kezo-shell-e2e-")
    try:
        pages = os.path.join(tmp, "pages")
        shutil.copytree(args.pages, pages)
        subprocess.run([os.path.join(REPO, "node_modules", ".bin", "esbuild"),
                        os.path.join(REPO, "ui", "shell", "index.ts"), "--bundle", "--format=esm",
                        "--log-level=warning", "--outfile=" + os.path.join(pages, "assets", "shell.js")],
                       check=True)
        # The remembered window places live under the configuration folder: a private one,
        # so that no earlier run moves these windows.
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"),
                   XDG_CACHE_HOME=os.path.join(tmp, "cache"), XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   KEZO_TEST_HOOKS="1", KEZO_TEST_PAGES=pages)
        log = os.path.join(tmp, "combat_2024-01-01_000000_000000.txt")
        line = "[12:00:00.000] [@Kezo#1|(1.0,2.0,3.0,0.0)|(100/100)] [=] [Ability {1}] [Event {2}: Damage {3}] (123 energy {4}) <123>\n"
        with open(log, "w") as f:
            f.write(line * (4 * 1024 * 1024 // len(line)))

        app = App(args.exe, env)
        try:
            shared(app, c, figures, log, args)
        finally:
            app.stop()

        # The same pages with two web processes, for the memory figure.
        app = App(args.exe, dict(env, KEZO_TEST_SEPARATE_PROCESSES="1"))
        try:
            ok = app.report("main", lambda r: r.get("phase") == "ready") and \
                app.report("overlay", lambda r: r.get("phase") == "ready")
            c.check("separate web processes: both pages load", bool(ok))
            time.sleep(2)
            app.command("showOverlay")
            time.sleep(1)
            figures["memorySeparateProcesses"] = memory_kib(app.pids[0])
            closing(app, c)
        finally:
            app.stop()

        real_program(c, args, env)
    finally:
        comp.terminate()
        wm.terminate()
        shutil.rmtree(tmp, ignore_errors=True)
    with open(os.path.join(args.artifacts, "figures.json"), "w") as f:
        json.dump(figures, f, indent=2)
    print(json.dumps(figures, indent=2))
    if c.failed:
        print("failed: " + ", ".join(c.failed))
        return 1
    return 0


def shared(app, c, figures, log, args):
    ready = app.report("main", lambda r: r.get("phase") == "ready", timeout=40)
    oready = app.report("overlay", lambda r: r.get("phase") == "ready", timeout=20)
    if not c.check("both pages load and report", bool(ready and oready), str(app.drain()[-10:])):
        return
    c.check("inShell is true and the page knows its window", ready["inShell"] and ready["label"] == "main")
    c.check("overlay page knows its window", oready["label"] == "overlay")
    c.check("CSP: inline script does not run", ready["inlineRan"] is False)
    c.check("CSP: ES modules and WebAssembly run", ready["wasm"] is True, str(ready["wasm"]))
    c.check("app version, name, identifier",
            (ready["version"], ready["name"], ready["identifier"]) == ("1.0.0", "Kezo Rezov", "com.toolsbydorrat.kezometer"))
    expected = {
        "message": "Command plugin:dialog|message not allowed by ACL",
        "exit": "Command plugin:process|exit not allowed by ACL",
        "unknownCommand": "Command no_such_command not found",
        "unknownFacility": "plugin nope not found",
        "frame": "calls are accepted from the program's own pages only",
        "deep": "command message nested too deeply: at most 64 levels",
        "nulRead": "the path contains a NUL character",
        "nulList": "the path contains a NUL character",
        "nulSave": "the path contains a NUL character",
    }
    for key, text in expected.items():
        c.check(f"rejection text: {key}", ready["rejections"][key] == text, ready["rejections"][key])
    c.check("host command failure reaches the page as text", "read_from" in ready["rejections"]["badArgs"],
            ready["rejections"]["badArgs"])
    c.check("fresh data folder has no stored value", ready["stored"] is None)

    main = window_by_name("Kezo Rezov")
    overlay = window_by_name("Kezo Rezov Overlay")
    if not c.check("both windows exist", bool(main and overlay)):
        return
    clients = client_list()
    c.check("at start the main window is mapped", geometry(main)["map"] == "IsViewable" and main in clients)
    c.check("at start the overlay exists unmapped, without a taskbar entry",
            geometry(overlay)["map"] == "IsUnMapped" and overlay not in clients)
    hints = prop(main, "WM_NORMAL_HINTS")
    c.check("main minimum size hint 860x560", "minimum size: 860 by 560" in hints, hints)
    g = geometry(main)
    c.check("main size 1180x760", (g["w"], g["h"]) == (1180, 760), str(g))
    run("xdotool", "windowsize", str(main), "400", "300")
    time.sleep(0.7)
    g = geometry(main)
    c.check("main cannot be made smaller than 860x560", g["w"] >= 860 and g["h"] >= 560, str(g))
    run("xdotool", "windowsize", str(main), "1180", "760")

    r = app.command("showOverlay")
    c.check("page finds the overlay by label, shows it", r and r.get("before") is False and r.get("after") is True, str(r))
    time.sleep(1.0)
    st = states(overlay)
    c.check("shown overlay stays above", "_NET_WM_STATE_ABOVE" in st, st)
    c.check("shown overlay has no taskbar or pager entry",
            "_NET_WM_STATE_SKIP_TASKBAR" in st and "_NET_WM_STATE_SKIP_PAGER" in st, st)
    frame = prop(overlay, "_NET_FRAME_EXTENTS")
    c.check("shown overlay has no frame", "= 0, 0, 0, 0" in frame, frame)
    og = geometry(overlay)
    c.check("overlay size 300x260", (og["w"], og["h"]) == (300, 260), str(og))
    run("xdotool", "windowsize", str(overlay), "50", "50")
    time.sleep(0.7)
    og = geometry(overlay)
    c.check("overlay cannot be made smaller than 200x120", og["w"] >= 200 and og["h"] >= 120, str(og))
    run("xdotool", "windowsize", str(overlay), "300", "260")

    mg = geometry(main)
    run("xdotool", "windowmove", str(overlay), str(mg["x"] + 200), str(mg["y"] + 150))
    time.sleep(1.0)
    og = geometry(overlay)
    shot = os.path.join(args.artifacts, "overlay-over-main.png")
    subprocess.run(["scrot", "-o", shot], check=False)
    if os.path.exists(shot):
        png = read_png(shot)
        top = pixel(png, og["x"] + 100, og["y"] + 40)
        bottom = pixel(png, og["x"] + 100, og["y"] + og["h"] - 40)
        c.check("overlay paints its opaque part", top[0] > 200 and top[1] < 60 and top[2] < 60, str(top))
        c.check("overlay is transparent where its page paints nothing",
                bottom[2] > 200 and bottom[0] < 60 and bottom[1] < 60, str(bottom))
    else:
        c.check("screenshot taken", False)

    def click_at(x, y):
        app.drain()
        run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def who_got_click():
        got_main = app.report("main", lambda r: "click" in r, timeout=2)
        got_overlay = None if got_main else app.report("overlay", lambda r: "click" in r, timeout=2)
        return "main" if got_main else ("overlay" if got_overlay else None)

    app.command("lock", value=True)
    c.check("lock event reaches the overlay", bool(app.report("overlay", lambda r: r.get("locked") is True)))
    click_at(og["x"] + 100, og["y"] + 40)
    c.check("locked: a click over the overlay reaches the window below", who_got_click() == "main")
    app.command("hideOverlay")
    app.command("showOverlay")
    time.sleep(1.0)
    # The window manager may place the shown window anew: put it back over the main window.
    run("xdotool", "windowmove", str(overlay), str(mg["x"] + 200), str(mg["y"] + 150))
    time.sleep(0.5)
    og = geometry(overlay)
    click_at(og["x"] + 100, og["y"] + 40)
    who = who_got_click()
    c.check("locked: click-through holds after hide and show", who == "main", f"{who} at {og}")
    app.command("lock", value=False)
    app.report("overlay", lambda r: r.get("locked") is False)
    click_at(og["x"] + 100, og["y"] + 40)
    c.check("unlocked: the click reaches the overlay", who_got_click() == "overlay")

    # Drag region: a double click toggles maximize; press and move drags the window.
    run("xdotool", "mousemove", str(og["x"] + 60), str(og["y"] + 40), "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1.0)
    c.check("double click on a drag region maximizes", "MAXIMIZED_VERT" in states(overlay), states(overlay))
    g2 = geometry(overlay)
    run("xdotool", "mousemove", str(g2["x"] + 60), str(g2["y"] + 40), "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1.0)
    c.check("second double click restores", "MAXIMIZED_VERT" not in states(overlay), states(overlay))
    og = geometry(overlay)

    def dragged(g):
        return abs(g["x"] - og["x"]) > 40 and abs(g["y"] - og["y"]) > 30

    # The drag begins once the page's press has gone through the host to the window manager,
    # which a busy machine delays: the pointer goes on moving away until the window has followed
    # it far enough (or 40 steps have gone by without it). Now and then (about one run in seven,
    # even on a quiet machine) the window manager does not take up the first press at all, as a
    # person would see a drag that did not catch: a second press is the person's retry.
    for attempt in range(2):
        start = geometry(overlay)
        run("xdotool", "mousemove", str(start["x"] + 60), str(start["y"] + 40), "mousedown", "1")
        time.sleep(0.2)
        for i in range(1, 41):
            run("xdotool", "mousemove", str(start["x"] + 60 + 8 * i), str(start["y"] + 40 + 6 * i))
            time.sleep(0.05)
            if i >= 10 and dragged(geometry(overlay)):
                break
        run("xdotool", "mouseup", "1")
        time.sleep(0.7)
        moved = geometry(overlay)
        if dragged(moved):
            break
    c.check("press and move on a drag region drags the window", dragged(moved), f"{og} -> {moved}")

    dialogs(app, c, os.path.dirname(log))
    for label, wid in (("main", main), ("overlay", overlay)):
        c.check(f"{label} window carries the program's icon", "_NET_WM_ICON(CARDINAL)" in prop(wid, "_NET_WM_ICON"))

    r = app.command("sendEvent")
    c.check("event main -> overlay -> main keeps its JSON payload (quotes, U+2028, non-ASCII)",
            bool(r and r.get("echoEqual")), str(r))

    r = app.command("bench", path=log)
    if c.check("IPC figures measured", bool(r and "roundTrip1000Ms" in r), str(r)):
        figures["ipcRoundTrip1000Ms"] = round(r["roundTrip1000Ms"], 1)
        figures["readFrom4MiBMsSorted"] = [round(x, 1) for x in r["read4MiBMs"]]
        median = r["read4MiBMs"][len(r["read4MiBMs"]) // 2]
        figures["readFrom4MiBMBps"] = round(r["textLength"] / 1e6 / (median / 1000), 1)
    time.sleep(2.0)
    figures["memorySharedProcess"] = memory_kib(app.pids[0])

    token = f"t{int(time.time())}"
    app.command("store", token=token)
    first = app.pids[0]
    app.command("relaunch")
    try:
        status = app.proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        status = None
    c.check("restart ends the running process with status 0", status == 0, str(status))
    again = app.report("main", lambda r: r.get("phase") == "ready", timeout=40)
    c.check("restart starts a new instance", bool(again) and len(app.pids) == 2 and app.pids[1] != first,
            str(app.pids))
    c.check("localStorage survives the restart", bool(again) and again.get("stored") == token, str(again))


def dialogs(app, c, folder):
    """The native choosers, answered by typing into them as a user would."""

    def answer(title, keys):
        wid = None
        for _ in range(100):
            ids = run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$").split()
            if ids:
                wid = ids[0]
                break
            time.sleep(0.1)
        if wid is None:
            return False
        time.sleep(0.5)
        run("xdotool", "windowactivate", "--sync", wid)
        for k in keys:
            if k.startswith("key:"):
                run("xdotool", "key", "--clearmodifiers", k[4:])
            else:
                run("xdotool", "type", "--delay", "5", k)
            time.sleep(0.3)
        return True

    def ask(op, options, title, keys):
        app.send("main", "test:cmd", {"op": op, "options": options})
        shown = answer(title, keys)
        r = app.report("main", lambda r: r.get("op") == op, timeout=15)
        return shown, (r or {}).get("path", "no answer")

    log = os.path.join(folder, "combat_2024-02-03_10_00_00_000000.txt")
    with open(log, "w") as f:
        f.write("x\n")
    logs = {"defaultPath": folder, "filters": [{"name": "Combat logs", "extensions": ["txt"]}]}
    shown, path = ask("openDialog", logs, "Open File", ["key:ctrl+l", log, "key:Return"])
    c.check("open dialog answers the chosen file", shown and path == log, str(path))
    shown, path = ask("openDialog", logs, "Open File", ["key:Escape"])
    c.check("cancelled open dialog answers null", shown and path is None, str(path))
    shown, path = ask("openDialog", {"directory": True, "defaultPath": folder}, "Select Folder",
                      ["key:ctrl+l", folder + "/", "key:Return"])
    c.check("folder dialog answers the chosen folder", shown and path == folder, str(path))
    target = os.path.join(folder, "fight.csv")
    shown, path = ask("saveDialog", {"defaultPath": "fight.csv", "filters": [{"name": "CSV", "extensions": ["csv"]}]},
                      "Save File", ["key:ctrl+a", target, "key:Return"])
    c.check("save dialog answers the chosen path", shown and path == target, str(path))
    shown, path = ask("saveDialog", {"defaultPath": "fight.csv"}, "Save File", ["key:Escape"])
    c.check("cancelled save dialog answers null", shown and path is None, str(path))

    # The page's own confirmation box is the web view's: it blocks the page until answered.
    app.send("main", "test:cmd", {"op": "confirmBox"})
    early = app.report("main", lambda r: r.get("op") == "confirmBox", timeout=2)
    before = set(client_list())
    box = None
    for _ in range(50):
        new = set(client_list()) - before
        if new:
            box = new.pop()
            break
        time.sleep(0.1)
    if box is None:  # it may have appeared before the list was taken
        box = run("xdotool", "getactivewindow").strip()
    run("xdotool", "windowactivate", "--sync", str(box))
    run("xdotool", "key", "Return")
    r = app.report("main", lambda r: r.get("op") == "confirmBox", timeout=10)
    c.check("confirm() is the web view's blocking box", early is None and r is not None and
            isinstance(r.get("answer"), bool), str(r))


def closing(app, c):
    """The window manager's close command: the overlay goes away for good; the main window
    takes the program with it."""
    overlay = window_by_name("Kezo Rezov Overlay")
    main = window_by_name("Kezo Rezov")
    run("xdotool", "windowactivate", "--sync", str(overlay))
    run("xdotool", "key", "alt+F4")
    time.sleep(1.0)
    r = app.command("windows")
    c.check("a closed overlay is gone: the page finds only the main window",
            bool(r) and r.get("labels") == ["main"], str(r))
    run("xdotool", "windowactivate", "--sync", str(main))
    run("xdotool", "key", "alt+F4")
    try:
        status = app.proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        status = None
    c.check("closing the main window ends the program with status 0", status == 0, str(status))


def real_program(c, args, env):
    env = {k: v for k, v in env.items() if k not in ("KEZO_TEST_HOOKS", "KEZO_TEST_PAGES")}
    proc = subprocess.Popen([args.exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            text=True)
    try:
        time.sleep(4)
        mains = [w for w in client_list() if "Kezo Rezov\"" in prop(w, "WM_NAME") and
                 "Overlay" not in prop(w, "WM_NAME")]
        c.check("kezo-meter starts with its main window mapped", len(mains) >= 1)
        c.check("kezo-meter keeps running", proc.poll() is None)
    finally:
        proc.terminate()
        out = proc.communicate(timeout=10)[0]
    c.check("without KEZO_TEST_HOOKS=1 the test hooks stay silent",
            not any(l.startswith(("PID ", "TITLE ")) for l in out.splitlines()), out[-300:])
    bad = dict(env, DISPLAY=":12345")
    r = subprocess.run([args.exe], capture_output=True, text=True, env=bad, timeout=30)
    c.check("without a display: \"error while running Kezo Rezov\" and a failure status",
            r.returncode != 0 and r.stderr.startswith("error while running Kezo Rezov"), r.stderr)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--inner", action="store_true")
    p.add_argument("--exe", required=True)
    p.add_argument("--pages", required=True)
    p.add_argument("--artifacts", required=True)
    args = p.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
