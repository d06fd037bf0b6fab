#!/usr/bin/env python3
"""The real kezo-meter follows a combat log that grows while it runs.

On a private X server with a window manager and a compositing manager, the program starts with
its home folder pointed at a temporary one whose game log folder is empty. The main window must
show the waiting view; the overlay is shown and locked by clicking the main window's buttons;
then a writer appends the lines of a 40-second demo fight to a new combat log at a multiple of
game speed. The fight must appear live in the main window and on the overlay, end at the
owner's ExitCombat, be listed under "This session" and be saved to the history. Then: Copy
summary and Export CSV through the system clipboard and the real save dialog, a saved log opened
through the real open dialog, and a restart that keeps the history. At rest (waiting, a finished
fight shown, overlay hidden or shown) the pages run no animation and schedule no painting; a live
fight's marks pulse. Last, a start on a folder whose 20 MB log is past fights and one still open:
only the open one is ever shown live. And a FIFO named like the newest log: the real log is
followed, and closing the main window ends the program.

The pages are read through WebKitGTK's remote inspector (page_remote.py); every click is a real
X pointer click at the element's place on screen. Screenshots go to
artifacts/screenshots/desktop-*.png. The X helpers come from the shell's own end-to-end script.

Exit status 77 (skipped) when the X tools are missing.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "host", "shell", "tests", "e2e"))

TOOLS = ["xvfb-run", "dbus-run-session", "openbox", "xcompmgr", "xdotool", "xprop", "xwininfo", "scrot"]
LOG_NAME = "combat_2026-12-17_20_00_00_000000.txt"


def outer(argv):
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inner"] + argv
    return subprocess.call(cmd)


def player_home(home, base):
    """A fresh player's home: the game's log folder, created, and an environment whose home and
    XDG folders are inside it, so the program keeps no settings or history between runs."""
    logs = os.path.join(home, "Documents", "Star Wars - The Old Republic", "CombatLogs")
    os.makedirs(logs)
    env = dict(base, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return logs, env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def log_time_ms(line):
    """Milliseconds of the day of a log line's "[HH:MM:SS.mmm]", or None."""
    try:
        h, m, rest = line[1:13].split(":")
        s, ms = rest.split(".")
        return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(ms)
    except ValueError:
        return None


class Writer(threading.Thread):
    """Appends log lines at `speed` times game speed, whole lines only, flushed per batch.

    Quiet stretches longer than two seconds of game time (before the pull) are skipped so the
    test does not idle.
    """

    def __init__(self, path, lines, speed):
        super().__init__(daemon=True)
        self.path, self.lines, self.speed = path, lines, speed
        self.done = threading.Event()
        self.enter_combat_at = None

    def run(self):
        with open(self.path, "ab", buffering=0) as f:
            clock = time.monotonic()
            prev = None
            batch = []
            for line in self.lines:
                t = log_time_ms(line)
                if t is not None and prev is not None and t > prev:
                    gap = min(t - prev, 2000) / 1000 / self.speed
                    if batch:
                        f.write("".join(batch).encode("utf-8"))
                        batch = []
                    clock += gap
                    delay = clock - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
                if t is not None:
                    prev = t
                if "EnterCombat" in line and self.enter_combat_at is None:
                    self.enter_combat_at = time.monotonic()
                batch.append(line)
            if batch:
                f.write("".join(batch).encode("utf-8"))
        self.done.set()


class Screen:
    """Clicks and screenshots at page elements: the web view fills its window, one CSS pixel a pixel."""

    def __init__(self, shell_e2e, artifacts):
        self.x = shell_e2e
        self.artifacts = artifacts

    def window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            wid = self.x.window_by_name(title)
            if wid:
                return wid
            time.sleep(0.2)
        return None

    def click(self, page, wid, selector):
        rect = page.eval(f"""(() => {{
            const el = document.querySelector({json.dumps(selector)});
            if (!el) return null;
            const r = el.getBoundingClientRect();
            return {{ x: r.left + r.width / 2, y: r.top + r.height / 2 }};
        }})()""")
        if not rect:
            return False
        g = self.x.geometry(wid)
        self.x.run("xdotool", "mousemove", str(int(g["x"] + rect["x"])), str(int(g["y"] + rect["y"])),
                   "click", "1")
        # Away from the element again, so no tooltip or hover state stands in the screenshots.
        self.x.run("xdotool", "mousemove", "1590", "990")
        return True

    def shot(self, name):
        path = os.path.join(self.artifacts, f"desktop-{name}.png")
        subprocess.run(["scrot", "-o", path], check=False, capture_output=True)
        return path


