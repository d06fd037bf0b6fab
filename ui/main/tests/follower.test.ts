import { test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import { LiveLogFollower, type FollowerCallbacks } from "../follower.ts";
import { FakeFolder, FakeTime, fightLines, settle } from "./fixtures.ts";

await ready();

function record() {
  const log: string[] = [];
  const callbacks: FollowerCallbacks = {
    onFile: (file) => log.push(`file ${file ? file.name : "none"}`),
    onFightStart: (fight, midnight) => log.push(`start ${fight.id} ${midnight ?? "none"}`),
    onFightEnd: (fight, midnight) => log.push(`end ${fight.id} ${midnight ?? "none"}`),
    onData: () => log.push("data"),
    onError: (text) => log.push(`error ${text}`),
  };
  return { log, callbacks };
}

function setup() {
  const folder = new FakeFolder();
  const time = new FakeTime();
  const { log, callbacks } = record();
  const clock = { now: () => time.now, setInterval: time.setInterval, clearInterval: time.clearInterval };
  const follower = new LiveLogFollower("/logs", callbacks, folder, clock);
  return { folder, time, log, follower };
}

test("an empty folder raises nothing until a log appears, which is read from its start", async () => {
  const { folder, time, log, follower } = setup();
  follower.start();
  await time.advance(1000);
  assert.deepEqual(log, []);
  folder.write("combat_2024-01-05_20_00_00_000000.txt", fightLines(72_000_000, 3).join("\n") + "\n");
  await time.advance(500);
  const midnight = new Date(2024, 0, 5).getTime();
  assert.deepEqual(log, ["file combat_2024-01-05_20_00_00_000000.txt", "start 1 " + midnight, "end 1 " + midnight, "data"]);
  assert.equal(follower.offset, folder.files.get("combat_2024-01-05_20_00_00_000000.txt")!.bytes.length);
});

test("a partly written line waits for its line feed", async () => {
  const { folder, time, follower } = setup();
  const [enter, hit] = fightLines(72_000_000, 1) as [string, string];
  folder.write("combat_a.txt", enter + "\n" + hit.slice(0, 20));
  follower.start();
  await settle();
  assert.equal(follower.session.linesRead, 1);
  folder.append("combat_a.txt", hit.slice(20) + "\n");
  await time.advance(500);
  assert.equal(follower.session.linesRead, 2);
});

test("a new log closes the open fight with the old midnight, then reads the new file from its start", async () => {
  const { folder, time, log, follower } = setup();
  const lines = fightLines(72_000_000, 5);
  folder.write("combat_2024-01-05_a.txt", lines.slice(0, 3).join("\n") + "\n", 1);
  follower.start();
  await settle();
  folder.write("combat_2024-01-06_b.txt", lines.join("\n") + "\n", 2);
  await time.advance(500);
  const old = new Date(2024, 0, 5).getTime();
  const fresh = new Date(2024, 0, 6).getTime();
  assert.deepEqual(log, [
    "file combat_2024-01-05_a.txt", `start 1 ${old}`, "data",
    `end 1 ${old}`, "file combat_2024-01-06_b.txt", `start 1 ${fresh}`, `end 1 ${fresh}`, "data",
  ]);
});

test("the followed file vanishing leaves no file attached", async () => {
  const { folder, time, log, follower } = setup();
  folder.write("combat_a.txt", fightLines(72_000_000, 5).slice(0, 3).join("\n") + "\n");
  follower.start();
  await settle();
  folder.files.clear();
  await time.advance(500);
  assert.deepEqual(log.slice(-2), ["end 1 none", "file none"]);
  assert.equal(follower.file, null);
});

test("a truncated file is attached again and read from the beginning into a new session", async () => {
  const { folder, time, log, follower } = setup();
  const lines = fightLines(72_000_000, 5);
  folder.write("combat_a.txt", lines.join("\n") + "\n");
  follower.start();
  await settle();
  const first = follower.session;
  folder.write("combat_a.txt", lines.slice(0, 2).join("\n") + "\n");
  await time.advance(500);
  assert.notEqual(follower.session, first);
  assert.equal(follower.session.linesRead, 2);
  assert.deepEqual(log.filter((l) => l.startsWith("file")), ["file combat_a.txt", "file combat_a.txt"]);
});

test("no new text for more than 15 s closes the open fight once", async () => {
  const { folder, time, log, follower } = setup();
  folder.write("combat_a.txt", fightLines(72_000_000, 5).slice(0, 4).join("\n") + "\n");
  follower.start();
  await settle();
  await time.advance(15_000);
  assert.equal(log.filter((l) => l.startsWith("end")).length, 0);
  await time.advance(1_000);
  await time.advance(5_000);
  assert.equal(log.filter((l) => l.startsWith("end")).length, 1);
  assert.equal(follower.session.current, undefined);
});

test("a failing poll reports its text and the next poll goes on from the same offset", async () => {
  const { folder, time, log, follower } = setup();
  const lines = fightLines(72_000_000, 2);
  folder.write("combat_a.txt", lines.slice(0, 2).join("\n") + "\n");
  follower.start();
  await settle();
  const offset = follower.offset;
  folder.failNext = "Access is denied. (os error 5)";
  await time.advance(500);
  assert.equal(log.at(-1), "error Access is denied. (os error 5)");
  assert.equal(follower.offset, offset);
  folder.append("combat_a.txt", lines.slice(2).join("\n") + "\n");
  await time.advance(500);
  assert.equal(follower.session.linesRead, lines.length);
});

test("start twice keeps one timer, and a firing during a poll is dropped", async () => {
  const { folder, time, follower } = setup();
  folder.write("combat_a.txt", "");
  follower.start();
  follower.start();
  assert.equal(time.intervals.size, 1);
  await settle();
  assert.equal(folder.listCalls, 1);
  follower.stop();
  assert.equal(follower.running, false);
});

test("at most 64 reads per poll", async () => {
  const { folder, follower } = setup();
  const lines = fightLines(72_000_000, 100);
  folder.write("combat_a.txt", lines.join("\n") + "\n");
  folder.chunkLimit = lines[1]!.length + 1;
  follower.start();
  await settle();
  assert.equal(follower.session.linesRead, 64);
});

test("setDir to the same folder reads the newest log again from offset 0", async () => {
  const { folder, log, follower } = setup();
  folder.write("combat_a.txt", fightLines(72_000_000, 2).join("\n") + "\n");
  follower.start();
  await settle();
  follower.setDir("/logs");
  await settle();
  assert.deepEqual(log.filter((l) => l.startsWith("file")), ["file combat_a.txt", "file combat_a.txt"]);
  assert.equal(follower.session.linesRead, 5);
});

// Opening a file or playing the demo stops the follower while a poll may still be awaiting the
// host (a large log takes many reads); what that poll brings back must not reach the page.
test("a poll still awaiting the host when the follower stops reports nothing afterwards", async () => {
  for (const held of ["listLogs", "readFrom", "failing readFrom"] as const) {
    const { folder, log, follower } = setup();
    folder.write("combat_a.txt", fightLines(72_000_000, 3).join("\n") + "\n");
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    if (held === "listLogs") {
      const list = folder.listLogs.bind(folder);
      folder.listLogs = async (dir) => (await gate, list(dir));
    } else {
      const read = folder.readFrom.bind(folder);
      folder.readFrom = async (path, offset) => {
        await gate;
        if (held === "failing readFrom") throw "The device is not ready. (os error 21)";
        return read(path, offset);
      };
    }
    const poll = follower.start();
    await settle();
    const before = [...log];
    follower.stop();
    release();
    await poll;
    assert.deepEqual(log, before, held);
    assert.equal(follower.session.linesRead, 0, held);
  }
});

test("the catch-up ends once per attached file, where the file ended when it was attached", async () => {
  const { folder, time, log, follower } = setup();
  follower.ev.onCaughtUp = (session) => log.push(`caught up ${session.linesRead}`);
  const lines = fightLines(72_000_000, 5);
  folder.chunkLimit = 400; // a few lines a read
  // The last line is still being written: what stands before it is all there is to catch up.
  folder.write("combat_a.txt", lines.slice(0, 4).join("\n") + "\n" + lines[4]!.slice(0, 10));
  follower.start();
  await settle();
  assert.equal(follower.catchingUp, false);
  assert.deepEqual(log.filter((l) => l.startsWith("caught up")), ["caught up 4"]);
  folder.append("combat_a.txt", lines[4]!.slice(10) + "\n");
  await time.advance(500);
  assert.deepEqual(log.filter((l) => l.startsWith("caught up")), ["caught up 4"], "new lines are not a catch-up");
  folder.write("combat_b.txt", lines.join("\n") + "\n", Date.now() + 10);
  await time.advance(500);
  assert.deepEqual(log.filter((l) => l.startsWith("caught up")), ["caught up 4", `caught up ${lines.length}`]);
  follower.stop();
});
