// The Effect Controls panel, built only from what the module registered (/api/controls) and
// kept as the host's state says (/api/state): values, ranges, hidden controls, expressions.
// Every edit goes to the host as the text the command line's set takes; the panel shows what the
// host answers, never what it guessed.
import { onPointerMove } from '/pointer.js';
import { dragBy, dragStep } from '/dragstep.js';

const el = (tag, props = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key in node && typeof value !== 'string') node[key] = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
};

// Text the host reads back as the same number, at the control's precision.
export function numberText(value, precision) {
  const p = Math.max(0, Math.min(precision ?? 2, 10));
  return String(Number(Number(value).toFixed(p)));
}

// A 14-pixel line icon from an SVG path, drawn so it needs no font.
function icon(d) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '14');
  svg.setAttribute('height', '14');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', d);
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.5');
  svg.append(path);
  return svg;
}

// The pick button's crosshair and the stopwatch's dial with its hand.
const crosshair = () => icon('M8 1v5M8 10v5M1 8h5M10 8h5M8 4.5a3.5 3.5 0 1 0 0.01 0');
const stopwatchIcon = () => icon('M8 4.5a5 5 0 1 0 0.01 0M8 9.5V6.5M6.5 1.5h3M8 1.5v3');

// Controls the host can key: sliders, colours and points fully; popups and checkboxes hold only.
const ANIMATABLE = new Set(['float', 'popup', 'checkbox', 'color', 'point']);
export const HOLD_ONLY = new Set(['popup', 'checkbox']);


// Where a drag or a key may take a value: the slider's range, or as far as the side of it the
// value already was past (a typed value beyond the slider is not pulled back by a nudge).
const within = (r, from) => [Math.min(r.min, from), Math.max(r.max, from)];

export class Panel {
  // host: { set(path, text, {live, gesture}), press(path), pick(path), stopwatch(path), keyHere(path) }
  // — live edits (a slider being dragged) may be merged with the next one; edits of one gesture
  // make one undo step; the answer comes back through update().
  constructor(form, definitions, host) {
    this.form = form;
    this.host = host;
    this.rows = new Map();  // path -> row
    this.build(definitions);
    // A row the user touches is redrawn by the next update even if the host's answer is the same
    // (a refused or normalised value goes back to what the host holds).
    for (const type of ['pointerdown', 'keydown', 'input', 'change']) {
      form.addEventListener(type, (e) => {
        const node = e.target instanceof Element ? e.target.closest('[data-path]') : null;
        const row = node && this.rows.get(node.dataset.path);
        if (row) row.seen = null;
      }, true);
    }
  }

  build(definitions) {
    const stack = [this.form];
    // Names more than one control has (Enable, Color, Start): their buttons are labelled with the
    // path, so each says which control it animates.
    const seen = new Set();
    this.shared = new Set();
    for (const def of definitions) {
      const name = def.name || def.label || def.path;
      if (seen.has(name)) this.shared.add(name);
      seen.add(name);
    }
    for (const def of definitions) {
      const parent = stack[stack.length - 1];
      if (def.type === 'group_start') {
        const details = el('details', { open: !def.collapsed, dataset: { path: def.path } },
          el('summary', {}, def.name || def.path));
        parent.append(details);
        stack.push(details);
        this.rows.set(def.path, { def, node: details, update() {} });
        continue;
      }
      if (def.type === 'group_end') {
        if (stack.length > 1) stack.pop();
        continue;
      }
      const row = this.makeRow(def);
      parent.append(row.node);
      this.rows.set(def.path, row);
    }
  }

