// The time ruler: a slider named Time over the composition's frames with labelled ticks, the
// current time, the range's in and out, and under it a mark for every frame that holds a key.
// Click or drag for a time; the wheel zooms around the pointer, Shift+wheel pans. What part of
// the composition it shows (the view) is what the key tracks show too.
import { onPointerMove } from '/pointer.js';
import { tickSteps, timecode } from '/timecode.js';

const el = (tag, props = {}, text = '') => {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) node.setAttribute(key, value);
  if (text) node.textContent = text;
  return node;
};

// The fewest frames the ruler is zoomed in to.
const MIN_VIEW = 8;
// The wheel's zoom per pixel of scroll: a notch (100 px) zooms by about a fifth.
const ZOOM_PER_PIXEL = 0.002;

export class TimeRuler {
  // host: { goTo(frame), viewChanged(view) }
  constructor({ ruler, marks }, host) {
    Object.assign(this, { ruler, marks, host });
    this.ticks = ruler.querySelector('.ticks');
    this.playhead = ruler.querySelector('.playhead');
    this.inOut = ruler.querySelector('.in-out');
    this.composition = null;
    this.view = { start: 0, end: 1 };  // frames shown, end excluded
    this.time = 0;
    this.range = null;  // { in, out }
    this.keyFrames = [];
    this.scrubbing = null;
    new ResizeObserver(() => this.draw()).observe(ruler);
    ruler.addEventListener('pointerdown', (e) => this.pointerDown(e));
    onPointerMove(ruler, (e) => this.pointerMove(e));
    ruler.addEventListener('pointerup', (e) => this.pointerUp(e));
    ruler.addEventListener('pointercancel', (e) => this.pointerUp(e));
    ruler.addEventListener('wheel', (e) => this.wheel(e), { passive: false });
    ruler.addEventListener('keydown', (e) => {
      if (e.key !== 'PageUp' && e.key !== 'PageDown') return;
      e.preventDefault();
      this.host.goTo(this.clamp(this.time + (e.key === 'PageUp' ? -10 : 10)));
    });
  }

  get first() { return this.composition.start_frame; }
  get last() { return this.composition.end_frame; }

  setComposition(composition) {
    const same = this.composition && this.composition.start_frame === composition.start_frame &&
      this.composition.end_frame === composition.end_frame && this.composition.frame_rate === composition.frame_rate;
    this.composition = composition;
    // Every state names the composition; the ticks are made again only when it changed.
    if (same) return;
    this.view = { start: this.first, end: this.last + 1 };
    this.ruler.setAttribute('aria-valuemin', String(this.first));
    this.ruler.setAttribute('aria-valuemax', String(this.last));
    this.draw();
  }

  clamp(frame) { return Math.max(this.first, Math.min(this.last, Math.round(frame))); }

  // Where a frame's middle is, as a fraction of the width (outside 0..1: not in view).
  fraction(frame) { return (frame + 0.5 - this.view.start) / (this.view.end - this.view.start); }

  frameAt(clientX) {
    const box = this.ruler.getBoundingClientRect();
    return this.clamp(Math.floor(this.view.start + ((clientX - box.left) / Math.max(1, box.width)) * (this.view.end - this.view.start)));
  }

  setTime(frame) {
    this.time = frame;
    this.ruler.setAttribute('aria-valuenow', String(frame));
    if (this.composition) this.ruler.setAttribute('aria-valuetext', `${timecode(frame, this.composition)}, frame ${frame}`);
    this.placeHead();
  }

  // Playback and keys that go past what the ruler shows move the view with them.
  follow(frame) {
    const span = this.view.end - this.view.start;
    if (frame >= this.view.start && frame < this.view.end) return;
    this.setView(frame - span / 2, span);
  }

  setRange(range) {
    this.range = range;
    this.placeRange();
  }

  setKeyFrames(frames) {
    if (JSON.stringify(frames) === JSON.stringify(this.keyFrames)) return;
    this.keyFrames = frames;
    this.drawMarks();
  }

