/** An offered newer version. Placeholder until the update facility is wired in. */
export interface Update {
  version: string;
  notes?: string;
  downloadAndInstall(): Promise<void>;
}

/** Asks the update facility for a newer version; null when there is none. */
export async function check(): Promise<Update | null> {
  return null;
}
