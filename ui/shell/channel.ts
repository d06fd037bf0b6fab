/**
 * What the desktop shell injects into every page before the page's own scripts run.
 *
 * The shell defines `window.__KEZO_SHELL__` (frozen) in each web view, and one promise-replying
 * message channel per web view, `window.webkit.messageHandlers.kezo`. Their presence is the only
 * sign that a page runs inside the desktop program; in a plain browser both are absent.
 *
 * A command call posts the text `JSON.stringify({ cmd, args })` on the channel. The reply is a
 * structured value, not JSON text, so that a 4 MiB `read_from` result needs no parse:
 * `{ ok: true, value }` or `{ ok: false, error: "<failure text>" }`.
 *
 * Events reach the page through `subscribe`: the shell calls the injected object's `deliver`
 * with the event name and the payload as JSON text.
 *
 * A page the program serves to a browser (served.ts) has no injected object; its commands go
 * over HTTP through the same channel interface.
 */
import { httpChannel, servedByHost } from "./served.ts";

export interface InjectedShell {
  /** Label of the window this page lives in ("main" or "overlay"). */
  readonly label: string;
  /** Receives every event the shell delivers to this page; returns an unsubscribe. */
  subscribe(sink: (event: string, payload: unknown) => void): () => void;
}

export type ChannelReply = { ok: true; value: unknown } | { ok: false; error: string };

interface MessageChannel {
  postMessage(message: string): Promise<ChannelReply>;
}

declare global {
  interface Window {
    __KEZO_SHELL__?: InjectedShell;
    webkit?: { messageHandlers?: Record<string, MessageChannel | undefined> };
  }
}

export function injected(): InjectedShell | undefined {
  return typeof window === "undefined" ? undefined : window.__KEZO_SHELL__;
}

/** The shell's channel inside the desktop program; its HTTP form in a browser the program serves. */
export function channel(): MessageChannel | undefined {
  if (typeof window === "undefined") return undefined;
  return window.webkit?.messageHandlers?.["kezo"] ?? (servedByHost() ? httpChannel : undefined);
}
