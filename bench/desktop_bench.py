#!/usr/bin/env python3
"""Figures of the real desktop program (GTK 3 + WebKitGTK) on a private X server:

  python3 bench/desktop_bench.py --build build [--mb 100] [--runs 3] [--cpu-seconds 30]

Each run starts the program on a fresh profile and measures, once each state has settled, the
CPU of the whole process tree (the program and WebKit's helper processes, in percent of one
core over --cpu-seconds) and its RSS and PSS, per process too, in these states: the waiting
view (no logs), following a log whose fight has ended (overlay hidden, then shown), the demo
finished, and a log of --mb megabytes opened. Also per run:
- read_from of a 4 MiB piece, timed in the page, with each process's page faults and CPU;
- frames per second of the main window while the demo plays at speed 6;
- opening the --mb log through the Open button and the real file dialog until the status names
  the number of fights, as a ratio to `kezo-cli summary` on the same file timed in the same run.
Once: in the same web view engine (the program's test build serving a bench page under the
pages' own security policy), the WebAssembly core's MB/s against the native parseLog's
(kezo-bench), and the fight view's render time for a 24-actor, 10-minute fight
(bench/ui_render_fight.ts, median of 100).

The summary gives min and median over the runs.
The pages are read through WebKitGTK's remote inspector (tests/e2e/desktop/page_remote.py); clicks
are real X clicks. Figures are printed and written to <build>/artifacts/desktop-bench.json.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e", "desktop"))
sys.path.insert(0, os.path.join(REPO, "host", "shell", "tests", "e2e"))

RUNS = 100


def log(*parts):
    print(*parts, flush=True)


def generate_log(cli, path, megabytes):
    """Back-to-back demo fights with their own bosses, seeds, lengths and start times."""
    size, i = 0, 0
    with open(path, "wb") as f:
        while size < megabytes * 1e6:
            minute = (i * 7) % 1440
            text = subprocess.run([cli, "demo", "--seconds", str(120 + (i % 6) * 45), "--seed", str(i + 1),
                                   "--boss-name", f"Bench Boss {i % 97}",
                                   "--start-clock", f"{minute // 60:02d}:{minute % 60:02d}:00"],
                                  capture_output=True, check=True).stdout
            f.write(text)
            size += len(text)
            i += 1
    return size


def best_of(runs, fn):
    best = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


class App:
    """The program with the remote inspector on a free port; its standard error is kept."""

    def __init__(self, exe, env):
        import live_follow_test as t
        self.port = t.free_port()
        env = dict(env, WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{self.port}")
        self.proc = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip("\n"))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


WRAP_CHANNEL = """(() => {
  // Times every host call the page makes; the page's own code is unchanged.
  const ch = window.webkit.messageHandlers.kezo;
  const post = ch.postMessage;
  window.__calls = [];
  ch.postMessage = function (message) {
    const { cmd, args } = JSON.parse(message);
    const t0 = performance.now();
    return post.call(ch, message).then((reply) => {
      const t1 = performance.now();
      const text = reply && reply.ok && reply.value && typeof reply.value.text === 'string' ? reply.value.text.length : 0;
      window.__calls.push({ cmd, path: args && args.path, t0, t1, text, wall: Date.now() });
      return reply;
    });
  };
  // The web process's file extension, where the program has one: its calls are timed as well.
  const ext = window.__KEZO_FILES__;
  if (ext) {
    const read = ext.read, open = ext.open;
    ext.read = function (path, offset, max) {
      const t0 = performance.now();
      const got = read.call(ext, path, offset, max);
      window.__calls.push({ cmd: 'ext_read', path, t0, t1: performance.now(), text: got ? got.bytes.length : 0, wall: Date.now() });
      return got;
    };
    const readInto = ext.readInto;
    if (readInto) ext.readInto = function (path, offset, target) {
      const t0 = performance.now();
      const got = readInto.call(ext, path, offset, target);
      window.__calls.push({ cmd: 'ext_read', path, t0, t1: performance.now(), text: got ? got.read : 0, wall: Date.now() });
      return got;
    };
    ext.open = function (path, done) {
      const t0 = performance.now();
      open.call(ext, path, (ok, error) => {
        window.__calls.push({ cmd: 'ext_open', path, t0, t1: performance.now(), text: 0, wall: Date.now() });
        done(ok, error);
      });
    };
  }
  // Time in animation frame callbacks (the page renders in them), to tell rendering from reading
  // and parsing.
  window.__frames = [];
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) => raf((at) => {
    const t0 = performance.now();
    try { fn(at); } finally { window.__frames.push({ t0, t1: performance.now() }); }
  });
  // The moment the status first and last changes, on the wall clock shared with this script.
  window.__status = [];
  const note = () => {
    const t = document.querySelector('.status-text')?.textContent;
    const last = window.__status[window.__status.length - 1];
    if (t !== undefined && (!last || last.text !== t)) window.__status.push({ text: t, at: performance.now(), wall: Date.now() });
  };
  new MutationObserver(note).observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true });
  return true;
})()"""

READ_4MIB = """(async (path) => {
  const ch = window.webkit.messageHandlers.kezo;
  const times = [];
  let length = 0;
  for (let i = 0; i < 12; i++) {
    const t0 = performance.now();
    const reply = await ch.postMessage(JSON.stringify({ cmd: 'read_from', args: { path, offset: 0 } }));
    times.push(performance.now() - t0);
    length = reply.value.text.length;
  }
  const t0 = performance.now();
  for (let i = 0; i < 200; i++) await ch.postMessage(JSON.stringify({ cmd: 'default_log_dir', args: {} }));
  const smallMs = (performance.now() - t0) / 200;
  // The same 4 MiB through the file extension, decoded to text as the page does.
  const ext = window.__KEZO_FILES__;
  let extTimes = null;
  if (ext && await new Promise((done) => ext.open(path, (ok) => done(ok)))) {
    extTimes = [];
    for (let i = 0; i < 12; i++) {
      const t0 = performance.now();
      const got = ext.read(path, 0, 4194304);
      const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(got.bytes);
      extTimes.push(performance.now() - t0);
      length = Math.max(length, text.length);
    }
  }
  return { times, length, smallMs, extTimes };
})"""

FPS = """new Promise((done) => {
  let frames = 0, longest = 0, renders = 0, dirty = false;
  const obs = new MutationObserver(() => { dirty = true; });
  obs.observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true, attributes: true });
  let last = performance.now();
  const t0 = last;
  const tick = (now) => {
    frames++;
    if (dirty) { renders++; dirty = false; }
    longest = Math.max(longest, now - last);
    last = now;
    if (now - t0 < %d) requestAnimationFrame(tick);
    else { obs.disconnect(); done({ fps: frames * 1000 / (now - t0), rendersPerS: renders * 1000 / (now - t0), longest }); }
  };
  requestAnimationFrame(tick);
})"""


def proc_counters(x, pid):
    """Minor page faults and CPU seconds of every process in the tree, by name."""
    out = {}
    tick = os.sysconf("SC_CLK_TCK")
    for p in x.descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        # After the name: state is field 3, minflt 10, utime 14, stime 15 (1-based, stat(5)).
        out[name] = (int(fields[7]), (int(fields[11]) + int(fields[12])) / tick)
    return out


def delta(after, before):
    return {k: (after[k][0] - before.get(k, (0, 0))[0], round(after[k][1] - before.get(k, (0, 0))[1], 2))
            for k in after}


def memory(x, pid):
    """Resident and proportional set sizes of the whole tree, and PSS per process (MiB), with the
    part of it that is the process's own anonymous memory (heaps, the WebAssembly memory) rather
    than mapped files shared with other programs."""
    rss = pss = 0
    per = {}
    anon = {}
    for p in x.descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                fields = {line.split(":")[0]: int(line.split()[1]) for line in f if line.split()[-1:] == ["kB"]}
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except (OSError, ValueError, IndexError):
            continue
        rss += fields.get("Rss", 0)
        pss += fields.get("Pss", 0)
        per[name] = round(per.get(name, 0) + fields.get("Pss", 0) / 1024, 1)
        anon[name] = round(anon.get(name, 0) + fields.get("Pss_Anon", 0) / 1024, 1)
    return {"rssMiB": round(rss / 1024, 1), "pssMiB": round(pss / 1024, 1), "pssMiBByProcess": per,
            "anonPssMiBByProcess": anon}


def cpu_percent(x, pid, seconds):
    """CPU of the whole tree over `seconds`, in percent of one core, and by process."""
    before = proc_counters(x, pid)
    time.sleep(seconds)
    d = delta(proc_counters(x, pid), before)
    return {"percent": round(sum(v[1] for v in d.values()) / seconds * 100, 1),
            "byProcess": {k: round(v[1] / seconds * 100, 1) for k, v in d.items() if v[1] > 0}}


def at_rest(args, x, pid, figures, state):
    """A state's figures once it has settled: CPU over --cpu-seconds, then memory."""
    time.sleep(args.settle)
    cpu = cpu_percent(x, pid, args.cpu_seconds)
    mem = memory(x, pid)
    figures.setdefault("states", {})[state] = {"cpuPercent": cpu["percent"], "rssMiB": mem["rssMiB"],
                                               "pssMiB": mem["pssMiB"], "cpuByProcess": cpu["byProcess"],
                                               "pssMiBByProcess": mem["pssMiBByProcess"],
                                               "anonPssMiBByProcess": mem["anonPssMiBByProcess"]}
    log(f"{state}: CPU {cpu['percent']} % of a core {cpu['byProcess']}; "
        f"RSS {mem['rssMiB']} MiB, PSS {mem['pssMiB']} MiB {mem['pssMiBByProcess']}, anonymous {mem['anonPssMiBByProcess']}")


