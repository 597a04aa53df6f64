// The timeline's keys: a track per animated control with a diamond per key, drawn from the
// host's state over the part of the composition the ruler shows. A diamond is selected by a
// click, moved by a drag or Alt+arrow keys (a key held down is one undo step), deleted with
// Delete, and given its easing from the menu; every change goes to the host, and the diamonds
// show what the host answered.
import { HOLD_ONLY } from '/panel.js';

// The easing menu's choices as the host's key style (key's --interpolation, --ease-in, --ease-out).
const EASY = '0,33.333333';
const EASINGS = {
  linear: { interpolation: 'linear' },
  hold: { interpolation: 'hold' },
  ease: { interpolation: 'ease' },
  'ease-in': { ease_in: EASY },
  'ease-out': { ease_out: EASY },
};

const isEasy = (ease) => Array.isArray(ease) && ease[0] === 0 && Math.abs(ease[1] - 100 / 3) < 1e-3;

// The menu's name for a key's style, or 'custom' (eases the menu does not make).
function easingOf(key) {
  if (key.in === 'hold' && key.out === 'hold') return 'hold';
  if (key.in === 'linear' && key.out === 'linear') return 'linear';
  const easyIn = key.in === 'bezier' && isEasy(key.ease_in);
  const easyOut = key.out === 'bezier' && isEasy(key.ease_out);
  if (easyIn && easyOut) return 'ease';
  if (easyIn && key.out === 'linear') return 'ease-in';
  if (easyOut && key.in === 'linear') return 'ease-out';
  return 'custom';
}

const el = (tag, props = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
};

export class KeyTracks {
  static gestures = 0;

  // host: { moveKey(path, frame, to, done(made), gesture), deleteKey(path, frame, done(made)),
  // easeKey(path, frame, style), goTo(frame) }; time: what has the keyboard once no key is left.
  constructor({ tracks, easing, remove, time }, host) {
    Object.assign(this, { tracks, easing, remove, host, timeInput: time });
    this.composition = null;
    this.controls = [];
    this.selected = null;  // { path, frame }
    this.moving = null;    // the move on its way: { path, from, to, want }
    this.dragging = null;
    this.time = 0;
    this.view = null;  // the frames the ruler shows, { start, end }; none: the whole composition
    this.held = null;  // the gesture of an arrow key held down on a key
    easing.addEventListener('change', () => {
      const key = this.selectedKey();
      if (key && EASINGS[easing.value]) this.host.easeKey(this.selected.path, key.frame, EASINGS[easing.value]);
    });
    remove.addEventListener('click', () => {
      const key = this.selectedKey();
      if (key) this.delete(this.selected.path, key.frame, false);
    });
  }

  // The host's state: the composition's frames and every control's keys, in registration order.
  update(state) {
    this.composition = state.composition;
    this.controls = state.controls.filter((c) => c.keys && c.keys.length);
    // While a move is on its way the selection is where the key is going.
    if (!this.moving && this.selected && !this.selectedKey()) this.selected = null;
    // A key being dragged keeps its element (and the pointer) until it is let go.
    if (this.dragging) this.dragging.redraw = true;
    else this.draw();
  }

  setTime(frame) {
    this.time = frame;
    for (const line of this.tracks.querySelectorAll('.now')) line.style.left = this.left(frame);
  }

  setView(view) {
    this.view = view;
    if (!this.dragging) this.draw();
  }

  selectedKey() {
    if (!this.selected) return null;
    const c = this.controls.find((x) => x.path === this.selected.path);
    return c ? c.keys.find((k) => k.frame === this.selected.frame) || null : null;
  }

  span() {
    const { start_frame: first, end_frame: last } = this.composition;
    return this.view || { start: first, end: last + 1 };
  }

  // A frame's middle, as the ruler places it.
  fraction(frame) {
    const { start, end } = this.span();
    return (frame + 0.5 - start) / (end - start);
  }

  left(frame) { return `${100 * this.fraction(frame)}%`; }

  // The frame under the pointer on a track.
  frameAt(track, clientX) {
    const { start_frame: first, end_frame: last } = this.composition;
    const { start, end } = this.span();
    const box = track.getBoundingClientRect();
    const f = Math.floor(start + ((clientX - box.left) / Math.max(1, box.width)) * (end - start));
    return Math.max(first, Math.min(last, f));
  }

  draw() {
    if (!this.composition) return;
    // Redrawn from each state; a key that had the keyboard keeps it.
    const focused = this.tracks.contains(document.activeElement);
    const had = focused ? this.keyOf(document.activeElement) : null;
    this.tracks.replaceChildren();
    const leaf = (c) => c.path.split('/').pop();
    // A name two tracks share (Start and Trim Paths/Start) is shown as the path.
    const names = this.controls.map(leaf);
    for (const c of this.controls) {
      const track = el('div', { class: 'track', dataset: { path: c.path } });
      const now = el('div', { class: 'now', 'aria-hidden': 'true' });
      now.style.left = this.left(this.time);
      track.append(now);
      for (const k of c.keys) {
        const style = easingOf(k);
        // A key on its way somewhere stays selected (and keeps the keyboard) wherever the state has it.
        const going = this.moving && this.moving.path === c.path && (k.frame === this.moving.from || k.frame === this.moving.to);
        const chosen = going || (this.selected && this.selected.path === c.path && this.selected.frame === k.frame);
        const key = el('button', { type: 'button', class: `key ${style}`, 'aria-pressed': chosen ? 'true' : 'false',
          'aria-label': `${c.path} key at frame ${k.frame}, ${style === 'ease' ? 'easy ease' : style.replace('-', ' ')}, value ${k.value}`,
          title: `frame ${k.frame}: ${k.value} (${style}); drag or use Alt+arrow keys to move it, Delete to remove it`,
          dataset: { frame: String(k.frame) } });
        key.style.left = this.left(k.frame);
        const at = this.fraction(k.frame);
        key.hidden = at < 0 || at > 1;
        this.makeMovable(key, track, c, k);
        track.append(key);
      }
      const name = names.filter((n) => n === leaf(c)).length > 1 ? c.path : leaf(c);
      this.tracks.append(el('div', { class: 'track-name', title: c.path }, name), track);
    }
    this.showSelection();
    // The selected key, else the one that had the keyboard though not selected (the neighbour a
    // Delete handed it to).
    const chosen = this.tracks.querySelector('.key[aria-pressed="true"]') || (had && this.keyNode(had.path, had.frame));
    if (focused && chosen) chosen.focus();
  }

