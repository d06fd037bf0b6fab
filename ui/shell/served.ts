/**
 * The pages served to the player's own browser by `kezo-meter --serve`.
 *
 * The program opens `http://127.0.0.1:<port>/?secret=<secret>`. The page keeps the secret for
 * this tab (sessionStorage survives reloads, and a window this page opens gets a copy), removes
 * it from the address bar, and sends it in a header with every command. Commands travel as the
 * shell's channel carries them: the text `{"cmd", "args"}` posted to `/ipc`, answered with
 * `{ok, value}` or `{ok: false, error}`.
 *
 * Between the two pages (main window and overlay window) events go through a BroadcastChannel
 * of this origin, never through the server.
 */
import type { ChannelReply } from "./channel.ts";

const SECRET_PARAM = "secret";
const SECRET_KEY = "kezo-secret";
const SECRET_HEADER = "X-Kezo-Secret";
const COMMAND_PATH = "/ipc";
const EVENTS_CHANNEL = "kezo-events";

let secret: string | null | undefined;

function takeSecret(): string | null {
  if (typeof window === "undefined" || location.protocol !== "http:") return null;
  const url = new URL(location.href);
  const given = url.searchParams.get(SECRET_PARAM);
  try {
    if (given) {
      sessionStorage.setItem(SECRET_KEY, given);
      url.searchParams.delete(SECRET_PARAM);
      history.replaceState(history.state, "", url.pathname + url.search + url.hash);
      return given;
    }
    return sessionStorage.getItem(SECRET_KEY);
  } catch {
    return given;
  }
}

/** The secret of this start of the program, or null when no program served this page. */
export function servedSecret(): string | null {
  if (secret === undefined) secret = takeSecret();
  return secret;
}

/** True when the page was served by the program to a browser (not the shell, not the preview). */
export function servedByHost(): boolean {
  return servedSecret() !== null;
}

/** The HTTP form of the shell's message channel. */
export const httpChannel = {
  async postMessage(message: string): Promise<ChannelReply> {
    const response = await fetch(COMMAND_PATH, {
      method: "POST",
      headers: { "Content-Type": "application/json", [SECRET_HEADER]: servedSecret() ?? "" },
      body: message,
      credentials: "same-origin",
      cache: "no-store",
    });
    if (response.status === 403) {
      throw new Error("Kezo Rezov refused the page: open the address it gave at its latest start");
    }
    if (!response.ok) throw new Error(`Kezo Rezov answered ${response.status}`);
    return (await response.json()) as ChannelReply;
  },
};

type EventSink = (event: string, payload: unknown) => void;
interface EventMessage {
  target: string | null;
  event: string;
  payload: unknown;
}

let events: BroadcastChannel | null = null;
const sinks = new Set<EventSink>();

function eventsChannel(): BroadcastChannel {
  if (!events) {
    events = new BroadcastChannel(EVENTS_CHANNEL);
    events.onmessage = (e: MessageEvent<EventMessage>) => {
      const m = e.data;
      if (m.target !== null && m.target !== pageLabel()) return;
      for (const sink of [...sinks]) sink(m.event, m.payload);
    };
  }
  return events;
}

/** The page's window label: the overlay page is "overlay", the main page "main". */
export function pageLabel(): string {
  return typeof location !== "undefined" && location.pathname.endsWith("/overlay.html")
    ? "overlay"
    : "main";
}

/** Receives the events other pages of this origin send; returns an unsubscribe. */
export function subscribeBroadcast(sink: EventSink): () => void {
  eventsChannel();
  sinks.add(sink);
  return () => sinks.delete(sink);
}

/** Sends an event to the page labelled `target` (null: every other page). */
export function broadcast(target: string | null, event: string, payload: unknown): void {
  const message: EventMessage = { target, event, payload };
  eventsChannel().postMessage(message);
}