MAIN_STATE = """(() => {
  const q = (s) => document.querySelector(s);
  const all = (s) => [...document.querySelectorAll(s)];
  return {
    heading: q('.main h1')?.textContent ?? null,
    status: q('.status-text')?.textContent ?? null,
    statusKind: q('.status')?.className ?? null,
    fights: all('.fight-list .fight').map((b) => ({ id: b.dataset.fight, live: b.classList.contains('live'),
      name: [...(b.querySelector('.fight-name')?.childNodes ?? [])]
        .filter((n) => !n.classList?.contains('boss')).map((n) => n.textContent).join('').trim() })),
    liveHead: !!q('.fight-head .live-dot'),
    bars: all('.bars [data-actor] .name-text').map((e) => e.textContent),
    metric: q('.tabs .tab.on')?.dataset.metric ?? null,
    sessionTab: q('[data-view="session"]')?.className ?? null,
    historyTab: q('[data-view="history"]')?.textContent ?? null,
    overlayButton: q('[data-act="overlay"]')?.className ?? null,
    lockButton: q('[data-act="lock"]')?.textContent ?? null,
    lockOn: q('[data-act="lock"]')?.classList.contains('on') ?? null,
  };
})()"""

OVERLAY_STATE = """(() => {
  const q = (s) => document.querySelector(s);
  return {
    locked: q('.ov')?.classList.contains('locked') ?? null,
    metric: q('.ov-metric')?.textContent ?? null,
    title: q('.ov-title')?.textContent ?? null,
    live: !!q('.ov-time .live-dot'),
    empty: q('.ov-empty')?.textContent ?? null,
    rows: [...document.querySelectorAll('.ov-row')].map((r) => ({
      name: r.querySelector('.ov-name')?.textContent, me: r.classList.contains('me'),
      width: parseFloat(r.querySelector('.ov-fill')?.style.width ?? '0') })),
  };
})()"""

HISTORY = "JSON.parse(localStorage.getItem('kezo.history.v1') ?? 'null')"

# Watches a page at rest for `ms` milliseconds: animation frames asked for, timers set, DOM
# changes, and the animations still running at the end. The log poll's interval, set before the
# watch starts, goes on (it paints nothing while the log is quiet).
AT_REST = """new Promise((done) => {
  const counts = { frames: 0, timers: 0, mutations: 0 };
  const raf = window.requestAnimationFrame, st = window.setTimeout, si = window.setInterval;
  window.requestAnimationFrame = function (fn) { counts.frames++; return raf.call(window, fn); };
  window.setTimeout = function (...a) { counts.timers++; return st.apply(window, a); };
  window.setInterval = function (...a) { counts.timers++; return si.apply(window, a); };
  const obs = new MutationObserver((m) => { counts.mutations += m.length; });
  obs.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
  st.call(window, () => {
    obs.disconnect();
    window.requestAnimationFrame = raf;
    window.setTimeout = st;
    window.setInterval = si;
    done({ ...counts, running: RUNNING });
  }, %d);
})"""

# The running animations of a page, named with their element's class.
RUNNING = """document.getAnimations().filter((a) => a.playState === 'running')
  .map((a) => (a.animationName ?? a.transitionProperty ?? 'animation') + ' on ' + (a.effect?.target?.className ?? ''))"""


def at_rest(c, what, pages, ms=3000):
    """Checks that each page is still: nothing runs, nothing is scheduled, nothing changes."""
    for name, page in pages:
        r = page.eval((AT_REST % ms).replace("RUNNING", RUNNING), timeout=ms / 1000 + 30)
        c.check(f"{what}: the {name} page is at rest", r == {"frames": 0, "timers": 0, "mutations": 0, "running": []},
                str(r))


