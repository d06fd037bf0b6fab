import { invoke } from "./core.ts";

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, e.g. ["txt"]; matched case-insensitively. */
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  /** A bare file name, or a path whose folder the dialog starts in. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

/**
 * The native open dialog: one file, or a folder with `directory`. Resolves with the chosen
 * path (with `multiple`, the list of chosen paths), or null when the user cancels.
 */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The native save dialog; resolves with the chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}
