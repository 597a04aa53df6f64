// The composition viewer: the module's frame on a canvas over the transparency checkerboard,
// zoom, and handles for the point controls and the null layers, dragged with the pointer or the
// Alt+arrow keys. Handle positions come from the host (the value the module is handed), so a point
// an expression drives sits where the expression puts it and only its null can be dragged.
import { onPointerMove } from '/pointer.js';

const SVG = 'http://www.w3.org/2000/svg';
const svg = (tag, attrs = {}) => {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, value);
  return node;
};

// Rows put together when a frame of spans is drawn: fewer calls against less area put.
const BAND_ROWS = 32;

// The kept frame's pixel words: the old spans cleared, the new runs written (their bounds
// checked already, by api.js).
function writeRuns(words, old, { spans, packets }) {
  for (let i = 0; i < old.length; i += 2) words.fill(0, old[i], old[i] + old[i + 1]);
  let k = 0;
  for (let i = 0; i < spans.length; i += 2) {
    let at = spans[i];
    const end = at + spans[i + 1];
    while (at < end) {
      const header = packets[k];
      const n = header >>> 1;
      if (header & 1) {
        words.fill(packets[k + 1], at, at + n);
        k += 2;
      } else {
        words.set(packets.subarray(k + 1, k + 1 + n), at);
        k += 1 + n;
      }
      at += n;
    }
  }
}

// Handles are drawn this many screen pixels across whatever the zoom.
const HANDLE_RADIUS = 7;

export class Viewer {
  // host: { dragPoint(path, x, y, done, gesture), dragLayer(index, x, y, done, gesture), place(x, y) }:
  // the steps of one drag, or of an arrow key held down, carry one gesture (one undo step).
  constructor({ scroller, stage, canvas, overlay }, host) {
    Object.assign(this, { scroller, stage, canvas, overlay, host });
    this.context = canvas.getContext('2d');
    this.comp = { width: 1, height: 1 };
    this.zoom = 'fit';
    this.scale = 1;
    this.handles = new Map();  // key -> { h, g }
    this.picking = null;
    this.dragging = null;
    new ResizeObserver(() => this.layout()).observe(scroller);
    // A canvas given back after its context was lost is blank: the next frame is put whole.
    canvas.addEventListener('contextrestored', () => { this.wholeDrawn = true; });
    stage.addEventListener('click', (e) => {
      if (!this.picking) return;
      const [x, y] = this.toComp(e);
      this.host.place(x, y);
    });
  }

  setComposition(width, height) {
    if (width === this.comp.width && height === this.comp.height) return;
    this.comp = { width, height };
    this.overlay.setAttribute('viewBox', `0 0 ${width} ${height}`);
    this.layout();
  }

  setZoom(zoom) {
    this.zoom = zoom;
    this.layout();
  }

  setBackground(kind) {
    this.stage.classList.remove('checker', 'black', 'white');
    this.stage.classList.add(kind);
  }

  layout() {
    const { width, height } = this.comp;
    if (this.zoom === 'fit') {
      const room = this.scroller.getBoundingClientRect();
      this.scale = Math.max(0.05, Math.min((room.width - 32) / width, (room.height - 32) / height));
    } else {
      this.scale = Number(this.zoom);
    }
    this.stage.style.width = `${Math.round(width * this.scale)}px`;
    this.stage.style.height = `${Math.round(height * this.scale)}px`;
    this.drawHandles();
  }

