import { test } from "node:test";
import assert from "node:assert/strict";
import { actorDetail, ready } from "../../analysis/index.ts";
import type { StoredFight } from "../../analysis/types.ts";
import { MainWindowController, type PageEnv, type PageServices, type ShellServices } from "../controller.ts";
import type { HostBridge, PieceReader } from "../host_bridge.ts";
import { demoSeed } from "../demo_playback.ts";
import { createModel, type MainModel } from "../model.ts";
import { shownFight } from "../../shared/selectors.ts";
import type { PageProps } from "../page.ts";
import { FakeFolder, FakeTime, fightLines, settle } from "./fixtures.ts";

await ready();

class MemoryStore {
  data = new Map<string, string>();
  getItem(key: string) { return this.data.get(key) ?? null; }
  setItem(key: string, value: string) { this.data.set(key, String(value)); }
  removeItem(key: string) { this.data.delete(key); }
}
// Storage falls back to the global localStorage; give the tests a clean one.
(globalThis as { localStorage?: unknown }).localStorage = new MemoryStore();

interface Harness {
  c: MainWindowController;
  folder: FakeFolder;
  time: FakeTime;
  saved: Map<string, string>;
  toasts: string[];
  emitted: { event: string; payload: unknown }[];
  dialogs: { save: string | null; open: string | null; folder: string | null; confirm: boolean };
  form: { logDir: string; overlayMetric: string; overlayOpacity: string; minFightSeconds: string; lockShortcut?: string };
  paints: number;
  /** Where each dialog was asked to start. */
  starts: string[];
  /** The host's lock shortcut: what it holds, and the combinations it refuses. */
  shortcut: { current: string; refused: Set<string> };
  /** The paint count at each time the page asked the host to release memory. */
  releases: number[];
}

