import { invoke } from "./core.ts";

/** What the update facility answers a check with when a newer version is published. */
export interface UpdateMetadata {
  /** The facility's handle for downloading and installing this update. */
  rid: number;
  currentVersion: string;
  version: string;
  /** Publication date and time (RFC 3339), when the manifest gives one. */
  date?: string;
  /** Release notes, when the manifest gives them. */
  body?: string;
  /** The release manifest as the update server sent it. */
  rawJson: Record<string, unknown>;
}

/** An offered newer version. */
export interface Update extends UpdateMetadata {
  /**
   * Downloads the installer, verifies its signature and hands over to it. On Windows the
   * program ends when the installer starts, so the promise settles only on failure; elsewhere
   * it rejects with the facility's text after verifying, as there is no installer to run.
   */
  downloadAndInstall(): Promise<void>;
  /** Downloads and verifies the installer only, keeping it in the facility for `install`. */
  download(): Promise<void>;
  /** Hands over to an installer fetched earlier by `download`. */
  install(): Promise<void>;
}

function offer(metadata: UpdateMetadata): Update {
  const rid = metadata.rid;
  return {
    ...metadata,
    downloadAndInstall: () => invoke<void>("plugin:updater|download_and_install", { rid }),
    download: () => invoke<void>("plugin:updater|download", { rid }),
    install: () => invoke<void>("plugin:updater|install", { rid }),
  };
}

/**
 * Asks the update facility for a newer version; null when there is none. Rejects with the
 * facility's text when the update server cannot be asked or its answer is unusable.
 */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata ? offer(metadata) : null;
}