  makeRow(def) {
    const id = `control-${def.index}`;
    const node = el('div', { class: `row ${def.type}-row`, dataset: { path: def.path, type: def.type } });
    const message = el('div', { class: 'message', id: `${id}-message`, role: 'alert' });
    const shown = def.name || def.label || def.path;
    const name = this.shared.has(shown) ? def.path : shown;
    const row = { def, node, message, state: null, update: () => {} };
    const edit = el('div', { class: 'edit' });
    // What each kind of editor needs: its ids, its names, where it goes and its row.
    const parts = {
      def, id, name, shown, node, edit, row,
      describe: (input) => input.setAttribute('aria-describedby', message.id),
      label: () => node.append(el('label', { class: 'name', for: id, title: def.path }, shown)),
    };
    node.append(ANIMATABLE.has(def.type) ? this.animateButtons(def, name, row) : el('span', { class: 'animate' }));
    const editor = {
      float: this.floatEditor, popup: this.popupEditor, checkbox: this.checkboxEditor,
      color: this.colorEditor, point: this.pointEditor, button: this.buttonEditor,
    }[def.type];
    if (editor) editor.call(this, parts);
    node.append(edit, message);
    return row;
  }

  // The stopwatch animates the control (a key at the current time) or, pressed again, removes
  // its keys; the diamond beside it adds or removes the key at the current time.
  animateButtons(def, name, row) {
    const watch = el('button', { type: 'button', class: 'stopwatch', 'aria-pressed': 'false',
      'aria-label': `Animate ${name}`, title: `Animate ${name}: a key at the current time` }, stopwatchIcon());
    const here = el('button', { type: 'button', class: 'key-here', 'aria-pressed': 'false', hidden: true,
      'aria-label': `Key ${name} at the current time`, title: 'Add or remove the key at the current time' });
    watch.addEventListener('click', () => this.host.stopwatch(def.path));
    here.addEventListener('click', () => this.host.keyHere(def.path));
    row.animate = (control, time) => {
      const keyed = control.keys && control.keys.length > 0;
      const atTime = keyed && control.keys.some((k) => k.frame === time);
      watch.setAttribute('aria-pressed', keyed ? 'true' : 'false');
      watch.title = keyed ? `${name} is animated (${control.keys.length} keys): press to remove every key`
        : `Animate ${name}: a key at the current time`;
      here.hidden = !keyed;
      here.setAttribute('aria-pressed', atTime ? 'true' : 'false');
      here.setAttribute('aria-label', `${atTime ? 'Remove' : 'Add'} the key of ${name} at the current time`);
    };
    return el('span', { class: 'animate' }, watch, here);
  }

  floatEditor({ def, id, name, edit, row, describe, label }) {
    const slider = this.slider(def, name, row);
    const number = el('input', { type: 'text', class: 'number', id, inputmode: 'decimal', spellcheck: false });
    describe(number);
    describe(slider.node);
    label();
    edit.append(slider.node, number);
    if (def.percent) edit.append(el('span', { 'aria-hidden': 'true' }, '%'));
    this.scrub(number, row);
    row.update = (control) => {
      slider.update(control);
      // A field being typed into or dragged shows what the user does, not an answer on its way.
      const busy = row.scrubbing || (document.activeElement === number && number.dataset.typed);
      if (!busy) number.value = numberText(control.value, def.precision);
      number.title = `valid ${control.valid_min} to ${control.valid_max}; drag sideways, or click and type (Enter applies, Escape reverts)`;
    };
  }

  popupEditor({ def, id, edit, row, describe, label }) {
    const select = el('select', { id });
    (def.choice_list || []).forEach((choice, i) => select.append(el('option', { value: String(i + 1) }, choice)));
    describe(select);
    label();
    edit.append(select);
    select.addEventListener('change', () => this.host.set(def.path, select.value));
    row.update = (control) => { select.value = String(control.value); };
  }

  checkboxEditor({ def, id, shown, edit, row, describe, label }) {
    const box = el('input', { type: 'checkbox', id });
    describe(box);
    label();
    edit.append(box);
    if (def.text && def.text !== shown) edit.append(el('label', { for: id }, def.text));
    box.addEventListener('change', () => this.host.set(def.path, box.checked ? 'on' : 'off'));
    row.update = (control) => { box.checked = Boolean(control.value); };
  }

