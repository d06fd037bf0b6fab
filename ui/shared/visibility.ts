/**
 * Marks the document while no window shows it (hidden or minimised), so that the stylesheets
 * pause every animation: a pulse nobody sees still costs a repaint per step.
 */
export function pauseMotionWhileHidden(doc: Document): void {
  const apply = () => doc.documentElement.classList.toggle("page-hidden", doc.hidden);
  doc.addEventListener("visibilitychange", apply);
  apply();
}