def inner(args):
    import page_remote as inspector
    import run_e2e as x  # the shell's end-to-end helpers: windows, geometry, PNG pixels, checks

    c = x.Checks()
    os.makedirs(args.artifacts, exist_ok=True)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    comp = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    tmp = tempfile.mkdtemp(prefix="kezo-desktop-e2e-")
    logs, env = player_home(os.path.join(tmp, "home"), os.environ)
    demo = subprocess.run([args.cli, "demo", "--seconds", "40"], capture_output=True, text=True, check=True).stdout
    lines = demo.splitlines(keepends=True)
    owner = lines[0].split("[@", 1)[1].split("#", 1)[0]
    screen = Screen(x, args.artifacts)
    app = None
    try:
        app = Program(args.exe, env, inspector)
        if not c.check("both pages are reachable", app.error is None, str(app.error)):
            return 1
        if scenario(c, x, screen, app.main, app.overlay, logs, lines, owner, args):
            open_saved_log(c, x, screen, app.main, tmp, args)
            saved = app.main.eval(HISTORY)
            app.stop()
            app = Program(args.exe, env, inspector)
            if c.check("the program starts again", app.error is None, str(app.error)):
                after_restart(c, app.main, saved)
        app.stop()
        app = None
        catch_up(c, inspector, tmp, env, args)
        fifo_named_newest(c, x, screen, inspector, tmp, env, args)
    finally:
        if app is not None:
            app.stop()
        comp.terminate()
        wm.terminate()
        shutil.rmtree(tmp, ignore_errors=True)
    if c.failed:
        print("failed: " + ", ".join(c.failed))
        return 1
    return 0


