// The page is rebuilt from markup at every render, up to once per frame while a fight runs.
// An open settings dialog must survive that: what the user typed or picked lives only in
// its fields, so while a render would produce the same dialog, the old dialog stays in place.

function dialogParts(parent: ParentNode): { backdrop: Element | null; dialog: Element | null } {
  let backdrop: Element | null = null;
  let dialog: Element | null = null;
  for (const el of Array.from(parent.children)) {
    if (el.classList.contains("backdrop")) backdrop = el;
    else if (el.classList.contains("dialog")) dialog = el;
  }
  return { backdrop, dialog };
}

/** Replaces the root's content with the markup, keeping an unchanged open dialog's live nodes. */
export function paintPage(root: HTMLElement, markup: string): void {
  const old = dialogParts(root);
  if (!old.dialog) {
    root.innerHTML = markup;
    return;
  }
  const template = document.createElement("template");
  template.innerHTML = markup;
  const fresh = template.content;
  const next = dialogParts(fresh);
  // Attributes do not change when the user edits a field, so equal markup means equal settings.
  if (!next.dialog || next.dialog.outerHTML !== old.dialog.outerHTML) {
    root.replaceChildren(fresh);
    return;
  }
  next.dialog.remove();
  next.backdrop?.remove();
  for (const child of Array.from(root.childNodes)) {
    if (child !== old.dialog && child !== old.backdrop) child.remove();
  }
  root.insertBefore(fresh, old.backdrop ?? old.dialog);
}
