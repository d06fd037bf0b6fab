#!/usr/bin/env python3
"""The overlay stays as the player left it, across a restart, and the lock shortcut works.

On a private X server with a window manager and a compositing manager, the real kezo-meter
starts with its home folder at a long path, so that the status names a long log folder. The main
window is narrowed to its minimum width (860 px): the whole status must stay readable. Then the
overlay is shown, moved and resized, switched to HPS on the overlay itself and locked from the
main window, and the program is stopped and started again. It must come back with the overlay
shown in the same place and size, on HPS, locked, with the lock visible on the overlay itself
(its padlock and a different border); the main window at its size and place. The global shortcut
(sent with xdotool) then unlocks it, and a real click reaches the overlay's metric button.
Last, a large log is opened through the real open dialog while the window is at its minimum
width: the reading progress must stay readable.

Screenshots go to artifacts/screenshots/desktop-overlay-*.png and desktop-narrow-*.png.
Exit status 77 (skipped) when the X tools are missing.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "host", "shell", "tests", "e2e"))

import live_follow_test as desktop  # noqa: E402  the program, the screen and the page probes

OVERLAY_AT = (1120, 140)
OVERLAY_SIZE = (320, 250)
MAIN_SIZE = (860, 640)
SHORTCUT = "ctrl+shift+l"

OVERLAY = """(() => {
  const q = (s) => document.querySelector(s);
  const frame = q('.ov');
  return {
    locked: frame?.classList.contains('locked') ?? null,
    padlock: !!q('.ov-head .ov-lock svg'),
    border: frame ? getComputedStyle(frame).borderTopStyle + ' ' + getComputedStyle(frame).borderTopColor : null,
    metric: q('.ov-metric')?.textContent ?? null,
  };
})()"""

# The status must be whole: inside the window, nothing clipped, no ellipsis.
STATUS = """(() => {
  const el = document.querySelector('.status');
  const text = document.querySelector('.status-text');
  if (!el || !text) return null;
  const r = el.getBoundingClientRect();
  const t = text.getBoundingClientRect();
  return {
    text: text.textContent,
    inside: r.left >= 0 && r.right <= innerWidth + 0.5 && t.right <= r.right + 0.5 && t.bottom <= r.bottom + 0.5,
    clipped: el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1,
    width: innerWidth,
  };
})()"""


def outer(argv):
    missing = [t for t in desktop.TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inner"] + argv
    return subprocess.call(cmd)


def click_overlay(x, screen, overlay, over_win, selector):
    """A click on the overlay as a player makes it: the window manager gives the overlay the focus
    with a first click on its title (which does nothing there), then the click on `selector`."""
    screen.click(overlay, over_win, ".ov-title")
    time.sleep(0.4)
    screen.click(overlay, over_win, selector)


def wait_until(fn, timeout, step=0.2):
    deadline = time.time() + timeout
    while True:
        value = fn()
        if value or time.time() >= deadline:
            return value
        time.sleep(step)


def viewable(x, wid):
    return x.geometry(wid).get("map") == "IsViewable"


def close_to(a, b, slack=3):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


def inner(args):
    import page_remote as inspector
    import run_e2e as x

    c = x.Checks()
    os.makedirs(args.artifacts, exist_ok=True)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    comp = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    tmp = tempfile.mkdtemp(prefix="kezo-overlay-e2e-")
    # A long home folder: the status then names a long log folder.
    home = os.path.join(tmp, "home", "players-with-rather-long-folder-names", "Darth Kezo of the Ebon Hawk Raid Team")
    logs, env = desktop.player_home(home, os.environ)
    screen = desktop.Screen(x, args.artifacts)
    app = None
    try:
        app = desktop.Program(args.exe, env, inspector)
        if not c.check("both pages are reachable", app.error is None, str(app.error)):
            return 1
        before = set_up(c, x, screen, app, logs)
        if before:
            time.sleep(1.5)  # the placements are written once the windows rest
            app.stop()
            app = desktop.Program(args.exe, env, inspector)
            if c.check("the program starts again", app.error is None, str(app.error)):
                if restored(c, x, screen, app, before):
                    big_log(c, x, screen, app, tmp, args)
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


def set_up(c, x, screen, app, logs):
    main, overlay = app.main, app.overlay
    waiting = main.wait_for("document.querySelector('.status-text')?.textContent?.startsWith('No combat logs in ')",
                            timeout=30)
    c.check("the waiting view names the long log folder", bool(waiting), str(main.eval(STATUS)))
    main_win = screen.window("Kezo Rezov")
    over_win = screen.window("Kezo Rezov Overlay")
    if not c.check("both windows exist", bool(main_win and over_win)):
        return False
    x.run("xdotool", "windowsize", str(main_win), str(MAIN_SIZE[0]), str(MAIN_SIZE[1]))
    x.run("xdotool", "windowmove", str(main_win), "20", "30")
    narrow = main.wait_for(f"innerWidth === {MAIN_SIZE[0]}", timeout=10)
    c.check("the main window is at its minimum width", bool(narrow), str(main.eval("innerWidth")))
    time.sleep(0.8)
    status = main.eval(STATUS)
    c.check("at 860 px the whole status is readable", status and status["text"] == f"No combat logs in {logs}"
            and status["inside"] and not status["clipped"], json.dumps(status))
    screen.shot("narrow-long-folder")

    screen.click(main, main_win, '[data-act="overlay"]')
    c.check("the Overlay button shows the overlay", bool(wait_until(lambda: viewable(x, over_win), 10)))
    x.run("xdotool", "windowsize", str(over_win), str(OVERLAY_SIZE[0]), str(OVERLAY_SIZE[1]))
    x.run("xdotool", "windowmove", str(over_win), str(OVERLAY_AT[0]), str(OVERLAY_AT[1]))
    time.sleep(0.8)
    # HPS, picked on the overlay itself.
    click_overlay(x, screen, overlay, over_win, ".ov-metric")
    hps = overlay.wait_for("document.querySelector('.ov-metric')?.textContent === 'HPS'", timeout=5)
    c.check("a click on the unlocked overlay switches it to HPS", bool(hps), str(overlay.eval(OVERLAY)))
    unlocked = overlay.eval(OVERLAY)
    screen.click(main, main_win, '[data-act="lock"]')
    locked = overlay.wait_for("document.querySelector('.ov.locked .ov-lock svg') !== null", timeout=10)
    state = overlay.eval(OVERLAY)
    c.check("locked, the overlay shows a padlock", bool(locked), str(state))
    c.check("locked, the overlay's border differs", state["border"] != unlocked["border"],
            f"{unlocked['border']} vs {state['border']}")
    m = x.geometry(main_win)
    return {"main": (m["x"], m["y"], m["w"], m["h"])}


def restored(c, x, screen, app, before):
    main, overlay = app.main, app.overlay
    main_win = screen.window("Kezo Rezov")
    over_win = screen.window("Kezo Rezov Overlay")
    if not c.check("both windows exist after the restart", bool(main_win and over_win)):
        return False
    c.check("the overlay is shown again", bool(wait_until(lambda: viewable(x, over_win), 15)), str(x.geometry(over_win)))
    back = overlay.wait_for(f"""(() => {{
        const s = {OVERLAY};
        return s.locked && s.padlock && s.metric === 'HPS' ? s : null;
    }})()""", timeout=15)
    c.check("the overlay is back on HPS, locked, with its padlock", bool(back), str(overlay.eval(OVERLAY)))
    g = x.geometry(over_win)
    c.check("the overlay is back in its place and size",
            close_to((g["x"], g["y"], g["w"], g["h"]), (*OVERLAY_AT, *OVERLAY_SIZE)), str(g))
    m = x.geometry(main_win)
    c.check("the main window is back at its size and place",
            close_to((m["x"], m["y"], m["w"], m["h"]), before["main"]), f"{m} vs {before['main']}")
    lock_on = main.wait_for("document.querySelector('[data-act=\"lock\"]')?.classList.contains('on') === true",
                            timeout=10)
    c.check("the main window's lock button says locked", bool(lock_on))
    time.sleep(1.0)
    screen.shot("overlay-restored")

    # Locked, a click passes through the overlay.
    click_overlay(x, screen, overlay, over_win, ".ov-metric")
    time.sleep(0.7)
    c.check("the locked overlay lets the click through", overlay.eval(OVERLAY)["metric"] == "HPS")

    # The shortcut, pressed wherever the focus is, unlocks it.
    x.run("xdotool", "key", "--clearmodifiers", SHORTCUT)
    unlocked = overlay.wait_for("document.querySelector('.ov') && !document.querySelector('.ov.locked, .ov-lock')",
                                timeout=10)
    c.check("the shortcut unlocks the overlay", bool(unlocked), str(overlay.eval(OVERLAY)))
    c.check("the main window follows the shortcut",
            bool(main.wait_for("document.querySelector('[data-act=\"lock\"]')?.classList.contains('on') === false",
                               timeout=5)))
    time.sleep(0.5)
    click_overlay(x, screen, overlay, over_win, ".ov-metric")
    took = overlay.wait_for("document.querySelector('.ov-metric')?.textContent === 'DTPS'", timeout=5)
    c.check("unlocked, a click reaches the overlay again", bool(took), str(overlay.eval(OVERLAY)))
    screen.shot("overlay-unlocked")
    return True


def big_log(c, x, screen, app, tmp, args):
    """A large log opened at the minimum width: the reading progress stays readable."""
    folder = os.path.join(tmp, "saved logs of a long raid night")
    os.makedirs(folder)
    path = os.path.join(folder, "combat_2026-12-16_19_00_00_000000.txt")
    one = subprocess.run([args.cli, "demo", "--seconds", "600"], capture_output=True, check=True).stdout
    with open(path, "wb") as f:
        while f.tell() < args.big_log_mib * 1024 * 1024:
            f.write(one)
    main = app.main
    main_win = screen.window("Kezo Rezov")
    # The status is measured by the page itself the moment it first says "Reading": a fast read
    # can be over between two of this test's polls, and the page yields only now and then.
    main.eval("""(() => {
        window.__kzReading = null;
        const seen = new MutationObserver(() => {
            const t = document.querySelector('.status-text')?.textContent ?? '';
            if (!/^Reading .* · \\d+%%$/.test(t)) return;
            window.__kzReading = %s;
            seen.disconnect();
        });
        seen.observe(document.body, {childList: true, subtree: true, characterData: true});
        return true;
    })()""" % STATUS)
    if not c.check("the open dialog appears", desktop.click_open_dialog(x, screen, main, main_win, path)):
        x.run("xdotool", "key", "Escape")
        return
    reading = main.wait_for("window.__kzReading", timeout=30, interval=0.05)
    status = main.eval("window.__kzReading")
    time.sleep(0.5)  # painting trails the page while it reads
    screen.shot("narrow-reading")
    c.check("while reading, the progress is whole at 860 px",
            bool(reading) and status is not None and status["inside"] and not status["clipped"]
            and status["width"] == MAIN_SIZE[0], json.dumps(status))
    done = main.wait_for("/ · \\d+ fights$/.test(document.querySelector('.status-text')?.textContent ?? '')",
                         timeout=120)
    c.check("the large log is read to its end", bool(done), str(main.eval(STATUS)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--inner", action="store_true")
    p.add_argument("--exe", required=True, help="kezo-meter")
    p.add_argument("--cli", required=True, help="kezo-cli, for the logs")
    p.add_argument("--artifacts", default=os.path.join(REPO, "artifacts", "screenshots"))
    p.add_argument("--big-log-mib", type=int, default=96, help="size of the large log")
    args = p.parse_args()
    if args.inner:
        return inner(args)
    return outer(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