class Program:
    """One run of kezo-meter with the remote inspector on a free port, and its two pages."""

    def __init__(self, exe, env, inspector):
        self.port = free_port()
        env = dict(env, WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{self.port}")
        self.proc = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.error = None
        try:
            self.main = inspector.Page(self.port, "/index.html", timeout=60)
            self.overlay = inspector.Page(self.port, "/overlay.html", timeout=30)
        except (inspector.InspectorError, OSError) as e:
            self.error = e

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def scenario(c, x, screen, main, overlay, logs, lines, owner, args):
    waiting = main.wait_for(f"""(() => {{
        const s = {MAIN_STATE};
        return s.heading === 'Waiting for combat' && s.status?.startsWith('No combat logs in ') ? s : null;
    }})()""", timeout=30)
    state = main.eval(MAIN_STATE)
    c.check("at start with an empty log folder: the waiting view", bool(waiting), str(state))
    c.check("the status names the empty default folder", state["status"] == f"No combat logs in {logs}",
            state["status"])
    c.check("nothing listed, nothing in history", state["fights"] == [] and main.eval(HISTORY) is None)
    at_rest(c, "the waiting view, overlay hidden", [("main", main), ("hidden overlay", overlay)])

    main_win = screen.window("Kezo Rezov")
    over_win = screen.window("Kezo Rezov Overlay")
    if not c.check("both windows exist", bool(main_win and over_win)):
        return False
    x.run("xdotool", "windowmove", str(main_win), "0", "0")
    time.sleep(0.5)

    # Show the overlay, move it beside the main window, then lock it.
    screen.click(main, main_win, '[data-act="overlay"]')
    shown = main.wait_for("document.querySelector('[data-act=\"lock\"]') !== null", timeout=10)
    deadline = time.time() + 10
    while time.time() < deadline and x.geometry(over_win).get("map") != "IsViewable":
        time.sleep(0.2)
    c.check("the Overlay button shows the overlay window",
            bool(shown) and x.geometry(over_win).get("map") == "IsViewable", str(x.geometry(over_win)))
    x.run("xdotool", "windowmove", str(over_win), "1250", "120")
    time.sleep(0.7)
    screen.click(main, main_win, '[data-act="lock"]')
    locked = overlay.wait_for("document.querySelector('.ov.locked') !== null", timeout=10)
    state = main.eval(MAIN_STATE)
    c.check("the lock button locks the overlay", bool(locked) and state["lockOn"] and "Locked" in state["lockButton"],
            str(state["lockButton"]))
    ov = overlay.eval(OVERLAY_STATE)
    c.check("the shown overlay waits for combat", ov["empty"] == "Waiting for combat…" and ov["rows"] == [], str(ov))
    at_rest(c, "the waiting view, overlay shown", [("main", main), ("overlay", overlay)])
    time.sleep(1.0)  # painting trails the DOM under a software renderer (images take longest)
    screen.shot("waiting")

    # The game starts writing.
    path = os.path.join(logs, LOG_NAME)
    writer = Writer(path, lines, args.speed)
    writer.start()
    watching = main.wait_for(f"document.querySelector('.status-text')?.textContent === {json.dumps('Watching ' + LOG_NAME)}",
                             timeout=15)
    c.check("the new log is followed", bool(watching), str(main.eval(MAIN_STATE)["status"]))

    live = main.wait_for(f"""(() => {{
        const s = {MAIN_STATE};
        return s.fights.length === 1 && s.fights[0].live && s.liveHead && s.bars.length > 0 ? s : null;
    }})()""", timeout=30)
    if not c.check("the fight appears live in the main window", bool(live), str(main.eval(MAIN_STATE))):
        return False
    c.check("the live fight shows the owner in the status", main.eval(
        "document.querySelector('.status-owner')?.textContent") == f" · {owner}")
    ov_live = overlay.wait_for(f"""(() => {{
        const s = {OVERLAY_STATE};
        return s.live && s.rows.length > 0 ? s : null;
    }})()""", timeout=10)
    c.check("the locked overlay shows the live fight's rows", bool(ov_live), str(overlay.eval(OVERLAY_STATE)))
    if ov_live:
        c.check("the overlay is titled with the live fight", ov_live["title"] == live["fights"][0]["name"],
                f"{ov_live['title']} vs {live['fights'][0]['name']}")
        c.check("at most eight rows, the top one full", len(ov_live["rows"]) <= 8 and ov_live["rows"][0]["width"] == 100,
                str(ov_live["rows"]))
    # The numbers grow while the writer goes on: the overlay keeps receiving the live fight.
    first_clock = main.eval("document.querySelector('.clock')?.textContent")
    grew = main.wait_for(f"document.querySelector('.clock')?.textContent !== {json.dumps(first_clock)} && "
                         "document.querySelector('.fight-list .fight.live') !== null", timeout=10)
    c.check("the live fight's clock advances", bool(grew))
    pulses = main.eval(RUNNING)
    c.check("while the fight is live its marks pulse in the main window",
            any(p.startswith("pulse on live-dot") for p in pulses) and "pulse on dot" in pulses, str(pulses))
    pulses = overlay.eval(RUNNING)
    c.check("and on the overlay", any(p.startswith("pulse on live-dot") for p in pulses), str(pulses))
    time.sleep(1.5)
    screen.shot("live")
    # A minimised window shows nothing: its pulse stops until the window is back.
    x.run("xdotool", "windowminimize", "--sync", str(main_win))
    hidden = main.wait_for(f"document.hidden && document.querySelector('.fight-list .fight.live') !== null && "
                           f"!({RUNNING}).some((a) => a.startsWith('pulse'))", timeout=5)
    still_live = main.eval("document.querySelector('.fight-list .fight.live') !== null")
    if still_live or hidden:
        c.check("a minimised main window stops its pulse", bool(hidden), str(main.eval(RUNNING)))
    x.run("xdotool", "windowactivate", "--sync", str(main_win))
    main.wait_for("!document.hidden", timeout=5)

    # The owner's ExitCombat ends the fight.
    writer.join(timeout=120)
    ended = main.wait_for(f"""(() => {{
        const s = {MAIN_STATE};
        return s.fights.length === 1 && !s.fights[0].live && !s.liveHead ? s : null;
    }})()""", timeout=15)
    if not c.check("the fight ends at ExitCombat and stays listed under This session", bool(ended),
                   str(main.eval(MAIN_STATE))):
        return False
    c.check("This session is the list shown", "on" in (ended["sessionTab"] or ""), str(ended["sessionTab"]))
    c.check("the ended fight stays shown", ended["heading"] == ended["fights"][0]["name"] and len(ended["bars"]) > 0,
            str(ended["heading"]))
    history = main.eval(HISTORY)
    ok = isinstance(history, list) and len(history) == 1
    c.check("the fight is saved to the history", ok, json.dumps(history)[:300])
    if ok:
        saved = history[0]
        c.check("the saved fight is the listed one, from the followed file",
                saved.get("id") == ended["fights"][0]["id"] and saved.get("source") == LOG_NAME
                and saved.get("owner") == owner and not saved.get("live"), json.dumps(saved)[:300])
        c.check("the saved fight lasted the demo's 40 s", 39_000 <= saved.get("durationMs", 0) <= 42_000,
                str(saved.get("durationMs")))
    c.check("the History tab counts it", (ended["historyTab"] or "").replace(" ", "") == "History1",
            str(ended["historyTab"]))

    # The overlay keeps the newest finished fight, now without the live mark, ranked as the meter.
    ov = overlay.wait_for(f"""(() => {{
        const s = {OVERLAY_STATE};
        return !s.live && s.rows.length > 0 ? s : null;
    }})()""", timeout=5)
    if c.check("the overlay shows the ended fight", bool(ov), str(overlay.eval(OVERLAY_STATE))):
        damage = ended["bars"] if ended["metric"] == "damage" else None
        c.check("the overlay's rows are the meter's top eight by damage",
                damage is not None and [r["name"] for r in ov["rows"]] == damage[:8],
                f"{[r['name'] for r in ov['rows']]} vs {damage}")
        c.check("the owner's row is marked", [r["name"] for r in ov["rows"] if r["me"]] == [owner], str(ov["rows"]))

    # Locked: a click on the overlay's metric button passes through to whatever lies below.
    before = overlay.eval(OVERLAY_STATE)["metric"]
    screen.click(overlay, screen.window("Kezo Rezov Overlay"), ".ov-metric")
    time.sleep(0.7)
    c.check("a locked overlay ignores clicks on its metric button",
            overlay.eval(OVERLAY_STATE)["metric"] == before == "DPS", str(overlay.eval(OVERLAY_STATE)["metric"]))
    screen.shot("ended")
    at_rest(c, "a finished fight shown, overlay shown", [("main", main), ("overlay", overlay)])
    exports(c, x, screen, main, os.path.join(logs, LOG_NAME), ended["heading"], args)
    return True


def exports(c, x, screen, main, log_path, fight_name, args):
    """Copy summary and Export CSV of the shown fight, through the system clipboard and save dialog."""
    win = screen.window("Kezo Rezov")
    toast = "[...document.querySelectorAll('.toast')].some((t) => t.textContent === %s)"
    screen.click(main, win, '[data-act="copy"]')
    copied = main.wait_for(toast % json.dumps("Summary copied — paste it in chat"), timeout=5)
    c.check("Copy summary says so", bool(copied))
    if shutil.which("xclip"):
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5).stdout
        c.check("the chat summary is on the system clipboard", clip.startswith(f"Kezo Rezov | {fight_name} @ "), clip[:120])

    target = os.path.join(os.path.dirname(args.artifacts), "desktop-export.csv")
    if os.path.exists(target):
        os.remove(target)
    screen.click(main, win, '[data-act="csv"]')
    dialog = screen.window("Save File", timeout=15)
    if not c.check("Export CSV opens the save dialog", dialog is not None):
        return
    x.run("xdotool", "windowactivate", "--sync", str(dialog))
    x.run("xdotool", "key", "--clearmodifiers", "ctrl+a")
    x.run("xdotool", "type", "--delay", "2", target)
    time.sleep(0.3)
    x.run("xdotool", "key", "Return")
    saved = main.wait_for(toast % json.dumps("CSV saved"), timeout=10)
    c.check("the CSV is saved where the dialog said", bool(saved) and os.path.exists(target))
    if os.path.exists(target):
        with open(target, "rb") as f:
            got = f.read()
        want = subprocess.run([args.cli, "csv", log_path], capture_output=True, check=True).stdout
        c.check("the saved CSV is the command line's export of the same fight", got == want,
                f"{got[:120]!r} vs {want[:120]!r}")
    screen.shot("exported")


