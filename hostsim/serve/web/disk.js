// The project file on disk: asked about every second, so a change another program makes to it
// (spanlet-host set while the page is open) reaches the page; when the file cannot be read, the
// page says so and offers to write its own project over it. Nothing is overwritten unasked.
import { ApiError, get, post } from '/api.js';

// Half the two seconds in which a change on disk must show.
const POLL_MS = 1000;

export class DiskWatch {
  // host: { version(), reload(why), applied(answer), status(text, isError) }
  constructor({ banner, text, keep }, host) {
    Object.assign(this, { banner, text, keep, host });
    this.loads = null;
    keep.addEventListener('click', () => this.writeOurs());
  }

  // The first look only learns how often the file was taken before the page opened.
  async start() {
    await this.look();
    this.timer = setInterval(() => this.look(), POLL_MS);
  }

  async look() {
    try {
      const { body } = await get('/api/version');
      const { disk } = body;
      if (this.loads !== null && disk.loads > this.loads) this.host.reload('The project changed on disk; the page shows it as it is now.');
      else if (this.loads !== null && body.version > this.host.version()) this.host.reload('');
      this.loads = disk.loads;
      this.showProblem(disk.state === 'unreadable' ? disk.message : '');
    } catch (e) {
      this.host.status(e instanceof ApiError ? e.message : `the server is not answering (${e.message})`, true);
    }
  }

  showProblem(message) {
    this.banner.hidden = !message;
    this.text.textContent = message
      ? `The project file on disk cannot be read: ${message}. Nothing is saved until it can be, or you choose:` : '';
  }

  async writeOurs() {
    try {
      const answer = await post('/api/save-over', {});
      this.showProblem('');
      this.host.applied(answer);
    } catch (e) {
      this.host.status(e.message, true);
    }
  }
}
