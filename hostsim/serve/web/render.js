// The Render button: the range (or the whole composition) rendered by the host beside the project,
// a progress bar while it runs, then a link to what it wrote. One render at a time: the host
// refuses a second, and the page says so.
import { ApiError, get, post, withToken } from '/api.js';

// How often a running render is asked how far it is.
const POLL_MS = 150;

export class RenderControl {
  // host: { range() -> { in, out } or null, status(text, isError) }
  constructor({ button, kind, state, progress, link }, host) {
    Object.assign(this, { button, kind, state, progress, link, host });
    this.bar = progress.querySelector('.bar');
    this.polling = null;
    button.addEventListener('click', () => this.start());
  }

  async start() {
    const range = this.host.range();
    const body = { kind: this.kind.value, ...(range ? { frames: [range.in, range.out] } : {}) };
    try {
      const { body: status } = await post('/api/render', body);
      this.link.hidden = true;
      this.show(status);
      this.host.status(`rendering frames ${status.frames[0]} to ${status.frames[1]} into ${status.output}`);
      this.follow();
    } catch (e) {
      this.host.status(e instanceof ApiError ? e.message : `the render did not start (${e.message})`, true);
    }
  }

  follow() {
    clearTimeout(this.polling);
    this.polling = setTimeout(async () => {
      try {
        const { body: status } = await get('/api/render');
        this.show(status);
        if (status.state === 'running') this.follow();
        else this.ended(status);
      } catch (e) {
        this.host.status(`the render's progress is not answered (${e.message})`, true);
      }
    }, POLL_MS);
  }

  show(status) {
    this.state.hidden = false;
    const percent = status.total ? Math.round((100 * status.done) / status.total) : 0;
    const now = status.state === 'done' ? 100 : Math.min(99, percent);
    this.progress.setAttribute('aria-valuenow', String(now));
    this.progress.setAttribute('aria-valuetext', `${status.done} of ${status.total} frames`);
    this.bar.style.width = `${now}%`;
  }

  ended(status) {
    if (status.state === 'failed') {
      this.host.status(`the render failed: ${status.error}`, true);
      return;
    }
    // A sequence opens at its first frame; the folder is named beside it.
    const sequence = status.kind === 'png';
    this.link.href = withToken(`/api/render/output?id=${status.id}`);
    this.link.textContent = sequence ? `Open the first frame (${status.output})` : `Open ${status.output}`;
    this.link.hidden = false;
    this.host.status(`rendered ${status.total} frame${status.total === 1 ? '' : 's'} into ${status.output}`);
  }
}