  setView(start, span) {
    const total = this.last + 1 - this.first;
    span = Math.max(Math.min(MIN_VIEW, total), Math.min(total, span));
    start = Math.max(this.first, Math.min(this.last + 1 - span, start));
    this.view = { start, end: start + span };
    this.draw();
    this.host.viewChanged(this.view);
  }

  wheel(e) {
    if (!this.composition) return;
    e.preventDefault();
    const box = this.ruler.getBoundingClientRect();
    const span = this.view.end - this.view.start;
    if (e.shiftKey) {
      // Shift turns the wheel sideways in some browsers: either way it pans.
      const delta = e.deltaY || e.deltaX;
      this.setView(this.view.start + (delta * span) / Math.max(1, box.width), span);
      return;
    }
    const at = (e.clientX - box.left) / Math.max(1, box.width);
    const under = this.view.start + at * span;
    const total = this.last + 1 - this.first;
    const next = Math.max(Math.min(MIN_VIEW, total), Math.min(total, span * Math.exp(e.deltaY * ZOOM_PER_PIXEL)));
    // The frame under the pointer stays under it.
    this.setView(under - at * next, next);
  }

  pointerDown(e) {
    if (!this.composition || e.button !== 0) return;
    e.preventDefault();
    this.ruler.focus();
    this.ruler.setPointerCapture(e.pointerId);
    this.scrubbing = e.pointerId;
    this.host.goTo(this.frameAt(e.clientX), e.timeStamp);
  }

  pointerMove(e) {
    if (this.scrubbing !== e.pointerId) return;
    const frame = this.frameAt(e.clientX);
    if (frame !== this.time) this.host.goTo(frame, e.timeStamp);
  }

  pointerUp(e) {
    if (this.scrubbing !== e.pointerId) return;
    this.scrubbing = null;
    this.ruler.releasePointerCapture(e.pointerId);
  }

  draw() {
    if (!this.composition) return;
    const width = this.ruler.getBoundingClientRect().width;
    const { start, end } = this.view;
    const { major, minor } = tickSteps(start, end, width);
    const ticks = [];
    const step = minor || major;
    for (let f = Math.ceil(start / step) * step; f < end; f += step) {
      if (f < this.first || f > this.last) continue;
      const isMajor = f % major === 0;
      const tick = el('span', { class: isMajor ? 'tick major' : 'tick', 'data-frame': String(f) });
      tick.style.left = `${100 * this.fraction(f)}%`;
      if (isMajor) tick.append(el('span', { class: 'label' }, String(f)));
      ticks.push(tick);
    }
    this.ticks.replaceChildren(...ticks);
    this.placeHead();
    this.placeRange();
    this.drawMarks();
  }

  placeHead() {
    if (!this.composition) return;
    const at = this.fraction(this.time);
    this.playhead.hidden = at < 0 || at > 1;
    this.playhead.style.left = `${100 * at}%`;
  }

  placeRange() {
    if (!this.composition || !this.range) {
      this.inOut.hidden = true;
      return;
    }
    const from = Math.max(0, (this.range.in - this.view.start) / (this.view.end - this.view.start));
    const to = Math.min(1, (this.range.out + 1 - this.view.start) / (this.view.end - this.view.start));
    this.inOut.hidden = to <= from;
    this.inOut.style.left = `${100 * from}%`;
    this.inOut.style.width = `${100 * (to - from)}%`;
  }

  // A mark per frame that holds a key of any control (or layer), named by what is keyed there.
  drawMarks() {
    if (!this.composition) return;
    const marks = [];
    for (const { frame, names } of this.keyFrames) {
      const at = this.fraction(frame);
      if (at < 0 || at > 1) continue;
      const mark = el('button', { type: 'button', class: 'mark', 'data-frame': String(frame),
        'aria-label': `Go to frame ${frame}: keys of ${names.join(', ')}`, title: `frame ${frame}: ${names.join(', ')}` });
      mark.style.left = `${100 * at}%`;
      mark.addEventListener('click', (e) => this.host.goTo(frame, e.timeStamp));
      marks.push(mark);
    }
    this.marks.replaceChildren(...marks);
  }
}
