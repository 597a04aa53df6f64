// Playback at the composition's rate. The clock says which frame is due; frames are fetched
// ahead of it into a small cache (the module renders one at a time, so two requests in flight
// keep it busy without queueing more), and a due frame is drawn only while it is still due. A
// frame whose time passed before it arrived is counted as dropped; nothing is shown in its place.

// Frames kept: a 1080p frame is 8 MB, and a few ahead cover a render that is slower now and then.
const AHEAD = 6;
const IN_FLIGHT = 2;

export class Playback {
  // host: { fetch(time) -> Promise<frame>, draw(frame, time), version() } — frames of an older
  // version than host.version() are never drawn.
  constructor(host) {
    this.host = host;
    this.playing = false;
    this.cache = new Map();    // time -> frame, of this.version
    this.loading = new Set();  // times asked for
    this.version = -1;
    this.generation = 0;       // frames asked for before refresh() are not drawn
    this.dropped = 0;
    this.drawn = 0;
  }

  start(composition, from) {
    this.composition = composition;
    this.fps = composition.fps;
    this.from = from;
    this.startedAt = performance.now();
    this.lastDue = null;  // no frame was due yet
    this.shown = null;
    this.playing = true;
    this.tick();
  }

  // The frames fetched so far are no longer what is wanted (another resolution).
  refresh() {
    this.generation += 1;
    this.cache.clear();
  }

  stop() {
    this.playing = false;
    this.cache.clear();
    cancelAnimationFrame(this.raf);
  }

  // The frame due now, wrapped to loop over the composition.
  due() {
    const { start_frame: first, end_frame: last } = this.composition;
    const elapsed = Math.floor(((performance.now() - this.startedAt) * this.fps) / 1000);
    return first + ((this.from - first + elapsed) % (last - first + 1));
  }

  next(time, n = 1) {
    const { start_frame: first, end_frame: last } = this.composition;
    return first + ((time - first + n) % (last - first + 1));
  }

  tick() {
    if (!this.playing) return;
    if (this.host.version() !== this.version) {
      this.version = this.host.version();
      this.cache.clear();
    }
    const due = this.due();
    if (due !== this.lastDue) {
      if (this.lastDue !== null) {
        // Every frame whose time passed without being drawn: the last one due, unless it was
        // drawn, and any the clock went past between two ticks.
        const passed = (due - this.lastDue + this.span()) % this.span();
        for (let i = 1; i < passed; ++i) this.missed(this.next(this.lastDue, i));
        this.missed(this.lastDue);
      }
      this.lastDue = due;
      // Frames behind the clock are no use any more.
      for (const time of this.cache.keys()) if (!this.isAhead(time, due)) this.cache.delete(time);
    }
    const ready = this.cache.get(due);
    if (ready && this.shown !== due) {
      this.host.draw(ready, due);
      this.shown = due;
      this.drawn += 1;
    }
    this.fetchAhead(due);
    this.raf = requestAnimationFrame(() => this.tick());
  }

  span() {
    return this.composition.end_frame - this.composition.start_frame + 1;
  }

  // time lies at or after due within the frames fetched ahead.
  isAhead(time, due) {
    return (time - due + this.span()) % this.span() < AHEAD;
  }

  missed(time) {
    if (time === this.shown) return;
    this.dropped += 1;
  }

  fetchAhead(due) {
    for (let n = 0; n < AHEAD && this.loading.size < IN_FLIGHT; ++n) {
      const time = this.next(due, n);
      if (this.cache.has(time) || this.loading.has(time)) continue;
      const { version, generation } = this;
      this.loading.add(time);
      this.host.fetch(time).then((frame) => {
        if (this.playing && frame.version >= version && version === this.version && generation === this.generation &&
            this.isAhead(time, this.due())) {
          this.cache.set(time, frame);
        }
      }).catch(() => { /* the page's status line says why; the frame stays missing */ }).finally(() => {
        this.loading.delete(time);
      });
      // One new request per tick: the rest follow as answers come.
      break;
    }
  }
}
