import type { LogFileInfo, ReadBytesChunk, ReadChunk } from "../analysis/types.ts";
import { invoke } from "../shell/core.ts";
import { open, save } from "../shell/dialog.ts";
import { extensionBytesReader, extensionReader, fileExtension } from "./file_reader.ts";

export type PieceReader = (path: string, offset: number) => Promise<ReadChunk | ReadBytesChunk>;

/** The page's calls to the host: the four file commands and the three native dialogs. */
export interface HostBridge {
  defaultLogDir(): Promise<string>;
  listLogs(dir: string): Promise<LogFileInfo[]>;
  readFrom(path: string, offset: number): Promise<ReadChunk>;
  /**
   * A reader of read_from's pieces for one file read from start to end, as the file's bytes where
   * the bridge has them (or as text). A piece's bytes may be reused by the reader's next read:
   * hand them to the core before asking for the next piece. Each reader has its own buffer.
   */
  pieceReader?(): PieceReader;
  /**
   * Asks the web view to collect the garbage of what the page has let go of, where it can (the
   * desktop program's file extension); the page calls it rarely, after letting go of much.
   */
  releaseMemory?(): void;
  saveText(path: string, contents: string): Promise<void>;
  pickLog(defaultPath: string): Promise<string | null>;
  pickFolder(defaultPath: string): Promise<string | null>;
  pickSave(defaultPath: string): Promise<string | null>;
}

const readThroughHost = (path: string, offset: number) => invoke<ReadChunk>("read_from", { path, offset });
const extension = fileExtension();

export const hostBridge: HostBridge = {
  defaultLogDir: () => invoke<string>("default_log_dir"),
  listLogs: (dir) => invoke<LogFileInfo[]>("list_logs", { dir }),
  readFrom: extension ? extensionReader(extension, readThroughHost) : readThroughHost,
  pieceReader: () => (extension ? extensionBytesReader(extension, readThroughHost) : readThroughHost),
  ...(extension?.collectGarbage ? { releaseMemory: () => extension.collectGarbage?.() } : {}),
  saveText: async (path, contents) => {
    await invoke<null>("save_text", { path, contents });
  },
  pickLog: (defaultPath) =>
    open({
      multiple: false,
      directory: false,
      defaultPath,
      filters: [{ name: "Combat logs", extensions: ["txt"] }],
    }),
  pickFolder: (defaultPath) => open({ directory: true, multiple: false, defaultPath }),
  pickSave: (defaultPath) => save({ defaultPath, filters: [{ name: "CSV", extensions: ["csv"] }] }),
};
