/**
 * Window-drag regions. The shell's own injected script (not this module) handles them in
 * every page; pages only mark elements:
 *
 *   data-kezo-drag-region          the element itself drags the window
 *   data-kezo-drag-region="deep"   the element and everything inside it drag the window
 *   data-kezo-drag-region="false"  nothing here drags, even inside a "deep" region
 *
 * Buttons, links, form fields, labels, summaries, editable and focusable elements and
 * elements with an interactive role never start a drag unless marked themselves. The drag
 * starts when the mouse moves with the left button held (a press alone does not drag, so
 * double clicks still arrive); a double click on a region toggles maximize.
 */
export const DRAG_REGION_ATTRIBUTE = "data-kezo-drag-region";