def open_through_dialog(x, screen, main, win, path):
    screen.click(main, win, '[data-act="open"]')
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


def real_program(args, x, inspector, screen, env, logs, big, figures):
    for name in os.listdir(logs):
        os.remove(os.path.join(logs, name))
    app = App(args.exe, env)
    try:
        main = inspector.Page(app.port, "/index.html", timeout=60)
        inspector.Page(app.port, "/overlay.html", timeout=30).close()
        main.wait_for("document.querySelector('.status-text')?.textContent.startsWith('No combat logs')", timeout=30)
        win = screen.window("Kezo Rezov")
        x.run("xdotool", "windowmove", str(win), "0", "0")
        if not args.open_only:
            states_before_open(args, x, screen, main, win, app, logs, big, figures)
        open_big_log(args, x, screen, main, win, app, big, figures)
        main.close()
    finally:
        app.stop()


def states_before_open(args, x, screen, main, win, app, logs, big, figures):
    """The states at rest, the demo's frame rate and read_from of 4 MiB, before the big log is opened."""
    at_rest(args, x, app.proc.pid, figures, "waiting")

    # Following a log whose fight has ended: the poll every 500 ms and nothing else.
    with open(os.path.join(logs, "combat_2026-12-17_21_00_00_000000.txt"), "wb") as f:
        f.write(subprocess.run([args.cli, "demo", "--seconds", "40"], capture_output=True, check=True).stdout)
    main.wait_for("document.querySelector('.fight-list .fight') !== null", timeout=20)
    at_rest(args, x, app.proc.pid, figures, "followingEndedFight")
    screen.click(main, win, '[data-act="overlay"]')
    main.wait_for("document.querySelector('[data-act=\"lock\"]') !== null", timeout=10)
    at_rest(args, x, app.proc.pid, figures, "followingEndedFightOverlayShown")
    screen.click(main, win, '[data-act="overlay"]')
    time.sleep(1)

    # The demo at speed 6 (the page's default), then at rest once it has finished.
    screen.click(main, win, '[data-act="demo"]')
    main.wait_for("document.querySelector('.fight.live') !== null", timeout=20)
    time.sleep(1)
    figures["demoFrames"] = main.eval(FPS % 10000, timeout=60)
    log("demo at speed 6:", figures["demoFrames"])
    screen.shot("bench-demo")
    main.wait_for("document.querySelector('.status-text')?.textContent.startsWith('Demo finished')", timeout=120)
    at_rest(args, x, app.proc.pid, figures, "demoFinished")
    # How much of that is garbage the JavaScript heap has not collected yet: the same memory once
    # the inspector has had the web process collect it.
    main.call("Heap.gc")
    time.sleep(args.settle)
    figures["demoFinishedAfterHeapGc"] = memory(x, app.proc.pid)
    log("demoFinished, after a collection of the JavaScript heap:", figures["demoFinishedAfterHeapGc"])

    screen.click(main, win, '[data-act="live"]')
    main.wait_for("document.querySelector('.status-text')?.textContent.startsWith('Watching')", timeout=20)
    # read_from of 4 MiB from the page; the first-touch page faults and CPU of each process
    # show where the time goes (the host command alone reads 4 MiB in well under 1 ms).
    before = proc_counters(x, app.proc.pid)
    r = main.eval(f"({READ_4MIB})({json.dumps(big)})", timeout=120)
    faults = delta(proc_counters(x, app.proc.pid), before)
    times = sorted(r["times"][2:])
    med = statistics.median(times)
    figures["readFrom4MiB"] = {"pageMsSorted": [round(t, 1) for t in times], "chars": r["length"],
                               "pageMedianMs": round(med, 1), "pageMBps": round(r["length"] / 1e6 / (med / 1000), 1),
                               "smallCallRoundTripMs": round(r["smallMs"], 3),
                               # 12 reads and 200 small calls: first-touch faults and CPU per read.
                               "perReadMinorFaultsAndCpuS": {k: (v[0] // 12, round(v[1] / 12, 4))
                                                             for k, v in faults.items() if v[0] > 100}}
    if r.get("extTimes"):
        ext = sorted(r["extTimes"][2:])
        figures["readFrom4MiB"]["extensionMsSorted"] = [round(t, 1) for t in ext]
        figures["readFrom4MiB"]["extensionMedianMs"] = round(statistics.median(ext), 1)
    log("read_from 4 MiB:", figures["readFrom4MiB"])


def open_big_log(args, x, screen, main, win, app, big, figures):
    """Open the big log through the Open button and the real file dialog."""
    main.eval(WRAP_CHANNEL)
    summary_s = best_of(3, lambda: subprocess.run([args.cli, "summary", big], stdout=subprocess.DEVNULL, check=True))
    if not open_through_dialog(x, screen, main, win, big):
        log("the open-file dialog did not appear")
        figures["open"] = {"failed": "no dialog"}
    else:
        done = main.wait_for(r"/ · \d+ fights$/.test(document.querySelector('.status-text')?.textContent ?? '')",
                             timeout=300, interval=0.1)
        time.sleep(0.5)
        calls = main.eval("window.__calls")
        status = main.eval("window.__status")
        frames = main.eval("window.__frames")
        reads = [c for c in calls if c["cmd"] in ("read_from", "open_log", "ext_open", "ext_read")
                 and c["path"] == big]
        final = [s for s in status if re.search(r" · \d+ fights$", s["text"])]
        if done and reads and final:
            start = min(c["t0"] for c in reads)
            total = final[0]["at"] - start
            ipc = sum(c["t1"] - c["t0"] for c in reads)
            first_progress = next((s["at"] - start for s in status if s["text"].startswith("Reading ")), None)
            end = final[0]["at"]
            during = [f for f in frames if f["t0"] >= start and f["t1"] <= end]
            figures["open"] = {"file": os.path.basename(big), "bytes": os.path.getsize(big),
                               "fights": int(re.search(r"(\d+) fights$", final[0]["text"]).group(1)),
                               "msToFullList": round(total), "cliSummaryMs": round(summary_s * 1000),
                               "ratioToCliSummary": round(total / (summary_s * 1000), 2),
                               "hostCalls": len(reads),
                               "transport": "extension" if any(c["cmd"].startswith("ext_") for c in reads)
                               else "read_from",
                               "msAwaitingHost": round(ipc), "msOtherwise": round(total - ipc),
                               # The page's animation frame callbacks (its renders) until the list
                               # is whole: when each began (ms after the first read) and how long.
                               "msInFrames": round(sum(f["t1"] - f["t0"] for f in during)),
                               "framesAtAndMs": [(round(f["t0"] - start), round(f["t1"] - f["t0"])) for f in during],
                               "msToFirstProgressText": round(first_progress) if first_progress else None,
                               "statusTexts": len(status),
                               "hostCallMs": [round(c["t1"] - c["t0"]) for c in reads]}
        else:
            figures["open"] = {"failed": str(main.eval("document.querySelector('.status-text')?.textContent"))}
        log("open log in the program:", figures["open"])
        screen.shot("bench-opened")
        if not args.open_only:
            at_rest(args, x, app.proc.pid, figures, "opened")


def bench_site(args, work, core=None, name="site"):
    """The built pages, with a bench script as the main window's page."""
    site = os.path.join(work, name)
    shutil.copytree(args.dist, site)
    entry = ('import * as b from "./ui_render_fight.ts"; import * as a from "../ui/analysis/index.ts";'
             ' import { core } from "../ui/analysis/core.ts";'
             ' globalThis.kezoBench = b; globalThis.kezoAnalysis = a; globalThis.kezoCore = core;')
    subprocess.run([os.path.join(REPO, "node_modules", ".bin", "esbuild"), "--bundle", "--format=esm",
                    "--platform=browser", "--loader=ts", "--log-level=warning",
                    f"--alias:kezo-core={core or args.core}",
                    "--outfile=" + os.path.join(site, "assets", "bench.js")],
                   input=entry.encode(), cwd=HERE, check=True)
    index = os.path.join(site, "index.html")
    with open(index) as f:
        html = f.read()
    html = re.sub(r'<script type="module" src="[^"]+"></script>', '<script type="module" src="assets/bench.js"></script>', html)
    with open(index, "w") as f:
        f.write(html)
    return site


WASM = """(async (megabytes) => {
  const { CombatLogSession, generateDemoLog, parseLog, toStored } = globalThis.kezoAnalysis;
  const parts = [];
  let units = 0;
  for (let i = 0; units < megabytes * 1e6; i++) {
    const minute = (i * 7) % 1440;
    const text = generateDemoLog({ seconds: 120 + (i % 6) * 45, seed: i + 1, bossName: 'Bench Boss ' + (i % 97),
      startClock: Math.floor(minute / 60) + ':' + (minute % 60) + ':00' });
    parts.push(text);
    units += text.length;
  }
  const text = parts.join('');
  const mb = new TextEncoder().encode(text).length / 1e6;
  parseLog(text.slice(0, 10_000_000)).dispose();
  const best = (fn) => {
    let ms = Infinity;
    for (let r = 0; r < 3; r++) { const t0 = performance.now(); fn(); ms = Math.min(ms, performance.now() - t0); }
    return { ms: Math.round(ms), MBps: Math.round(mb / (ms / 1000)) };
  };
  // The file's bytes in the pieces read_from cuts (up to the last line feed of at most `size`).
  const bytes = new TextEncoder().encode(text);
  const pieces = (size) => {
    const list = [];
    for (let at = 0; at < bytes.length;) {
      let end = Math.min(bytes.length, at + size);
      if (end < bytes.length) end = bytes.lastIndexOf(10, end - 1) + 1;
      list.push(bytes.subarray(at, end));
      at = end;
    }
    return list;
  };
  const of4MiB = pieces(4 << 20);
  // Opening a file as the main window does: each piece fed, each ended fight in its stored form.
  const open = (feed, list) => () => {
    const s = new CombatLogSession({ onFightEnd: (f) => { toStored(f); } });
    for (const piece of list) feed(s, piece);
    s.finish();
    s.dispose();
  };
  const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
  return {
    mb: Math.round(mb * 10) / 10,
    parseLog: best(() => parseLog(text).dispose()),
    feed4MiB: best(() => {
      const s = new CombatLogSession({ onFightEnd: () => {} });
      for (let at = 0; at < text.length; at += 4 << 20) s.feed(text.slice(at, at + (4 << 20)));
      s.finish();
      s.dispose();
    }),
    decode4MiBPieces: best(() => { for (const piece of of4MiB) decoder.decode(piece); }),
    openDecodedText4MiB: best(open((s, piece) => s.feed(decoder.decode(piece)), of4MiB)),
    openBytes4MiB: best(open((s, piece) => s.feedBytes(piece), of4MiB)),
  };
})"""


def web_view_benches(args, x, inspector, env, work, figures):
    site = bench_site(args, work)
    app = App(args.exe, dict(env, KEZO_TEST_HOOKS="1", KEZO_TEST_PAGES=site))
    try:
        page = inspector.Page(app.port, "/index.html", timeout=60)
        page.wait_for("globalThis.kezoBench !== undefined", timeout=30)
        figures["webViewWasm"] = page.eval(f"({WASM})({args.mb})", timeout=300)
        log("WebAssembly core in the web view:", figures["webViewWasm"])
        fight = page.eval("(() => { const b = globalThis.kezoBench; const f = b.bigFight(); const s = b.benchState(f);"
                          f" const t = b.timeRuns({RUNS}, () => b.renderFightView(s, f));"
                          " return { markupMedianMs: b.median(t), actors: f.rows.length, durationMs: f.durationMs }; })()")
        pages = page.eval(f"globalThis.kezoBench.pageRenderMedians({RUNS})", timeout=300)
        figures["renderFightView"] = {**fight, "wholePageFreshMedianMs": pages["fresh"], "liveRenderPatchedMedianMs": pages["live"]}
        log("fight view render in the web view:", figures["renderFightView"])
        page.close()
    finally:
        app.stop()


# The core on a fresh page, as the program's first open meets it: the log's 4 MiB pieces fed as
# bytes (each ended fight in its stored form), the first open of the page's life timed piece by
# piece (JavaScriptCore still compiles the core's hot code then), then the same warm, and parseLog.
CORE_OPEN = """(async (megabytes, warmMb) => {
  const { CombatLogSession, generateDemoLog, parseLog, toStored } = globalThis.kezoAnalysis;
  const parts = [];
  let units = 0;
  for (let i = 0; units < megabytes * 1e6; i++) {
    const minute = (i * 7) % 1440;
    parts.push(generateDemoLog({ seconds: 120 + (i % 6) * 45, seed: i + 1, bossName: 'Bench Boss ' + (i % 97),
      startClock: Math.floor(minute / 60) + ':' + (minute % 60) + ':00' }));
    units += parts[parts.length - 1].length;
  }
  const text = parts.join('');
  const bytes = new TextEncoder().encode(text);
  const pieces = [];
  for (let at = 0; at < bytes.length;) {
    let end = Math.min(bytes.length, at + (4 << 20));
    if (end < bytes.length) end = bytes.lastIndexOf(10, end - 1) + 1;
    pieces.push(bytes.subarray(at, end));
    at = end;
  }
  const open = () => {
    const ms = [];
    let fights = 0;
    const t0 = performance.now();
    const s = new CombatLogSession({ onFightEnd: (f) => { toStored(f); fights++; } });
    for (const piece of pieces) { const t = performance.now(); s.feedBytes(piece); ms.push(performance.now() - t); }
    s.finish();
    s.dispose();
    return { ms: performance.now() - t0, pieces: ms, fights };
  };
  // A warm-up as the page could run while the player picks a file: a short generated log parsed
  // and stored, then time for the compiler's threads.
  let warmUpMs = 0;
  if (warmMb > 0) {
    const t0 = performance.now();
    const w = new CombatLogSession({ onFightEnd: (f) => { toStored(f); } });
    let fed = 0;
    for (let i = 0; fed < warmMb * 1e6; i++) {
      const piece = generateDemoLog({ seconds: 300, seed: 1000 + i, bossName: 'Warm ' + i, startClock: (10 + i) + ':00:00' });
      w.feed(piece);
      fed += piece.length;
    }
    w.finish();
    w.dispose();
    warmUpMs = performance.now() - t0;
    await new Promise((done) => setTimeout(done, 1000));
  }
  const cold = open();
  let warm = Infinity, parse = Infinity;
  for (let r = 0; r < 3; r++) warm = Math.min(warm, open().ms);
  for (let r = 0; r < 3; r++) { const t0 = performance.now(); parseLog(text).dispose(); parse = Math.min(parse, performance.now() - t0); }
  const mb = bytes.length / 1e6;
  return { mb: Math.round(mb * 10) / 10, fights: cold.fights, warmUpMs: Math.round(warmUpMs), coldOpenMs: Math.round(cold.ms),
    coldFirstPieceMs: Math.round(cold.pieces[0]), coldLaterPiecesMBps: Math.round((mb - pieces[0].length / 1e6) / ((cold.ms - cold.pieces[0]) / 1000)),
    warmOpenMs: Math.round(warm), parseLogMs: Math.round(parse), parseLogMBps: Math.round(mb / (parse / 1000)),
    wasmMemoryMiB: Math.round(globalThis.kezoCore.HEAPU8.length / 1048576) };
})"""


def compare_cores(args, x, inspector, env, work, figures):
    """--cores: each core on a fresh page of the program's web view, in turn, --runs rounds."""
    sites = {core: bench_site(args, work, core, f"site{i}") for i, core in enumerate(args.cores)}
    configs = [(core, warm) for core in args.cores for warm in sorted({0, args.warm_mb})]
    results = {f"{core} warm-up {warm} MB": [] for core, warm in configs}
    for run in range(args.runs):
        order = configs if run % 2 == 0 else configs[::-1]
        for core, warm in order:
            site = sites[core]
            app = App(args.exe, dict(env, KEZO_TEST_HOOKS="1", KEZO_TEST_PAGES=site))
            try:
                page = inspector.Page(app.port, "/index.html", timeout=60)
                page.wait_for("globalThis.kezoCore !== undefined", timeout=30)
                got = page.eval(f"({CORE_OPEN})({args.mb}, {warm})", timeout=300)
                log(core, warm, got)
                results[f"{core} warm-up {warm} MB"].append(got)
                page.close()
            finally:
                app.stop()
    keys = ("warmUpMs", "coldOpenMs", "coldFirstPieceMs", "coldLaterPiecesMBps", "warmOpenMs", "parseLogMBps", "wasmMemoryMiB")
    figures["cores"] = {core: {"runs": got, **{k: spread([g[k] for g in got]) for k in keys}}
                        for core, got in results.items()}


def native(args, figures):
    """The native core's parseLog MB/s (kezo-bench, a log of --mb megabytes), for the web view's ratio."""
    bench = os.path.join(os.path.abspath(args.build), "bench", "kezo-bench")
    if not os.path.exists(bench):
        log("kezo-bench is not built: no native parseLog figure")
        return
    out = subprocess.run([bench, "--benchmark_filter=BM_ParseLog", "--benchmark_format=json",
                          "--benchmark_repetitions=3"], capture_output=True, text=True, check=True,
                         env=dict(os.environ, KEZO_BENCH_MB=str(int(args.mb)))).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    mbps = sorted(b["bytes_per_second"] / 1e6 for b in runs)
    figures["nativeParseLogMBps"] = round(mbps[-1])
    log("native parseLog MB/s, best of 3:", figures["nativeParseLogMBps"])


def spread(values):
    values = [v for v in values if isinstance(v, (int, float))]
    if not values:
        return None
    return {"min": round(min(values), 2), "median": round(statistics.median(values), 2), "runs": len(values)}


def summarize(runs, figures):
    """Min and median over the runs of each state's CPU and memory and of the opening ratio."""
    out = {}
    states = sorted({k for r in runs for k in r.get("states", {})})
    for state in states:
        got = [r["states"][state] for r in runs if state in r.get("states", {})]
        out[state] = {k: spread([g[k] for g in got]) for k in ("cpuPercent", "rssMiB", "pssMiB")}
    opens = [r["open"] for r in runs if "msToFullList" in r.get("open", {})]
    keys = ("msToFullList", "cliSummaryMs", "ratioToCliSummary", "msAwaitingHost", "msInFrames")
    out["open"] = {k: spread([o[k] for o in opens]) for k in keys}
    wasm = figures.get("webViewWasm", {}).get("parseLog", {}).get("MBps")
    if wasm and figures.get("nativeParseLogMBps"):
        out["wasmParseLogToNative"] = round(wasm / figures["nativeParseLogMBps"], 2)
    return out


def inner(args):
    import page_remote as inspector
    import live_follow_test as t
    import run_e2e as x

    figures = {"runs": []}
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    comp = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    work = tempfile.mkdtemp(prefix="kezo-desktop-bench-")
    try:
        home = os.path.join(work, "home")
        logs, env = t.player_home(home, os.environ)
        env.update(kv.split("=", 1) for kv in args.env)
        if args.cores:
            compare_cores(args, x, inspector, env, work, figures)
            print(json.dumps({c: {k: v for k, v in f.items() if k != "runs"} for c, f in figures["cores"].items()}, indent=2))
            return 0
        big = os.path.join(work, "combat_2026-12-17_18_00_00_000000.txt")
        size = generate_log(args.cli, big, args.mb)
        log(f"log: {size / 1e6:.1f} MB")
        screen = t.Screen(x, args.artifacts)
        for run in range(args.runs):
            log(f"-- run {run + 1} of {args.runs}")
            # A fresh profile each run: the history of the last run's demo stays out.
            shutil.rmtree(os.path.join(home, ".local"), ignore_errors=True)
            one = {}
            real_program(args, x, inspector, screen, env, logs, big, one)
            figures["runs"].append(one)
        if not args.skip_web_view:
            native(args, figures)
            web_view_benches(args, x, inspector, env, work, figures)
    finally:
        comp.terminate()
        wm.terminate()
        shutil.rmtree(work, ignore_errors=True)
    figures["summary"] = summarize(figures["runs"], figures)
    os.makedirs(os.path.join(args.build, "artifacts"), exist_ok=True)
    with open(os.path.join(args.build, "artifacts", "desktop-bench.json"), "w") as f:
        json.dump(figures, f, indent=2)
    print(json.dumps(figures["summary"], indent=2))
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--inner", action="store_true")
    p.add_argument("--build", default=os.path.join(REPO, "build"))
    p.add_argument("--mb", type=float, default=100)
    p.add_argument("--runs", type=int, default=3, help="program runs; figures are given as min and median")
    p.add_argument("--cpu-seconds", type=float, default=30, help="CPU is measured over this long in each state")
    p.add_argument("--settle", type=float, default=5, help="seconds a state settles before it is measured")
    p.add_argument("--server-num", type=int, help="X server number (default: the first free one)")
    p.add_argument("--skip-web-view", action="store_true", help="leave out the WebAssembly and render figures")
    p.add_argument("--open-only", action="store_true",
                   help="in each run only open the big log (no states at rest, demo or read_from figures)")
    p.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                   help="extra environment of the program, for experiments (e.g. GLIBC_TUNABLES=...)")
    p.add_argument("--cores", nargs="+", metavar="KEZO_CORE_MJS",
                   help="only compare these builds of the WebAssembly core in the web view, a fresh page for"
                   " each, in turn (--runs rounds): a first open of --mb in 4 MiB pieces, then warm")
    p.add_argument("--warm-mb", type=float, default=0,
                   help="with --cores, also each core after a warm-up on a generated log of this size")
    p.add_argument("--artifacts", default=os.path.join(REPO, "artifacts", "screenshots"))
    args = p.parse_args()
    b = os.path.abspath(args.build)
    args.exe = os.path.join(b, "host", "shell", "kezo-meter")
    args.cli = os.path.join(b, "cli", "kezo-cli")
    args.core = os.path.join(b, "wasm", "kezo_core.mjs")
    args.dist = os.path.join(b, "ui", "dist")
    args.cores = [os.path.abspath(c) for c in args.cores or []]
    if args.inner:
        return inner(args)
    server = ["-n", str(args.server_num)] if args.server_num else ["-a"]
    cmd = ["xvfb-run", *server, "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inner"] + sys.argv[1:]
    return subprocess.call(cmd)


if __name__ == "__main__":
    sys.exit(main())
