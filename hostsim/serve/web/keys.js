// The page's keyboard: transport, marking and undo keys in one table of shortcuts, read both by
// the key handler and by the '?' overlay that lists them, so the list can never say what the keys
// don't do.

const plain = (key) => (e) => e.key.toLowerCase() === key && !e.ctrlKey && !e.metaKey && !e.altKey;
const command = (e) => e.ctrlKey || e.metaKey;

// keys: as the overlay shows them; move: a key that moves the time wherever the focus is, a key
// diamond, a handle, a control's slider and a popup included, unless the element took it (it
// prevented the default). A row without an action is listed only: the focused element does it.
const arrow = (e) => e.key === 'ArrowLeft' || e.key === 'ArrowRight';
export const SHORTCUTS = [
  { keys: 'Space', does: 'Play or pause', action: 'playPause', test: (e) => e.key === ' ' && !command(e) },
  { keys: 'L', does: 'Play forward; again: twice as fast', action: 'forward', test: plain('l') },
  { keys: 'J', does: 'Play backward; again: twice as fast', action: 'backward', test: plain('j') },
  { keys: 'K', does: 'Stop', action: 'stop', test: plain('k') },
  { keys: '← / →', does: 'One frame back / on', action: 'step', move: true,
    test: (e) => arrow(e) && !e.shiftKey && !e.altKey && !command(e),
    arg: (e) => (e.key === 'ArrowLeft' ? -1 : 1) },
  { keys: 'Shift+← / →', does: 'Ten frames back / on', action: 'step', move: true,
    test: (e) => arrow(e) && e.shiftKey && !e.altKey && !command(e),
    arg: (e) => (e.key === 'ArrowLeft' ? -10 : 10) },
  { keys: 'Home / End', does: 'First / last frame', action: 'end', move: true,
    test: (e) => (e.key === 'Home' || e.key === 'End') && !command(e), arg: (e) => (e.key === 'Home' ? 'first' : 'last') },
  { keys: 'Alt+← / →', does: 'Move the focused key one frame (Shift: ten)' },
  { keys: 'Alt+arrows', does: 'Move the focused handle one pixel (Shift: ten)' },
  { keys: 'I / O', does: "Set the range's in / out at the current time", action: 'mark',
    test: (e) => plain('i')(e) || plain('o')(e), arg: (e) => (e.key.toLowerCase() === 'i' ? 'in' : 'out') },
  { keys: 'Ctrl+Z', does: 'Undo', action: 'undo', test: (e) => command(e) && !e.shiftKey && e.key.toLowerCase() === 'z' },
  { keys: 'Ctrl+Shift+Z, Ctrl+Y', does: 'Redo', action: 'redo',
    test: (e) => command(e) && ((e.shiftKey && e.key.toLowerCase() === 'z') || (!e.shiftKey && e.key.toLowerCase() === 'y')) },
  { keys: '?', does: 'This list', action: 'help', test: (e) => e.key === '?' && !command(e) },
];

// Alt+← / → outside a text field: the browser's Back and Forward, which would take the editor
// away on a press meant for a key or a handle. The page keeps them: a focused key or handle
// moves, anything else does nothing. In a text field they stay the field's (Option+arrow moves
// by word on a Mac).
export const isHistoryKey = (e) => arrow(e) && e.altKey && !command(e) && !isTextEntry(e.target);

const TEXT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number', '']);

// A field the keys type into: there every key is the field's.
export function isTextEntry(node) {
  if (!(node instanceof HTMLElement)) return false;
  if (node instanceof HTMLTextAreaElement || node.isContentEditable) return true;
  return node instanceof HTMLInputElement && TEXT_TYPES.has(node.type);
}

// The shortcut a key press asks for, or null: { action, arg }. A moving key on an element that
// took it (a key diamond or a handle with Alt) is left to that element. On a popup the page
// prevents the default, so a closed <select> does not change its choice with Left, Right, Home
// or End; Up and Down stay the popup's.
export function shortcutFor(e) {
  if (isTextEntry(e.target)) return null;
  for (const s of SHORTCUTS) {
    if (!s.action || !s.test(e)) continue;
    if (s.move && e.defaultPrevented) return null;
    return { action: s.action, arg: s.arg ? s.arg(e) : undefined };
  }
  return null;
}

// The overlay's rows, from the same table.
export function fillHelp(table) {
  table.replaceChildren(...SHORTCUTS.map((s) => {
    const row = document.createElement('tr');
    const key = document.createElement('th');
    key.scope = 'row';
    key.textContent = s.keys;
    const does = document.createElement('td');
    does.textContent = s.does;
    row.append(key, does);
    return row;
  }));
}
