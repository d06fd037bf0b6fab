// The combat log analysis for the pages: the WebAssembly core behind typed functions, and the
// saved history and settings.
export { ready } from "./core.ts";
export { CombatLogSession } from "./session.ts";
export {
  METRICS,
  actorDetail,
  actorTimeline,
  bestPull,
  isBossName,
  logFileMidnight,
  metricValues,
  parseLog,
  rankMetric,
  summarize,
  toShown,
  toStored,
} from "./summary.ts";
export type { ActorDetail } from "./summary.ts";
export { chatSummary, csvField, escapeHtml, exportFileName, fightToCsv, formatDuration, formatNumber } from "./format.ts";
export { generateDemoLog, generateDemoPlayback, parseTimestamp } from "./demo.ts";
export * from "./storage.ts";
export type * from "./types.ts";