  // { path, frame } of a key's element, or null for anything else.
  keyOf(node) {
    const track = node.classList.contains('key') && node.closest('.track');
    return track ? { path: track.dataset.path, frame: node.dataset.frame } : null;
  }

  keyNode(path, frame) {
    const track = [...this.tracks.querySelectorAll('.track')].find((t) => t.dataset.path === path);
    return track ? track.querySelector(`.key[data-frame="${frame}"]`) : null;
  }

  showSelection() {
    const key = this.selectedKey();
    const c = key && this.controls.find((x) => x.path === this.selected.path);
    this.easing.disabled = !key;
    this.remove.disabled = !key;
    for (const option of this.easing.options) {
      // Custom is shown, never chosen: the menu makes only the eases it names.
      option.disabled = option.value === 'custom' || Boolean(c && HOLD_ONLY.has(c.type) && option.value !== 'hold');
    }
    this.easing.value = key ? easingOf(key) : 'linear';
  }

  makeMovable(node, track, control, key) {
    node.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      node.setPointerCapture(e.pointerId);
      this.dragging = { pointer: e.pointerId, to: key.frame };
      if (!this.selected || this.selected.path !== control.path || this.selected.frame !== key.frame) {
        this.selected = { path: control.path, frame: key.frame };
        for (const other of this.tracks.querySelectorAll('.key')) other.setAttribute('aria-pressed', 'false');
        node.setAttribute('aria-pressed', 'true');
        this.showSelection();
      }
      node.focus();
    });
    node.addEventListener('pointermove', (e) => {
      if (!this.dragging || this.dragging.pointer !== e.pointerId) return;
      this.dragging.to = this.frameAt(track, e.clientX);
      node.style.left = this.left(this.dragging.to);
    });
    const end = (e) => {
      if (!this.dragging || this.dragging.pointer !== e.pointerId) return;
      const { to, redraw } = this.dragging;
      this.dragging = null;
      node.releasePointerCapture(e.pointerId);
      if (to !== key.frame) this.move(control.path, key.frame, to);
      else if (redraw) this.draw();
    };
    node.addEventListener('pointerup', end);
    node.addEventListener('pointercancel', end);
    node.addEventListener('dblclick', () => this.host.goTo(key.frame));
    node.addEventListener('keyup', () => { this.held = null; });
    node.addEventListener('keydown', (e) => {
      const { start_frame: first, end_frame: last } = this.composition;
      const step = e.shiftKey ? 10 : 1;
      // Where this key is once the move on its way is made: a held arrow key repeats faster
      // than the answers redraw it.
      const at = this.moving && this.moving.path === control.path ? this.selected.frame : key.frame;
      // Alt moves the key; a plain arrow is left to the page, which moves the time.
      if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && e.altKey && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        if (!e.repeat || !this.held) this.held = `key-${++KeyTracks.gestures}`;
        const to = Math.max(first, Math.min(last, at + (e.key === 'ArrowLeft' ? -step : step)));
        if (to !== at) this.move(control.path, at, to, this.held);
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        e.preventDefault();
        this.delete(control.path, key.frame, true);
      } else if (e.key === 'Enter') {
        e.preventDefault();
        this.host.goTo(key.frame);
      }
    });
  }

  // A key deleted from the keyboard hands the keyboard to its nearest neighbour on the track
  // (or to the current time, once the track is gone), so Delete can go on.
  delete(path, frame, keyboard) {
    this.host.deleteKey(path, frame, (made) => {
      if (!made || !keyboard) return;
      const left = [...this.tracks.querySelectorAll('.track')].find((t) => t.dataset.path === path);
      const keys = left ? [...left.querySelectorAll('.key')] : [];
      const nearest = keys.sort((a, b) => Math.abs(a.dataset.frame - frame) - Math.abs(b.dataset.frame - frame))[0];
      (nearest || this.timeInput).focus();
    });
  }

  // One move on its way at a time; moves asked meanwhile are merged into the next one. The
  // selection follows the key, or goes back with it when the host refuses the move.
  move(path, frame, to, gesture = null) {
    if (this.moving) {
      if (this.moving.path !== path) return;
      this.moving.want = to;
      this.selected = { path, frame: to };
      return;
    }
    this.moving = { path, from: frame, to };
    this.selected = { path, frame: to };
    this.host.moveKey(path, frame, to, (made) => {
      const { from, to: reached, want } = this.moving;
      this.moving = null;
      if (!made) {
        this.selected = { path, frame: from };
        this.draw();
      } else if (want !== undefined && want !== reached) {
        this.move(path, reached, want, gesture);
      } else {
        this.draw();
      }
    }, gesture);
  }
}
