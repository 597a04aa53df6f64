// Playback at the composition's rate, forward or backward, at 1, 2, 4... times it (the J, K, L
// shuttle). The clock says which frame is due; frames are fetched ahead of it into a small cache
// (a few requests in flight keep the module busy without queueing more), and a due frame is drawn
// only while it is still due. At the composition's own rate a frame whose time passed before it
// arrived is counted as dropped; nothing is shown in its place.

// Frames kept ahead: a few cover a render that is slower now and then.
const AHEAD = 8;
const IN_FLIGHT = 3;

export class Playback {
  // host: { fetch(time) -> Promise<frame>, draw(frame, time), version() } — frames of an older
  // version than host.version() are never drawn.
  constructor(host) {
    this.host = host;
    this.playing = false;
    this.speed = 1;            // frames of the composition per frame of its rate; negative: backward
    this.cache = new Map();    // time -> frame, of this.version
    this.loading = new Set();  // times asked for
    this.version = -1;
    this.generation = 0;       // frames asked for before refresh() are not drawn
    this.dropped = 0;
    this.drawn = 0;
  }

  start(composition, from, speed = 1) {
    this.composition = composition;
    this.fps = composition.fps;
    this.speed = speed;
    this.from = from;
    this.startedAt = performance.now();
    this.lastDue = null;  // no frame was due yet
    this.shown = null;
    this.playing = true;
    this.generation += 1;
    this.cache.clear();
    cancelAnimationFrame(this.raf);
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

  span() {
    return this.composition.end_frame - this.composition.start_frame + 1;
  }

  // time + n frames in the direction of play, wrapped to loop over the composition.
  next(time, n = 1) {
    const first = this.composition.start_frame;
    const step = this.speed < 0 ? -n : n;
    return first + ((((time - first + step) % this.span()) + this.span()) % this.span());
  }

  // The frame due now.
  due() {
    const elapsed = Math.floor(((performance.now() - this.startedAt) * this.fps * Math.abs(this.speed)) / 1000);
    return this.next(this.from, elapsed);
  }

  // How many frames on from `from` time is, in the direction of play.
  ahead(time, from) {
    const d = this.speed < 0 ? from - time : time - from;
    return ((d % this.span()) + this.span()) % this.span();
  }

  tick() {
    if (!this.playing) return;
    if (this.host.version() !== this.version) {
      this.version = this.host.version();
      this.cache.clear();
    }
    const due = this.due();
    if (due !== this.lastDue) {
      if (this.lastDue !== null && Math.abs(this.speed) === 1) {
        // Every frame whose time passed without being drawn: the last one due, unless it was
        // drawn, and any the clock went past between two ticks.
        const passed = this.ahead(due, this.lastDue);
        for (let i = 1; i < passed; ++i) this.missed(this.next(this.lastDue, i));
        this.missed(this.lastDue);
      }
      this.lastDue = due;
      // Frames behind the clock are no use any more.
      for (const time of this.cache.keys()) if (this.ahead(time, due) >= AHEAD) this.cache.delete(time);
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

  missed(time) {
    if (time === this.shown) return;
    this.dropped += 1;
  }

  // The frames the clock reaches next, at the speed played: every |speed|-th one.
  fetchAhead(due) {
    const stride = Math.abs(this.speed);
    for (let n = 0; n < AHEAD && this.loading.size < IN_FLIGHT; ++n) {
      const time = this.next(due, n * stride);
      if (this.cache.has(time) || this.loading.has(time)) continue;
      const { version, generation } = this;
      this.loading.add(time);
      this.host.fetch(time).then((frame) => {
        if (this.playing && frame.version >= version && version === this.version && generation === this.generation &&
            this.ahead(time, this.due()) < AHEAD * stride) {
          this.cache.set(time, frame);
        }
      }).catch(() => { /* the page's status line says why; the frame stays missing */ }).finally(() => {
        this.loading.delete(time);
      });
    }
  }
}