def click_open_dialog(x, screen, main, main_win, path):
    """Open log… and the program's real file dialog: type the path into its location field."""
    screen.click(main, main_win, '.top [data-act="open"]')
    dialog = screen.window("Open File", timeout=15)
    if dialog is None:
        return False
    x.run("xdotool", "windowactivate", "--sync", str(dialog))
    x.run("xdotool", "key", "--clearmodifiers", "ctrl+l")
    time.sleep(0.5)
    x.run("xdotool", "type", "--delay", "2", path)
    time.sleep(0.3)
    x.run("xdotool", "key", "Return")
    return True


def open_saved_log(c, x, screen, main, tmp, args):
    """A saved two-fight log opened through the dialog is listed whole and not added to the history."""
    folder = os.path.join(tmp, "saved")
    os.makedirs(folder)
    name = "combat_2026-12-16_19_00_00_000000.txt"
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        for seconds, seed, clock, boss in ((30, 1, "19:00:00", "First Boss"), (35, 2, "19:10:00", "Second Boss")):
            f.write(subprocess.run([args.cli, "demo", "--seconds", str(seconds), "--seed", str(seed),
                                    "--start-clock", clock, "--boss-name", boss],
                                   capture_output=True, check=True).stdout)
    history_before = main.eval(HISTORY)
    # The file extension of the web process: the page reads what the player picked through it,
    # and nothing the program did not hand over.
    ext = main.eval("""(async () => {
        const ext = window.__KEZO_FILES__;
        if (!ext) return null;
        window.__extReads = [];
        const read = ext.read, readInto = ext.readInto;
        ext.read = (p, offset, max) => { window.__extReads.push(p); return read.call(ext, p, offset, max); };
        ext.readInto = (p, offset, target) => { window.__extReads.push(p); return readInto.call(ext, p, offset, target); };
        const refused = await new Promise((done) => ext.open('/etc/passwd', (ok, error) => done({ ok, error })));
        return { refused, unheld: read.call(ext, '/etc/passwd', 0, 16),
                 unheldInto: readInto.call(ext, '/etc/passwd', 0, new Uint8Array(16)) };
    })()""")
    c.check("the page has the web process's file extension, which refuses a file it was not handed",
            bool(ext) and ext["refused"]["ok"] is False and ext["unheld"] is None and ext["unheldInto"] is None,
            str(ext))
    if not c.check("the open-file dialog appears", click_open_dialog(x, screen, main, screen.window("Kezo Rezov"), path)):
        x.run("xdotool", "key", "Escape")
        return
    opened = main.wait_for(f"""(() => {{
        const s = {MAIN_STATE};
        return s.status === {json.dumps(name + " · 2 fights")} ? s : null;
    }})()""", timeout=30)
    if not c.check("the opened log's fights are counted in the status", bool(opened), str(main.eval(MAIN_STATE))):
        return
    c.check("both fights are listed, the last one first and shown",
            [f["name"] for f in opened["fights"]] == ["Second Boss", "First Boss"]
            and not any(f["live"] for f in opened["fights"]) and opened["heading"] == "Second Boss",
            str(opened["fights"]))
    c.check("an opened log is not saved to the history", main.eval(HISTORY) == history_before)
    c.check("the picked log was read through the file extension",
            path in (main.eval("window.__extReads ?? []") or []))
    time.sleep(1.0)
    screen.shot("opened")