  // The frame at any resolution fills the composition's area, as a host's viewer shows it.
  // pixels: an ImageData, put whole, or runs (api.js frame), written into the frame the viewer
  // keeps; then only what the last runs and these cover is put, band by band of rows, since
  // everywhere else the canvas is transparent already and stays so.
  showFrame(pixels) {
    const { width, height } = pixels;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;  // which clears it
      this.canvas.height = height;
      this.kept = null;
    }
    if (pixels instanceof ImageData) {
      this.context.putImageData(pixels, 0, 0);
      this.kept = null;
      this.wholeDrawn = true;
      return;
    }
    if (!this.kept) {
      const image = new ImageData(width, height);
      this.kept = { image, words: new Uint32Array(image.data.buffer), spans: new Uint32Array(0) };
    }
    const old = this.kept.spans;
    writeRuns(this.kept.words, old, pixels);
    this.kept.spans = pixels.spans;
    if (this.wholeDrawn) {
      // Over a frame put whole, whatever it held goes.
      this.context.putImageData(this.kept.image, 0, 0);
      this.wholeDrawn = false;
      return;
    }
    this.putBands(old, pixels.spans, width, height);
  }

  // Per band, the columns the old or the new spans touch: a putImageData costs by its area,
  // and a slanted line's box is mostly empty.
  putBands(old, spans, width, height) {
    const bands = Math.ceil(height / BAND_ROWS);
    const x0 = new Int32Array(bands).fill(width);
    const x1 = new Int32Array(bands);
    for (const list of [old, spans]) {
      for (let i = 0; i < list.length; i += 2) {
        const band = Math.floor(list[i] / width / BAND_ROWS);
        const x = list[i] % width;
        if (x < x0[band]) x0[band] = x;
        if (x + list[i + 1] > x1[band]) x1[band] = x + list[i + 1];
      }
    }
    for (let band = 0; band < bands; ++band) {
      if (x1[band] <= x0[band]) continue;
      const y = band * BAND_ROWS;
      this.context.putImageData(this.kept.image, 0, 0, x0[band], y, x1[band] - x0[band], Math.min(BAND_ROWS, height - y));
    }
  }

  toComp(event) {
    const box = this.stage.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * this.comp.width;
    const y = ((event.clientY - box.top) / box.height) * this.comp.height;
    return [Math.round(x * 10) / 10, Math.round(y * 10) / 10];
  }

  setPicking(path) {
    this.picking = path;
    this.stage.classList.toggle('picking', Boolean(path));
  }

  // handles: [{ key, kind: 'point'|'null', label, x, y, path?, layer?, driven? }]. Elements are
  // kept per key, so a drag survives the host's answers arriving while it goes on.
  setHandles(handles) {
    const next = new Map();
    for (const h of handles) {
      const old = this.handles.get(h.key);
      if (old && this.dragging && this.dragging.key === h.key) {
        Object.assign(old.h, { ...h, x: old.h.x, y: old.h.y });
        next.set(h.key, old);
      } else if (old && Boolean(old.h.driven) === Boolean(h.driven) && old.h.kind === h.kind) {
        Object.assign(old.h, h);
        next.set(h.key, old);
      } else {
        if (old) old.g.remove();
        next.set(h.key, { h: { ...h }, g: null });
      }
    }
    for (const [key, old] of this.handles) if (!next.has(key)) old.g.remove();
    this.handles = next;
    this.drawHandles();
  }

  drawHandles() {
    const r = HANDLE_RADIUS / this.scale;
    for (const entry of this.handles.values()) {
      const { h } = entry;
      if (!entry.g) {
        entry.g = svg('g', { class: `handle ${h.kind}${h.driven ? ' driven' : ''}`, tabindex: '0', 'data-key': h.key,
          role: h.driven ? 'img' : 'slider' });
        if (h.kind === 'null') entry.g.append(svg('rect'));
        else entry.g.append(svg('circle'), svg('circle'));
        entry.g.append(svg('text'));
        if (!h.driven) this.makeDraggable(entry);
        this.overlay.append(entry.g);
      }
      const g = entry.g;
      g.setAttribute('aria-label', h.driven ? `${h.label} at ${h.x}, ${h.y}, set by its expression ${h.driven}`
        : `${h.label} at ${h.x}, ${h.y}: drag, or use Alt+arrow keys`);
      g.setAttribute('transform', `translate(${h.x} ${h.y})`);
      const [shape, dot] = g.querySelectorAll('rect, circle');
      if (h.kind === 'null') Object.entries({ x: -r, y: -r, width: 2 * r, height: 2 * r }).forEach(([k, v]) => shape.setAttribute(k, v));
      else { shape.setAttribute('r', r); dot.setAttribute('r', r / 4); }
      const label = g.querySelector('text');
      label.setAttribute('x', r * 1.4);
      label.setAttribute('y', -r * 1.4);
      label.setAttribute('font-size', 12 / this.scale);
      label.textContent = h.label;
    }
  }

  send(h, done, gesture) {
    if (h.kind === 'null') this.host.dragLayer(h.layer, h.x, h.y, done, gesture);
    else this.host.dragPoint(h.path, h.x, h.y, done, gesture);
  }

  newGesture() {
    this.gestures = (this.gestures || 0) + 1;
    return `viewer-${this.gestures}`;
  }

  makeDraggable(entry) {
    const { g, h } = entry;
    g.addEventListener('pointerdown', (e) => {
      if (this.picking) return;
      e.preventDefault();
      e.stopPropagation();
      g.setPointerCapture(e.pointerId);
      this.dragging = { key: h.key, pointer: e.pointerId, gesture: this.newGesture() };
      g.focus();
    });
    onPointerMove(g, (e) => {
      if (!this.dragging || this.dragging.pointer !== e.pointerId) return;
      [h.x, h.y] = this.toComp(e);
      g.setAttribute('transform', `translate(${h.x} ${h.y})`);
      this.send(h, false, this.dragging.gesture);
    });
    const end = (e) => {
      if (!this.dragging || this.dragging.pointer !== e.pointerId) return;
      const { gesture } = this.dragging;
      this.dragging = null;
      g.releasePointerCapture(e.pointerId);
      this.send(h, true, gesture);
    };
    g.addEventListener('pointerup', end);
    g.addEventListener('pointercancel', end);
    g.addEventListener('keydown', (e) => {
      const step = e.shiftKey ? 10 : 1;
      const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
      // Alt nudges the handle; a plain arrow is left to the page, which moves the time.
      const move = e.altKey && !e.ctrlKey && !e.metaKey ? moves[e.key] : undefined;
      if (!move) return;
      e.preventDefault();
      if (!e.repeat || !this.held) this.held = this.newGesture();
      h.x = Math.round((h.x + move[0]) * 10) / 10;
      h.y = Math.round((h.y + move[1]) * 10) / 10;
      g.setAttribute('transform', `translate(${h.x} ${h.y})`);
      this.send(h, true, this.held);
    });
    g.addEventListener('keyup', () => { this.held = null; });
  }
}