  colorEditor({ def, id, edit, row, describe, label }) {
    const swatch = el('input', { type: 'color', id });
    describe(swatch);
    label();
    edit.append(swatch);
    swatch.addEventListener('input', () => this.host.set(def.path, swatch.value.toUpperCase(), { live: true }));
    row.update = (control) => { swatch.value = String(control.value).toLowerCase(); };
  }

  pointEditor({ def, id, name, edit, row, describe, label }) {
    const x = el('input', { type: 'text', class: 'coord', id, inputmode: 'decimal', 'aria-label': `${name} x` });
    const y = el('input', { type: 'text', class: 'coord', id: `${id}-y`, inputmode: 'decimal', 'aria-label': `${name} y` });
    const pick = el('button', { type: 'button', class: 'pick', 'aria-pressed': 'false',
      'aria-label': `Pick ${name} on the frame`, title: `Click on the frame to place ${name}` }, crosshair());
    describe(x);
    describe(y);
    label();
    edit.append(x, y, pick);
    // Typed text stays in a field only until it is sent; then the field shows the host's answer.
    const commit = () => {
      delete x.dataset.typed;
      delete y.dataset.typed;
      this.host.set(def.path, `${x.value.trim()},${y.value.trim()}`);
    };
    for (const field of [x, y]) {
      field.addEventListener('input', () => { field.dataset.typed = '1'; });
      field.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); commit(); } });
      field.addEventListener('change', () => { if (field.dataset.typed) commit(); });
    }
    pick.addEventListener('click', () => this.host.pick(pick.getAttribute('aria-pressed') === 'true' ? null : def.path));
    row.pick = (on) => pick.setAttribute('aria-pressed', on ? 'true' : 'false');
    row.update = (control) => {
      if (!x.dataset.typed) x.value = numberText(control.value[0], 3);
      if (!y.dataset.typed) y.value = numberText(control.value[1], 3);
    };
  }

  buttonEditor({ def, id, shown, node, edit, describe }) {
    const button = el('button', { type: 'button', id }, def.label || shown);
    node.classList.add('button-row');
    describe(button);
    edit.append(button);
    button.addEventListener('click', () => this.host.press(def.path));
  }

  // A control's slider over its slider range (the range the module gave the user interface,
  // narrower than what may be typed): a drag moves the value by dragStep a pixel (at most
  // range/200; Shift: a tenth), wherever it starts; a click without a drag puts the value where it
  // is; Up and Down step as a pixel does (at least the control's precision), Page Up and Down ten
  // such steps. Left, Right, Home and End are the page's: they move the time. Every drag, and
  // every key held down, is one gesture: one undo step.
  slider(def, name, row) {
    const fill = el('span', { class: 'fill' });
    const thumb = el('span', { class: 'thumb' });
    const node = el('div', { class: 'slider', role: 'slider', tabindex: '0', 'aria-label': name,
      'aria-orientation': 'horizontal' }, el('span', { class: 'track' }, fill, thumb));
    const range = () => {
      const c = row.state;
      return c ? { min: c.slider_min, max: c.slider_max, value: Number(c.value) } : null;
    };
    const unit = 10 ** -Math.max(0, Math.min(def.precision ?? 2, 6));
    const send = (value, r, from, gesture, live, inputAt) => {
      const [low, high] = within(r, from);
      const v = Math.max(low, Math.min(high, Math.round(value / unit) * unit));
      this.host.set(def.path, numberText(v, def.precision), { live, gesture, inputAt });
      return v;
    };
    const show = (r, value) => this.showSlider(node, fill, thumb, r, value);
    const dragging = this.sliderDrag(node, range, send, show);
    this.sliderKeys(node, row, range, unit, send, show);
    return {
      node,
      update: (control) => {
        if (dragging()) return;
        const r = { min: control.slider_min, max: control.slider_max };
        node.setAttribute('aria-valuemin', String(r.min));
        node.setAttribute('aria-valuemax', String(r.max));
        show(r, Number(control.value));
        node.setAttribute('aria-valuetext', `${numberText(control.value, def.precision)}${def.percent ? ' %' : ''}`);
      },
    };
  }

  // A drag on the slider moves the value by dragStep a pixel from where it was; a click without
  // a drag puts the value where it is. Returns whether a drag is on (the host's answers wait).
  sliderDrag(node, range, send, show) {
    let drag = null;
    node.addEventListener('pointerdown', (e) => {
      const r = range();
      if (!r || e.button !== 0) return;
      e.preventDefault();
      node.focus();
      node.setPointerCapture(e.pointerId);
      drag = { pointer: e.pointerId, x: e.clientX, from: r.value, exact: r.value, r, moved: false,
        gesture: this.newGesture() };
    });
    onPointerMove(node, (e) => {
      if (!drag || drag.pointer !== e.pointerId) return;
      if (!drag.moved && Math.abs(e.clientX - drag.x) < 3) return;
      drag.moved = true;
      // The unrounded value carries on, so steps finer than the precision still add up.
      drag.exact = dragBy(drag.r, drag.exact, e.clientX - drag.x, e.shiftKey, ...within(drag.r, drag.from));
      drag.x = e.clientX;
      drag.value = send(drag.exact, drag.r, drag.from, drag.gesture, true, e.timeStamp);
      show(drag.r, drag.value);
    });
    const end = (e) => {
      if (!drag || drag.pointer !== e.pointerId) return;
      const { r, from, gesture, moved, value } = drag;
      drag = null;
      node.releasePointerCapture(e.pointerId);
      if (moved) {
        send(value, r, from, gesture, false);
        return;
      }
      const box = node.getBoundingClientRect();
      const at = Math.max(0, Math.min(1, (e.clientX - box.left) / Math.max(1, box.width)));
      send(r.min + at * (r.max - r.min), r, r.min, gesture, false);
    };
    node.addEventListener('pointerup', end);
    node.addEventListener('pointercancel', end);
    return () => drag !== null;
  }

  // Up and Down step the focused slider as a pixel of a drag does, Page Up and Down ten steps;
  // a key held down is one gesture.
  sliderKeys(node, row, range, unit, send, show) {
    let held = null;  // the gesture of a key held down
    node.addEventListener('keydown', (e) => {
      const r = range();
      if (!r) return;
      const step = Math.max(unit, dragStep(r, r.value, e.shiftKey));
      const moves = { ArrowDown: -step, ArrowUp: step, PageDown: -10 * step, PageUp: 10 * step };
      if (!(e.key in moves) || e.ctrlKey || e.metaKey || e.altKey) return;
      const value = r.value + moves[e.key];
      e.preventDefault();
      if (!e.repeat || !held) held = this.newGesture();
      // The next press starts from what this one asked, not from an answer still on its way.
      row.state = { ...row.state, value: send(value, r, r.value, held, true) };
      show(r, row.state.value);
    });
    node.addEventListener('keyup', () => { held = null; });
  }

  // The thumb where the value is, at the end of the slider when the value is past it.
  showSlider(node, fill, thumb, r, value) {
    const shown = Math.max(r.min, Math.min(r.max, value));
    node.setAttribute('aria-valuenow', String(shown));
    const at = r.max > r.min ? (shown - r.min) / (r.max - r.min) : 0;
    fill.style.width = `${100 * at}%`;
    thumb.style.left = `${100 * at}%`;
  }

  newGesture() {
    this.gestures = (this.gestures || 0) + 1;
    return `panel-${this.gestures}`;
  }

  // A number field the user drags sideways to change (as a host's hot text: the slider's
  // dragStep a pixel, kept within its range, Shift a tenth of that), or clicks to type into: Enter
  // applies the typed text, Escape puts back the host's value; leaving the field applies it too.
  scrub(field, row) {
    const unit = 10 ** -Math.max(0, Math.min(row.def.precision ?? 2, 6));
    let start = null;
    field.addEventListener('pointerdown', (e) => {
      if (document.activeElement === field) return;
      const value = Number(row.state ? row.state.value : field.value);
      start = { x: e.clientX, value, exact: value, moved: false, gesture: this.newGesture() };
      row.scrubbing = true;
      field.setPointerCapture(e.pointerId);
      e.preventDefault();
    });
    onPointerMove(field, (e) => {
      if (!start) return;
      if (!start.moved && Math.abs(e.clientX - start.x) < 3) return;
      start.moved = true;
      const c = row.state;
      if (!c) return;
      const r = { min: c.slider_min, max: c.slider_max };
      start.exact = dragBy(r, start.exact, e.clientX - start.x, e.shiftKey, ...within(r, start.value));
      start.x = e.clientX;
      const value = Math.round(start.exact / unit) * unit;
      start.text = numberText(value, row.def.precision);
      field.value = start.text;
      this.host.set(row.def.path, start.text, { live: true, gesture: start.gesture });
    });
    // The drag's last value, not the field's: an answer to an earlier step may have rewritten it.
    const end = (e) => {
      if (!start) return;
      const { moved, gesture, text } = start;
      start = null;
      row.scrubbing = false;
      field.releasePointerCapture(e.pointerId);
      if (moved) this.host.set(row.def.path, text, { gesture });
      else { field.focus(); field.select(); }
    };
    field.addEventListener('pointerup', end);
    field.addEventListener('pointercancel', end);
    field.addEventListener('input', () => { field.dataset.typed = '1'; });
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        if (field.dataset.typed) this.apply(field, row);
        field.blur();
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        delete field.dataset.typed;
        field.value = numberText(row.state.value, row.def.precision);
        field.blur();
      }
    });
    field.addEventListener('change', () => { if (field.dataset.typed) this.apply(field, row); });
  }

  apply(field, row) {
    delete field.dataset.typed;
    this.host.set(row.def.path, field.value.trim());
  }

  // The host's state: values, float ranges, hidden, expressions, keys. handed: what the module is
  // handed at the current time, by path (an expression's result, an animated control's value
  // there); time: the current composition frame, or null.
  update(state, handed, time = null) {
    for (const control of state.controls) {
      const row = this.rows.get(control.path);
      if (!row) continue;
      row.node.hidden = Boolean(control.hidden);
      const driven = control.expression !== null && control.expression !== undefined;
      const keyed = Boolean(control.keys && control.keys.length);
      const shown = (driven || keyed) && handed && handed.has(control.path) ? handed.get(control.path) : control.value;
      // A drag step changes one control: rows showing what they showed are left alone, since
      // writing sixty rows' DOM is most of what a state costs the page.
      const seen = JSON.stringify([control, shown, time]);
      if (row.seen === seen) continue;
      row.seen = seen;
      row.state = { ...control, value: shown };
      if (!row.message) continue;
      row.update(row.state);
      if (row.animate) row.animate(control, time);
      row.node.classList.toggle('expression', driven);
      row.node.classList.toggle('keyed', keyed);
      row.node.title = driven ? `expression: ${control.expression}` : '';
    }
  }

  // The host's message for the last edit of path (empty: none), shown under the control.
  message(path, text) {
    for (const row of this.rows.values()) {
      if (row.message && (row.def.path === path || !path)) row.message.textContent = row.def.path === path ? text : '';
    }
  }

  setPicking(path) {
    for (const row of this.rows.values()) if (row.pick) row.pick(row.def.path === path);
  }

  // Controls the panel shows now, in order: what a user can see and reach.
  visiblePaths() {
    return [...this.rows.values()].filter((row) => row.message && !row.node.hidden).map((row) => row.def.path);
  }
}