def after_restart(c, main, saved):
    """The history survives a restart; following the same log again does not save its fight twice."""
    state = main.wait_for(f"""(() => {{
        const s = {MAIN_STATE};
        return s.status === {json.dumps("Watching " + LOG_NAME)} && s.fights.length === 1 ? s : null;
    }})()""", timeout=30)
    c.check("after a restart the log is followed again from its start", bool(state), str(main.eval(MAIN_STATE)))
    history = main.eval(HISTORY)
    c.check("after a restart the history holds the same fight once",
            isinstance(history, list) and [f["id"] for f in history] == [f["id"] for f in saved or []],
            json.dumps([(f.get("id"), f.get("source")) for f in history or []]))
    c.check("the History tab counts it after the restart",
            (main.eval(MAIN_STATE)["historyTab"] or "").replace(" ", "") == f"History{len(saved or [])}")


# Every live mark a page shows, by the fight it belongs to, and how many fights are listed.
LIVE_MARKS = """(() => {
  const q = (s) => document.querySelector(s);
  const marks = [];
  const name = (b) => [...(b.querySelector('.fight-name')?.childNodes ?? [])]
    .filter((n) => !n.classList?.contains('boss')).map((n) => n.textContent).join('').trim();
  for (const b of document.querySelectorAll('.fight-list .fight.live')) marks.push('list: ' + name(b));
  if (q('.fight-head .live-dot')) marks.push('head: ' + (q('.main h1')?.textContent ?? ''));
  if (q('.ov-time .live-dot')) marks.push('overlay: ' + (q('.ov-title')?.textContent ?? ''));
  return { marks, listed: document.querySelectorAll('.fight-list .fight').length,
           status: q('.status-text')?.textContent ?? null };
})()"""