function harness(
  options: {
    inShell?: boolean;
    search?: string;
    model?: Partial<MainModel>;
    renderPage?: (props: PageProps, shown: StoredFight | null) => string;
    /** The host's pieces of a file read from start to end (read_from's text when absent). */
    readPieces?: (folder: FakeFolder) => PieceReader;
    /** The host can have the web view collect its garbage. */
    releases?: boolean;
  } = {},
): Harness {
  const folder = new FakeFolder();
  const time = new FakeTime();
  const saved = new Map<string, string>();
  const toasts: string[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  const dialogs = { save: null as string | null, open: null as string | null, folder: null as string | null, confirm: false };
  const form = { logDir: "", overlayMetric: "damage", overlayOpacity: "0.82", minFightSeconds: "5" };
  const starts: string[] = [];
  const shortcut = { current: "Ctrl+Shift+L", refused: new Set<string>() };
  const releases: number[] = [];
  const h = { folder, time, saved, toasts, emitted, dialogs, form, paints: 0, starts, shortcut, releases } as unknown as Harness;
  const host: HostBridge = {
    defaultLogDir: async () => "/logs",
    listLogs: (dir) => folder.listLogs(dir),
    readFrom: (path, offset) => folder.readFrom(path, offset),
    ...(options.readPieces ? { pieceReader: () => options.readPieces!(folder) } : {}),
    ...(options.releases ? { releaseMemory: () => { releases.push(h.paints); } } : {}),
    saveText: async (path, contents) => {
      if (path.startsWith("/full/")) throw "No space left on device (os error 28)";
      saved.set(path, contents);
    },
    pickLog: async (start) => { starts.push(start); return dialogs.open; },
    pickFolder: async (start) => { starts.push(start); return dialogs.folder; },
    pickSave: async () => dialogs.save,
  };
  let visible = false;
  const shell: ShellServices = {
    getVersion: async () => "1.0.0",
    checkUpdate: async () => null,
    relaunch: async () => {},
    findWindow: async () => ({
      isVisible: async () => visible,
      show: async () => { visible = true; },
      hide: async () => { visible = false; },
    }),
    emitTo: async (_label, event, payload) => { emitted.push({ event, payload }); },
  };
  const env: PageEnv = {
    now: () => time.now,
    monotonicNow: time.monotonicNow,
    setInterval: time.setInterval,
    clearInterval: time.clearInterval,
    setTimeout: time.setTimeout,
    requestFrame: time.requestFrame,
    search: options.search ?? "",
    paint: () => { h.paints++; return null; },
  };
  const services: PageServices = {
    confirm: () => dialogs.confirm,
    writeClipboard: async () => {},
    download: (name) => { saved.set(name, "download"); },
    addToast: (text) => { toasts.push(text); return { fade() {}, remove() {} }; },
    readSettingsForm: () => ({ ...form }),
    setFolderField: (path) => { form.logDir = path; },
    lockShortcut: async (text) => {
      if (text !== undefined) {
        if (shortcut.refused.has(text)) throw `${text} is already taken by another program; choose another`;
        shortcut.current = text;
      }
      return { shortcut: shortcut.current, active: true };
    },
  };
  const model = createModel({ overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 }, [], options.model);
  h.c = new MainWindowController({
    model,
    host,
    shell: options.inShell === false ? null : shell,
    env,
    services,
    renderPage: options.renderPage ?? (() => ""),
  });
  return h;
}

test("opening a log lists its fights newest first, selects the last and counts only long ones", async () => {
  const h = harness();
  const text = [
    ...fightLines(72_000_000, 10),
    ...fightLines(72_100_000, 2), // shorter than the 5 s minimum
    ...fightLines(72_200_000, 8),
  ].join("\n") + "\n";
  h.folder.write("combat_2024-01-05_20_00_00_000000.txt", text);
  await h.c.openLogFile("C:\\logs/combat_2024-01-05_20_00_00_000000.txt");
  const s = h.c.model;
  assert.equal(s.sessionFights.length, 2);
  assert.equal(s.selectedFightId, s.sessionFights[0]!.id);
  assert.equal(s.sessionFights[0]!.durationMs, 8000);
  assert.equal(s.status.kind, "file");
  assert.equal(s.status.text, "combat_2024-01-05_20_00_00_000000.txt · 2 fights");
  assert.equal(s.history.length, 0, "opened files are not saved to history");
  assert.equal(s.sessionFights[0]!.source, "combat_2024-01-05_20_00_00_000000.txt");
});

test("a failing read while opening keeps what closed so far and the old status", async () => {
  const h = harness({ model: { status: { kind: "live", text: "Watching x" } } });
  await h.c.openLogFile("/logs/missing.txt");
  assert.deepEqual(h.c.model.status, { kind: "live", text: "Watching x" });
});

test("a log that shrinks while it is opened is read again from the start once, or reported", async () => {
  // Three fights of 10 s read in pieces of 1500 bytes; the file is replaced by a shorter one when
  // the given reads (counted from 0, in the order they are asked for) are made.
  const old = [...fightLines(72_000_000, 10), ...fightLines(72_100_000, 10), ...fightLines(72_200_000, 10)];
  const name = "combat_2024-01-05_20_00_00_000000.txt";
  const open = async (swaps: Map<number, string>) => {
    const h = harness();
    h.folder.write(name, old.join("\n") + "\n");
    h.folder.chunkLimit = 1500;
    const read = h.folder.readFrom.bind(h.folder);
    let reads = 0;
    h.folder.readFrom = async (path, offset) => {
      const replacement = swaps.get(reads++);
      if (replacement !== undefined) h.folder.write(name, replacement);
      return read(path, offset);
    };
    await h.c.openLogFile(`/logs/${name}`);
    return h.c.model;
  };

  // The replacement holds one fight of 5 s, against another target, in less than two pieces.
  const shorter = fightLines(73_000_000, 5, "Practice Droid").join("\n") + "\n";
  const once = await open(new Map([[2, shorter]]));
  assert.equal(once.status.text, `${name} · 1 fights`);
  assert.deepEqual(
    once.sessionFights.map((f) => [f.name, f.durationMs]),
    [["Practice Droid", 5000]],
  );

  const middle = [...fightLines(73_000_000, 6, "Practice Droid"), ...fightLines(73_100_000, 6, "Practice Droid")]
    .join("\n") + "\n";
  const twice = await open(new Map([[4, middle], [7, shorter]]));
  assert.equal(twice.status.kind, "error");
  assert.equal(twice.status.text, `${name} shrank while it was read (cut or replaced); open it again`);
  assert.deepEqual(twice.sessionFights, []);
});

test("which fight is shown", async () => {
  const fight = (id: string) => ({ id }) as StoredFight;
  const s = createModel({ overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 }, [fight("h1"), fight("s1")], {
    sessionFights: [fight("s2"), fight("s1")],
  });
  const cases: [string, "session" | "history", string | null, string | null][] = [
    ["history view, nothing picked: newest of the session list", "history", null, "s2"],
    ["a history pick in the history view", "history", "h1", "h1"],
    ["a history pick seen from the session view", "session", "h1", "h1"],
    ["an unknown pick falls back to the session list", "session", "zz", "s2"],
  ];
  for (const [name, view, selected, expected] of cases) {
    s.view = view;
    s.selectedFightId = selected;
    assert.equal(shownFight(s, null)?.id ?? null, expected, name);
  }
  s.sessionFights = [];
  s.selectedFightId = null;
  assert.equal(shownFight(s, null), null);
  assert.equal(harness().c.shownFight(), null);
});

test("the demo plays at the speed of the address, 6 when it is 0, and finishes", async () => {
  for (const [search, expected] of [["?speed=0", 6], ["?speed=60", 60], ["", 6], ["?speed=abc", 6]] as const) {
    assert.equal(harness({ search }).c.demoSpeed(), expected, search);
  }
  for (const [search, expected] of [["?seed=17", 17], ["?seed=0", 0], ["", null], ["?seed=-3", null], ["?seed=1e3", null], ["?seed=9999999999", null]] as const) {
    assert.equal(demoSeed(search), expected, search);
  }
  const h = harness({ inShell: false, search: "?demo&speed=100" });
  await h.c.boot();
  const s = h.c.model;
  assert.equal(s.status.text, "Demo fight (synthetic data)");
  await h.time.advance(240);
  assert.ok(h.c.liveFight, "the demo fight is live");
  assert.equal(h.c.shownFight()?.live, true);
  await h.time.advance(30_000);
  assert.equal(s.status.text, "Demo finished · press Demo to replay");
  assert.equal(h.c.liveFight, null);
  assert.equal(s.sessionFights.length, 1);
  assert.equal(s.sessionFights[0]!.source, "demo");
  assert.equal(h.c.demoPlaying, false);
});

test("after the demo and after a log is read, the web view is asked once to collect, after the render", async () => {
  const h = harness({ inShell: false, search: "?demo&speed=100", releases: true });
  await h.c.boot();
  await h.time.advance(240);
  h.time.frame();
  assert.deepEqual(h.releases, [], "not while the demo plays");
  await h.time.advance(30_000);
  assert.equal(h.c.model.status.text, "Demo finished · press Demo to replay");
  h.time.frame();
  assert.equal(h.releases.length, 1);
  assert.equal(h.releases[0], h.paints, "after the render that shows the demo finished");
  h.time.frame();
  assert.equal(h.releases.length, 1, "once");

  h.folder.write("combat_2024-01-05_20_00_00_000000.txt", fightLines(72_000_000, 10).join("\n") + "\n");
  await h.c.openLogFile("/logs/combat_2024-01-05_20_00_00_000000.txt");
  h.time.frame();
  assert.equal(h.releases.length, 2);
  assert.equal(h.releases[1], h.paints);
});

test("web preview: live following explains itself and the metric parameter is taken", async () => {
  const h = harness({ inShell: false, search: "?metric=healing" });
  await h.c.boot();
  assert.equal(h.c.model.selectedMetric, "healing");
  assert.equal(h.c.model.appVersion, "web preview");
  await h.c.click({ act: "live" });
  assert.deepEqual(h.c.model.status, { kind: "idle", text: "Web preview: live logs need the desktop app" });
});

test("live following: a fight that ends is listed, saved and selected; the status names the file", async () => {
  const h = harness();
  await h.c.boot();
  const s = h.c.model;
  assert.deepEqual(s.status, { kind: "idle", text: "No combat logs in /logs" });
  h.folder.write("combat_2024-01-05_a.txt", fightLines(72_000_000, 6).join("\n") + "\n");
  await h.time.advance(500);
  assert.deepEqual(s.status, { kind: "live", text: "Watching combat_2024-01-05_a.txt" });
  assert.equal(s.sessionFights.length, 1);
  assert.equal(s.history.length, 1);
  assert.equal(s.history[0]!.live, false);
  assert.equal(s.selectedFightId, s.sessionFights[0]!.id);
  assert.equal(s.ownerName, "Me");
  h.c.stopSources();
});

test("renders are coalesced into one per frame", () => {
  const h = harness();
  h.c.scheduleRender();
  h.c.scheduleRender();
  h.time.frame();
  assert.equal(h.paints, 1);
});

test("overlay: a burst of renders sends one meter event; saving the settings sends one at once", async () => {
  const h = harness();
  await h.c.click({ act: "overlay" });
  assert.equal(h.c.model.overlayVisible, true);
  const meter = () => h.emitted.filter((e) => e.event === "kezo://rezov").length;
  const before = meter();
  h.time.mono += 500;
  for (let i = 0; i < 5; i++) h.c.render();
  assert.equal(meter(), before + 1);
  await h.c.click({ act: "save-settings" });
  assert.equal(meter(), before + 2);
  await h.c.click({ act: "lock" });
  assert.deepEqual(h.emitted.at(-1), { event: "kezo://lock", payload: true });
});

test("settings: empty or non-numeric minimum saves 0; Browse fills only the folder field", async () => {
  for (const minimum of ["", "abc"]) {
    const h = harness();
    h.form.minFightSeconds = minimum;
    h.form.overlayOpacity = "0.5";
    await h.c.click({ act: "settings" });
    await h.c.click({ act: "save-settings" });
    assert.equal(h.c.model.settings.minFightSeconds, 0);
    assert.equal(h.c.model.settings.overlayOpacity, 0.5);
    assert.equal(h.c.model.settings.logDir, undefined);
    assert.equal(h.c.model.settingsOpen, false);
  }
  const h = harness();
  h.form.minFightSeconds = "12";
  h.dialogs.folder = "/games/logs";
  await h.c.click({ act: "browse" });
  assert.deepEqual(h.form, { logDir: "/games/logs", overlayMetric: "damage", overlayOpacity: "0.82", minFightSeconds: "12" });
});

test("re-pointing the folder while following restarts following there", async () => {
  const h = harness();
  await h.c.boot();
  h.form.logDir = "  /other  ";
  await h.c.click({ act: "save-settings" });
  await settle();
  assert.equal(h.c.followedFolder, "/other");
  assert.deepEqual(h.c.model.status, { kind: "idle", text: "No combat logs in /other" });
  h.c.stopSources();
});

test("cancelled dialogs and confirmations change nothing", async () => {
  const h = harness({ model: { history: [{ id: "saved" } as StoredFight] } });
  h.folder.write("combat_a.txt", fightLines(72_000_000, 6).join("\n") + "\n");
  await h.c.openLogFile("/logs/combat_a.txt");
  await h.c.click({ act: "csv" });
  assert.equal(h.saved.size, 0);
  assert.deepEqual(h.toasts, []);
  await h.c.click({ act: "clear-history" });
  assert.equal(h.c.model.history.length, 1);
  h.dialogs.save = "/tmp/out.csv";
  await h.c.click({ act: "csv" });
  assert.match(h.saved.get("/tmp/out.csv") ?? "", /^Name,Type,Damage/);
  assert.deepEqual(h.toasts, ["CSV saved"]);
  h.dialogs.confirm = true;
  await h.c.click({ act: "clear-history" });
  assert.deepEqual(h.c.model.history, []);
});

test("a CSV save that fails says why", async () => {
  const h = harness();
  h.folder.write("combat_a.txt", fightLines(72_000_000, 6).join("\n") + "\n");
  await h.c.openLogFile("/logs/combat_a.txt");
  h.dialogs.save = "/full/out.csv";
  await h.c.click({ act: "csv" });
  assert.equal(h.saved.size, 0);
  assert.deepEqual(h.toasts, ["CSV not saved: No space left on device (os error 28)"]);
});

test("picking the live fight follows it; picking another clears the inspected actor", async () => {
  const h = harness({ inShell: false, search: "?demo&speed=100" });
  await h.c.boot();
  await h.time.advance(240);
  const live = h.c.liveStored();
  assert.ok(live);
  await h.c.click({ actor: "Vexa Morn" });
  assert.equal(h.c.model.selectedActor, "Vexa Morn");
  await h.c.click({ fight: live.id });
  assert.equal(h.c.model.selectedFightId, null);
  assert.equal(h.c.model.selectedActor, null);
  h.c.stopSources();
});

test("opening a large log shows its progress; a failed read brings the old status back", async () => {
  const h = harness();
  h.folder.write("combat_a.txt", fightLines(72_000_000, 50).join("\n") + "\n");
  h.folder.chunkLimit = 1000;
  const read = h.folder.readFrom.bind(h.folder);
  const seen: string[] = [];
  h.folder.readFrom = async (path, offset) => {
    seen.push(h.c.model.status.text);
    return read(path, offset);
  };
  await h.c.openLogFile("/logs/combat_a.txt");
  assert.ok(seen.some((text) => /^Reading combat_a\.txt · \d+%$/.test(text)), seen.join("\n"));
  assert.deepEqual(h.c.model.status, { kind: "file", text: "combat_a.txt · 1 fights" });

  const h2 = harness({ model: { status: { kind: "live", text: "Watching b" } } });
  h2.folder.write("combat_a.txt", fightLines(72_000_000, 50).join("\n") + "\n");
  h2.folder.chunkLimit = 1000;
  const read2 = h2.folder.readFrom.bind(h2.folder);
  let calls = 0;
  h2.folder.readFrom = async (path, offset) => {
    if (++calls === 3) throw "Access is denied. (os error 5)";
    return read2(path, offset);
  };
  await h2.c.openLogFile("/logs/combat_a.txt");
  assert.deepEqual(h2.c.model.status, { kind: "live", text: "Watching b" });
});

test("while a log is read its fights are listed but none is drawn unless picked; then the newest is", async () => {
  for (const pick of [false, true]) {
    const renders: { listed: string[]; shown: string | null; reading: string | null }[] = [];
    const h = harness({
      renderPage: (props, shown) => {
        renders.push({ listed: props.sessionFights.map((f) => f.name), shown: shown?.name ?? null, reading: props.reading });
        return "";
      },
    });
    const bosses = ["Boss A", "Boss B", "Boss C"];
    h.folder.write("combat_a.txt", bosses.flatMap((b, i) => fightLines(72_000_000 + i * 100_000, 10, b)).join("\n") + "\n");
    h.folder.chunkLimit = 1500;
    const read = h.folder.readFrom.bind(h.folder);
    h.folder.readFrom = async (path, offset) => {
      h.time.frame();
      // The player picks the first fight listed.
      const first = h.c.model.sessionFights.at(-1);
      if (pick && first && h.c.model.selectedFightId === null) await h.c.click({ fight: first.id });
      return read(path, offset);
    };
    await h.c.openLogFile("/logs/combat_a.txt");
    h.time.frame();
    const during = renders.slice(0, -1);
    assert.ok(during.some((r) => r.listed.length > 0 && r.reading === "combat_a.txt"), JSON.stringify(renders));
    if (pick) assert.ok(during.some((r) => r.shown === "Boss A"), "a picked fight is drawn while the file is read");
    else assert.ok(during.every((r) => r.shown === null), JSON.stringify(during));
    assert.deepEqual(renders.at(-1), { listed: ["Boss C", "Boss B", "Boss A"], shown: "Boss C", reading: null });
  }
});

/**
 * Pieces as the file extension reads them: at once, every piece of a reader into the same buffer,
 * which holds it only until that reader's next read.
 */
function bufferedPieces(folder: FakeFolder, size: number, beforeRead: () => void = () => {}): PieceReader {
  const buffer = new Uint8Array(size);
  return async (path, offset) => {
    beforeRead();
    const file = folder.files.get(path.slice(path.lastIndexOf("/") + 1))!.bytes;
    const window = file.subarray(offset, offset + buffer.length);
    const taken = window.lastIndexOf(0x0a) + 1;
    buffer.fill(0x21);
    buffer.set(window.subarray(0, taken));
    return { bytes: buffer.subarray(0, taken), offset: offset + taken, size: file.length };
  };
}

test("a log opened as bytes read into one reused buffer lists the same fights as read as text", async () => {
  const log = [...fightLines(72_000_000, 10), ...fightLines(72_100_000, 10), ...fightLines(72_200_000, 10)].join("\n") + "\n";
  const h = harness({ readPieces: (folder) => bufferedPieces(folder, 1500) });
  const asText = harness();
  for (const x of [h, asText]) {
    x.folder.write("combat_a.txt", log);
    x.folder.chunkLimit = 1500;
    await x.c.openLogFile("/logs/combat_a.txt");
  }
  assert.deepEqual(h.c.model.status, { kind: "file", text: "combat_a.txt · 3 fights" });
  assert.deepEqual(h.c.model.sessionFights, asText.c.model.sessionFights);
  assert.equal(h.c.model.selectedFightId, asText.c.model.selectedFightId);
});

test("a fight that ends while an older one is looked at keeps the selection; a full store halves history", async () => {
  const h = harness({ model: { history: Array.from({ length: 300 }, (_, i) => ({ id: `old-${i}` }) as StoredFight) } });
  await h.c.boot();
  const s = h.c.model;
  const lines = fightLines(72_000_000, 6);
  h.folder.write("combat_a.txt", lines.slice(0, 3).join("\n") + "\n");
  await h.time.advance(500);
  assert.ok(h.c.liveFight, "the fight is live");
  await h.c.click({ fight: "old-7" });
  // A store that refuses anything longer than half of the current list.
  const store = (globalThis as unknown as { localStorage: MemoryStore }).localStorage;
  const setItem = store.setItem.bind(store);
  store.setItem = (key: string, value: string) => {
    if (key === "kezo.history.v1" && (JSON.parse(value) as unknown[]).length > 150) {
      throw new Error("QuotaExceededError");
    }
    setItem(key, value);
  };
  h.folder.append("combat_a.txt", lines.slice(3).join("\n") + "\n");
  await h.time.advance(500);
  store.setItem = setItem;
  assert.equal(s.selectedFightId, "old-7");
  assert.equal(s.history.length, 150);
  assert.equal(s.history[0]!.id, s.sessionFights[0]!.id);
  assert.equal(s.history[1]!.id, "old-0");
  h.c.stopSources();
});

// A large log takes seconds to read; the buttons stay usable meanwhile.
test("an opened log's fights ask its session for an actor's detail while they are listed", async () => {
  for (const next of ["demo", "open", "live"] as const) {
    const h = harness();
    h.folder.write("combat_a.txt", [...fightLines(72_000_000, 10), ...fightLines(72_100_000, 8)].join("\n") + "\n", 1);
    h.folder.write("combat_b.txt", fightLines(72_300_000, 10).join("\n") + "\n", 2);
    await h.c.openLogFile("/logs/combat_a.txt");
    const [newer, older] = h.c.model.sessionFights;
    assert.deepEqual(newer!.abilities, {}, "listed without every actor's detail");
    const key = newer!.rows[0]!.key;
    assert.deepEqual(
      actorDetail(newer!, key).abilities?.damage.map((a) => [a.name, a.hits, a.total]),
      [["Strike", 9, 9000]],
    );
    if (next === "demo") h.c.playDemo();
    else if (next === "open") await h.c.openLogFile("/logs/combat_b.txt");
    else await h.c.startLive();
    // The demo lists its fights beside the file's, which keep their detail; another log or
    // live following replaces them, and their session is released.
    const listed = h.c.model.sessionFights.includes(older!);
    assert.equal(listed, next === "demo", next);
    assert.equal(actorDetail(older!, key).abilities !== undefined, listed, next);
    h.c.stopSources();
  }
});

test("the demo, live following or another file started while a log is still read ends that read", async () => {
  for (const next of ["demo", "live", "open"] as const) {
    const h = harness();
    const big = [...fightLines(72_000_000, 10), ...fightLines(72_100_000, 10)].join("\n") + "\n";
    h.folder.write("combat_big.txt", big, 1);
    h.folder.write("combat_small.txt", fightLines(72_300_000, 10).join("\n") + "\n", 2);
    h.folder.write("combat_live.txt", fightLines(72_400_000, 10).join("\n") + "\n", 3);
    h.folder.chunkLimit = 1500;
    const read = h.folder.readFrom.bind(h.folder);
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    let bigReads = 0;
    h.folder.readFrom = async (path, offset) => {
      if (path.endsWith("combat_big.txt") && ++bigReads === 2) await gate;
      return read(path, offset);
    };
    const opening = h.c.openLogFile("/saved/combat_big.txt");
    await settle();
    if (next === "demo") h.c.playDemo();
    else if (next === "live") await h.c.startLive();
    else await h.c.openLogFile("/saved/combat_small.txt");
    const view = () => ({
      status: { ...h.c.model.status },
      label: h.c.model.fileLabel,
      reading: h.c.model.reading,
      sources: h.c.model.sessionFights.map((f) => f.source),
    });
    const before = view();
    release();
    await opening;
    assert.deepEqual(view(), before, next);
    h.c.stopSources();
  }
});

// Renders come from new log text; after a fight's last line none may follow for a long time.
test("overlay: the state of a render whose push fell inside the interval still reaches the overlay", async () => {
  const h = harness();
  await h.c.boot();
  const lines = fightLines(72_000_000, 6);
  h.folder.write("combat_2024-01-05_a.txt", lines.slice(0, -1).join("\n") + "\n");
  await h.time.advance(500);
  h.time.frame();
  await h.c.click({ act: "overlay" });
  const last = () => h.emitted.filter((e) => e.event === "kezo://rezov").at(-1)?.payload as { fight?: StoredFight };
  assert.equal(last().fight?.live, true);
  // A click renders and pushes shortly before the poll that reads the owner's ExitCombat.
  await h.time.advance(450);
  await h.c.click({ metric: "healing" });
  h.time.frame();
  h.folder.append("combat_2024-01-05_a.txt", lines.at(-1) + "\n");
  await h.time.advance(50);
  h.time.frame();
  assert.equal(h.c.liveFight, null);
  await h.time.advance(5_000);
  h.time.frame();
  assert.equal(last().fight?.live, false);
  h.c.stopSources();
});

test("the overlay comes back shown and locked as it was left; the shortcut toggles the lock", async () => {
  const store = (globalThis as unknown as { localStorage: MemoryStore }).localStorage;
  store.removeItem("kezo.overlay.v1"); // earlier tests showed and locked the overlay
  const first = harness();
  await first.c.restoreOverlay();
  assert.equal(first.c.model.overlayVisible, false, "nothing remembered: stays hidden");
  await first.c.click({ act: "overlay" });
  await first.c.click({ act: "lock" });
  assert.equal(store.getItem("kezo.overlay.v1"), '{"shown":true,"locked":true}');

  const again = harness();
  await again.c.restoreOverlay();
  const s = again.c.model;
  assert.equal(s.overlayVisible, true);
  assert.equal(s.overlayLocked, true);
  assert.deepEqual(again.emitted[0], { event: "kezo://lock", payload: true });
  assert.ok(again.emitted.some((e) => e.event === "kezo://rezov"), "the shown overlay gets the meter at once");

  // What the host's shortcut event runs.
  await again.c.toggleOverlayLock();
  assert.equal(s.overlayLocked, false);
  assert.deepEqual(again.emitted.at(-1), { event: "kezo://lock", payload: false });
  assert.equal(store.getItem("kezo.overlay.v1"), '{"shown":true,"locked":false}');
  await again.c.click({ act: "overlay" });
  assert.equal(store.getItem("kezo.overlay.v1"), '{"shown":false,"locked":false}');

  // Outside the shell nothing is remembered or restored.
  const preview = harness({ inShell: false });
  await preview.c.restoreOverlay();
  await preview.c.click({ act: "lock" });
  assert.equal(store.getItem("kezo.overlay.v1"), '{"shown":false,"locked":false}');
  store.removeItem("kezo.overlay.v1");
});

test("the settings show the lock shortcut and change it; a refused one keeps the dialog open on its reason", async () => {
  const h = harness();
  await h.c.click({ act: "settings" });
  await settle();
  const s = h.c.model;
  assert.deepEqual(s.lockShortcut, { shortcut: "Ctrl+Shift+L", active: true });

  h.shortcut.refused.add("Ctrl+K");
  h.form.lockShortcut = "Ctrl+K";
  h.form.minFightSeconds = "9";
  await h.c.click({ act: "save-settings" });
  assert.equal(s.settingsOpen, true);
  assert.equal(s.shortcutError, "Ctrl+K is already taken by another program; choose another");
  assert.equal(s.settings.minFightSeconds, 9, "the other settings are saved anyway");
  assert.equal(h.shortcut.current, "Ctrl+Shift+L");

  h.form.lockShortcut = "F9";
  await h.c.click({ act: "save-settings" });
  assert.equal(s.settingsOpen, false);
  assert.equal(s.shortcutError, null);
  assert.deepEqual(s.lockShortcut, { shortcut: "F9", active: true });
});

test("a save that the full store cut puts up one plain notice, until dismissed", async () => {
  const h = harness({ model: { history: Array.from({ length: 300 }, (_, i) => ({ id: `old-${i}` }) as StoredFight) } });
  await h.c.boot();
  const s = h.c.model;
  const store = (globalThis as unknown as { localStorage: MemoryStore }).localStorage;
  const setItem = store.setItem.bind(store);
  store.setItem = (key: string, value: string) => {
    if (key === "kezo.history.v1" && (JSON.parse(value) as unknown[]).length > 200) throw new Error("QuotaExceededError");
    setItem(key, value);
  };
  try {
    h.folder.write("combat_a.txt", fightLines(72_000_000, 6).join("\n") + "\n");
    await h.time.advance(500);
    await h.time.advance(16_000); // no new text: the fight ends and is saved
    assert.equal(s.history.length, 150);
    assert.equal(s.notice, "History is full: kept the newest 150 fights");
    await h.c.click({ act: "dismiss-notice" });
    assert.equal(s.notice, null);
    // The next save fits: nothing more to say.
    h.folder.append("combat_a.txt", fightLines(72_100_000, 6).join("\n") + "\n");
    await h.time.advance(500);
    await h.time.advance(16_000);
    assert.equal(s.history.length, 151);
    assert.equal(s.notice, null);
  } finally {
    store.setItem = setItem;
    h.c.stopSources();
  }
});

test("the open and folder dialogs start in the folder being followed", async () => {
  const h = harness();
  await h.c.boot();
  await h.c.click({ act: "open" });
  await h.c.click({ act: "browse" });
  assert.deepEqual(h.starts, ["/logs", "/logs"]);
  assert.equal(h.c.model.defaultLogDir, "/logs", "the settings' hint names the host's folder");
  h.c.stopSources();
});

test("a log that already holds finished fights is caught up: they are listed and saved, never live", async () => {
  // Read as text, and as bytes into one reused buffer as the file extension reads.
  for (const bytes of [false, true]) {
    const label = bytes ? "bytes" : "text";
    // What every paint shows live, and every fight sent to the overlay (which is shown).
    const paintedLive: (string | null)[] = [];
    // A frame between every two reads, as the page gets them while it awaits the host.
    let frame = () => {};
    let byteReads = 0;
    const h = harness({
      renderPage: (props) => (paintedLive.push(props.live?.name ?? null), ""),
      ...(bytes ? { readPieces: (folder: FakeFolder) => bufferedPieces(folder, 2048, () => (byteReads++, frame())) } : {}),
    });
    frame = () => h.time.frame();
    const past = [0, 1, 2, 3, 4, 5].flatMap((i) => fightLines(72_000_000 + i * 60_000, 8, `Past Boss ${i}`));
    const open = fightLines(73_000_000, 8, "Open Boss").slice(0, -1); // no ExitCombat yet
    h.folder.write("combat_2024-01-05_a.txt", [...past, ...open].join("\n") + "\n");
    h.folder.chunkLimit = 2048;
    const readFrom = h.folder.readFrom.bind(h.folder);
    h.folder.readFrom = async (path, offset) => {
      h.time.frame();
      return readFrom(path, offset);
    };
    await h.c.click({ act: "overlay" });
    await h.c.boot();
    h.time.frame();
    await h.time.advance(1000);
    h.time.frame();
    const s = h.c.model;
    assert.equal(byteReads > 1, bytes, label);
    assert.deepEqual(s.sessionFights.map((f) => f.name), [5, 4, 3, 2, 1, 0].map((i) => `Past Boss ${i}`), label);
    assert.equal(s.history.length, 6, "fights that ended in the catch-up are saved");
    assert.ok(paintedLive.length >= 2, "painted at least at the start and once caught up");
    assert.ok(paintedLive.every((name) => name === null || name === "Open Boss"), `${label}: ${paintedLive.join(", ")}`);
    assert.equal(paintedLive[paintedLive.length - 1], "Open Boss", "the fight open at the end of the file is live");
    const sent = h.emitted.filter((e) => e.event === "kezo://rezov").map((e) => (e.payload as { fight?: StoredFight }).fight);
    assert.ok(sent.every((f) => !f?.live || f.name === "Open Boss"), JSON.stringify(sent.map((f) => f?.name)));

    // Lines the game writes from now on are followed live as before, as text.
    const readsBefore = byteReads;
    h.folder.append("combat_2024-01-05_a.txt", fightLines(73_000_000, 8, "Open Boss").slice(-1).join("\n") + "\n");
    await h.time.advance(500);
    assert.equal(h.c.liveStored(), null, label);
    assert.equal(s.sessionFights[0]!.name, "Open Boss", label);
    assert.equal(byteReads, readsBefore, label);
    h.c.stopSources();
  }
});
