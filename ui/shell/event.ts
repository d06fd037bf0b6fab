import { injected } from "./channel.ts";
import { invoke } from "./core.ts";
import { broadcast, servedByHost, subscribeBroadcast } from "./served.ts";

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

type Handler = (e: ShellEvent<never>) => void;

const handlers = new Map<string, Set<Handler>>();
let unsubscribe: (() => void) | null = null;

function dispatch(event: string, payload: unknown): void {
  const set = handlers.get(event);
  if (!set) return;
  for (const h of [...set]) {
    h({ event, payload } as ShellEvent<never>);
  }
}

/**
 * Listens for an event sent by any window (emit) or to this window (emitTo).
 * Resolves with the function that stops listening.
 */
export async function listen<T>(
  event: string,
  handler: (e: ShellEvent<T>) => void,
): Promise<() => void> {
  const shell = injected();
  if (shell) {
    await invoke<null>("plugin:event|listen", { event });
    if (!unsubscribe) unsubscribe = shell.subscribe(dispatch);
  } else if (servedByHost()) {
    // In a browser the pages talk among themselves; the server carries no events.
    if (!unsubscribe) unsubscribe = subscribeBroadcast(dispatch);
  } else {
    return Promise.reject("not running inside the desktop shell");
  }
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const h = handler as Handler;
  set.add(h);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    set.delete(h);
    if (set.size === 0) handlers.delete(event);
    if (shell) invoke<null>("plugin:event|unlisten", { event }).catch(() => undefined);
  };
}

// The payload travels as JSON text that the shell passes on untouched, so that it arrives
// exactly as sent (member order included).
function payloadText(payload: unknown): string {
  return JSON.stringify(payload ?? null);
}

/** Sends an event to every window, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  if (!injected() && servedByHost()) {
    const copy: unknown = JSON.parse(payloadText(payload));
    broadcast(null, event, copy);
    dispatch(event, copy);
    return Promise.resolve();
  }
  return invoke<void>("plugin:event|emit", { event, payload: payloadText(payload) });
}

/** Sends an event to the window with the given label only. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  if (!injected() && servedByHost()) {
    broadcast(label, event, JSON.parse(payloadText(payload)));
    return Promise.resolve();
  }
  return invoke<void>("plugin:event|emit_to", { target: label, event, payload: payloadText(payload) });
}