def catch_up(c, inspector, tmp, env, args):
    """A 20 MB log of finished fights in the folder at start is the past: none of it is ever live."""
    logs, env = player_home(os.path.join(tmp, "catch-up-home"), env)
    name = "combat_2026-12-15_10_00_00_000000.txt"
    past = 9
    with open(os.path.join(logs, name), "wb") as f:
        for i in range(past):
            f.write(subprocess.run([args.cli, "demo", "--seconds", "600", "--seed", str(i + 1),
                                    "--boss-name", f"Past Boss {i}", "--start-clock", f"{10 + i // 4:02d}:{(i % 4) * 15:02d}:00"],
                                   capture_output=True, check=True).stdout)
        # The last fight is still going on when the program starts: its ExitCombat is not written yet.
        open_fight = subprocess.run([args.cli, "demo", "--seconds", "120", "--seed", "99", "--boss-name", "Open Boss",
                                     "--start-clock", "13:00:00"], capture_output=True, check=True).stdout.splitlines(True)
        f.write(b"".join(line for line in open_fight if b"ExitCombat" not in line))
    c.check("the catch-up log holds 20 MB", os.path.getsize(os.path.join(logs, name)) > 20e6)
    app = Program(args.exe, env, inspector)
    try:
        if not c.check("the program starts on a folder with a 20 MB log", app.error is None, str(app.error)):
            return
        # Read both pages as often as they answer until the catch-up is done and the open fight shows.
        wrong, seen, last = [], 0, None
        deadline = time.time() + 120
        while time.time() < deadline:
            for page in (app.main, app.overlay):
                r = page.eval(LIVE_MARKS)
                seen += 1
                for mark in r["marks"]:
                    if not mark.endswith("Open Boss") or (page is app.main and r["listed"] < past):
                        wrong.append((mark, r["listed"]))
                if page is app.main:
                    last = r
            if last and last["listed"] == past + 1 and any(m.endswith("Open Boss") for m in last["marks"]):
                break
        c.check("no fight of the catch-up is ever shown live, on the main window or the overlay", not wrong,
                f"{wrong[:5]} ({seen} reads)")
        c.check("after the catch-up every past fight is listed and the open one is live",
                last is not None and last["listed"] == past + 1
                and "list: Open Boss" in last["marks"] and "head: Open Boss" in last["marks"]
                and last["status"] == f"Watching {name}", str(last))
        history = app.main.eval(HISTORY) or []
        c.check("the fights that ended in the catch-up are saved to the history",
                sorted(f.get("name") for f in history) == [f"Past Boss {i}" for i in range(past)],
                str([f.get("name") for f in history]))
    finally:
        app.stop()


def fifo_named_newest(c, x, screen, inspector, tmp, env, args):
    """A FIFO named like the newest log is no log: the real one beside it is followed, and closing
    the main window ends the program, which never waits for a writer to the FIFO."""
    logs, env = player_home(os.path.join(tmp, "fifo-home"), env)
    name = "combat_2026-12-14_10_00_00_000000.txt"
    with open(os.path.join(logs, name), "wb") as f:
        f.write(subprocess.run([args.cli, "demo", "--seconds", "20"], capture_output=True, check=True).stdout)
    os.mkfifo(os.path.join(logs, "combat_2026-12-18_10_00_00_000000.txt"))
    app = Program(args.exe, env, inspector)
    try:
        if not c.check("the program starts beside a FIFO named like a log", app.error is None, str(app.error)):
            return
        try:
            followed = app.main.wait_for(f"""(() => {{
                const s = {MAIN_STATE};
                return s.status === {json.dumps("Watching " + name)} && s.fights.length === 1 ? s : null;
            }})()""", timeout=30)
            seen = app.main.eval(MAIN_STATE)
        except (inspector.InspectorError, OSError) as e:
            # The inspector is served by the program's main loop: a read waiting on the FIFO
            # silences it.
            followed, seen = None, f"the page no longer answers: {e!r}"
        c.check("the real log is followed, not the FIFO named as a newer one", bool(followed), str(seen))
        main_win = screen.window("Kezo Rezov")
        x.run("xdotool", "windowactivate", "--sync", str(main_win))
        x.run("xdotool", "key", "alt+F4")
        try:
            status = app.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            status = None
        c.check("closing the main window ends the program", status == 0, str(status))
    finally:
        app.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--inner", action="store_true")
    p.add_argument("--exe", required=True, help="kezo-meter")
    p.add_argument("--cli", required=True, help="kezo-cli, for the demo log")
    p.add_argument("--artifacts", default=os.path.join(REPO, "artifacts", "screenshots"))
    p.add_argument("--speed", type=float, default=4.0, help="multiple of game speed for the writer")
    args = p.parse_args()
    if args.inner:
        return inner(args)
    return outer(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
