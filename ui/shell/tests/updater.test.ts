import assert from "node:assert/strict";
import { afterEach, test } from "node:test";

import { check } from "../updater.ts";

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

// A shell channel that answers each command from a table and records what the page sent.
function fakeShell(answers: Record<string, Reply>): Array<{ cmd: string; args: unknown }> {
  const sent: Array<{ cmd: string; args: unknown }> = [];
  (globalThis as { window?: unknown }).window = {
    __KEZO_SHELL__: { label: "main", subscribe: () => () => {} },
    webkit: {
      messageHandlers: {
        kezo: {
          postMessage: async (message: string) => {
            const call = JSON.parse(message) as { cmd: string; args: unknown };
            sent.push(call);
            return answers[call.cmd] ?? { ok: false, error: `Command ${call.cmd} not found` };
          },
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

test("no newer version: check yields null", async () => {
  fakeShell({ "plugin:updater|check": { ok: true, value: null } });
  assert.equal(await check(), null);
});

test("an offer carries the facility's answer and installs by its handle", async () => {
  const rawJson = { version: "1.0.1", notes: "Faster." };
  const sent = fakeShell({
    "plugin:updater|check": {
      ok: true,
      value: { rid: 3, currentVersion: "1.0.0", version: "1.0.1", body: "Faster.", rawJson },
    },
    "plugin:updater|download_and_install": { ok: true, value: null },
  });
  const update = await check();
  assert.ok(update);
  assert.equal(update.version, "1.0.1");
  assert.equal(update.currentVersion, "1.0.0");
  assert.equal(update.body, "Faster.");
  assert.equal("date" in update, false);
  assert.deepEqual(update.rawJson, rawJson);
  await update.downloadAndInstall();
  assert.deepEqual(sent, [
    { cmd: "plugin:updater|check", args: {} },
    { cmd: "plugin:updater|download_and_install", args: { rid: 3 } },
  ]);
});

test("failures reject with the facility's text", async () => {
  fakeShell({
    "plugin:updater|check": { ok: true, value: { rid: 1, currentVersion: "1.0.0", version: "2.0.0", rawJson: {} } },
    "plugin:updater|download_and_install": { ok: false, error: "the update was signed with another key" },
  });
  const update = await check();
  assert.ok(update);
  await assert.rejects(update.downloadAndInstall(), (e) => e === "the update was signed with another key");

  fakeShell({ "plugin:updater|check": { ok: false, error: "no update endpoint answered" } });
  await assert.rejects(check(), (e) => e === "no update endpoint answered");
});
