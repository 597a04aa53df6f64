// The preview page: the panel, the viewer and the timeline around the host's answers. Changes go
// out one at a time (a newer live edit of the same control replaces one not yet sent), each
// answered with the frame of the new state; other frames are asked for one at a time, and a frame
// older than the newest state the page has seen is never drawn. Every change is one undo step in
// the host (a drag, or a key held down, one for all its steps).
import { ApiError, frame, get, post } from '/api.js';
import { DiskWatch } from '/disk.js';
import { fillHelp, isHistoryKey, shortcutFor } from '/keys.js';
import { Panel } from '/panel.js';
import { Playback } from '/playback.js';
import { RenderControl } from '/render.js';
import { TimeRuler } from '/ruler.js';
import { timecode } from '/timecode.js';
import { KeyTracks } from '/timeline.js';
import { Viewer } from '/viewer.js';

const $ = (id) => document.getElementById(id);

const page = {
  definitions: [],
  state: null,
  version: 0,         // of the newest state answered
  handed: new Map(),  // path -> the value the module is handed at the current time
  positions: new Map(),  // layer index -> its position at the current time
  resolution: 'full',
  time: null,         // the composition frame shown; null until the state names a composition
  range: null,        // { in, out } set with I and O; none: the whole composition
};

// What tests and the latency benchmark read: frames drawn and changes answered, with times.
const trace = { frames: [], changes: [], staleFrames: 0, errors: [] };
window.spanletPreview = {
  page, trace,
  busy: () => sending || queue.length > 0 || fetching,
  // Frame requests in flight or waiting: never more than two (one out, one asked for again).
  pending: () => (fetching ? 1 : 0) + (again ? 1 : 0),
  // Playback's counts: frames drawn on time and frames whose time passed before they arrived.
  playback: () => ({ playing: playback.playing, speed: playback.speed, drawn: playback.drawn, dropped: playback.dropped }),
};

function status(text, isError = false) {
  const out = $('status');
  out.textContent = text;
  out.title = text;
  out.classList.toggle('error', isError);
}

// ---- changes: one in flight; a pending live change with the same key is replaced ----
const queue = [];
let sending = false;

// done(accepted), when given, is called once the host answered. gesture: the drag (or key held
// down) the change belongs to, whose changes make one undo step.
// inputAt: the input event's own time, where the change came from one (the benchmark's figures).
function change(key, path, body, { live = false, path: control = null, done = null, gesture = null, inputAt = null } = {}) {
  const at = performance.now();
  const sent = gesture ? { ...body, gesture } : body;
  const pending = live ? queue.find((c) => c.key === key && c.live && c.gesture === gesture) : null;
  if (pending) Object.assign(pending, { body: sent, at, inputAt });
  else queue.push({ key, path, body: sent, live, control, at, done, gesture, inputAt });
  pump();
}

async function pump() {
  if (sending) return;
  const next = queue.shift();
  if (!next) return;
  sending = true;
  try {
    // The frame of the new state comes with the answer, saving a round trip per drag step.
    const asked = frameWanted();
    const sentAt = performance.now();
    const { body, version, frame: f } = await post(next.path, next.body, asked && asked.params);
    trace.changes.push({ key: next.key, at: next.at, inputAt: next.inputAt, answeredAt: performance.now(), version });
    answered(next, body);
    applyState(body, version, f && { ...asked, f, requestedAt: sentAt, inputAt: next.at });
    if (next.done) next.done(true);
  } catch (e) {
    refused(next, e);
  } finally {
    sending = false;
    pump();
  }
}

// A change went through: whatever error was shown is gone, and the host's words are shown.
function answered(next, body) {
  panel.message(null, '');
  const said = [...(body.changes || []), ...(body.notes || [])];
  if (said.length) status(said.join('; '));
  // A drag's last step repeats its last value: keep what the drag said.
  else if (!next.key.startsWith('set:') && !next.key.startsWith('move:')) status('no change');
  else if ($('status').classList.contains('error')) status('');
}

function refused(next, e) {
  const text = e instanceof ApiError ? e.message : `the server is not answering (${e.message})`;
  trace.errors.push({ key: next.key, status: e.status || 0, message: text });
  if (next.control) panel.message(next.control, text);
  status(text, true);
  if (next.done) next.done(false);
  // 409: the file changed on disk and the host took it as it is now.
  if (e.status === 409) {
    reload(text, true);
    return;
  }
  // The host kept what it had: show it again, so no field keeps a value the host refused.
  if (page.state) {
    panel.update(page.state, page.handed, page.time);
    tracks.update(page.state);
  }
}

// The state as the host has it now (a change on disk, a refused change), and its frame.
async function reload(why, isError = false) {
  try {
    const { body, version } = await get('/api/state');
    applyState(body, version);
    if (why) status(why, isError);
  } catch (e) {
    status(e.message, true);
  }
}

// ---- state ----
// A state moves the handles and the panel's values off what the state says only where something
// is keyed or driven by an expression; otherwise the host hands the module the state's values.
const animated = (state) => state.controls.some((c) => c.expression !== null || (c.keys && c.keys.length)) ||
  state.layers.some((l) => l.position_keys && l.position_keys.length);

function showHistory(state) {
  const undo = state.undo || [];
  const redo = state.redo || [];
  $('undo').disabled = undo.length === 0;
  $('undo').title = undo.length ? `Undo "${undo[undo.length - 1]}" (Ctrl+Z)` : 'Nothing to undo';
  $('redo').disabled = redo.length === 0;
  $('redo').title = redo.length ? `Redo "${redo[redo.length - 1]}" (Ctrl+Shift+Z or Ctrl+Y)` : 'Nothing to redo';
}

// Every frame that holds a key, with the names of what is keyed there, for the ruler's marks.
function keyFrames(state) {
  const at = new Map();
  const add = (frame, name) => at.set(frame, [...(at.get(frame) || []), name]);
  for (const c of state.controls) for (const k of c.keys || []) add(k.frame, c.path);
  for (const l of state.layers) for (const k of l.position_keys || []) add(k.frame, `${l.name || l.source} Position`);
  return [...at.entries()].sort((a, b) => a[0] - b[0]).map(([frame, names]) => ({ frame, names }));
}

// answered: the frame that came with the state ({ f, time, resolution, requestedAt }), if any.
function applyState(state, version, answered = null) {
  if (version < page.version) return;
  page.version = version;
  page.state = state;
  $('project').textContent = `${state.layer.name || state.layer.source_name} · ${state.effect}`;
  showHistory(state);
  viewer.setComposition(state.layer.width, state.layer.height);
  showTimeline(state.composition);
  ruler.setKeyFrames(keyFrames(state));
  tracks.update(state);
  panel.update(state, page.handed, page.time);
  showHandles();
  if (answered && answered.f.version >= page.version) {
    draw(answered.f, answered);
    if (answered.time !== page.time || answered.resolution !== page.resolution) wantFrame();
  } else {
    wantFrame();
  }
  if (animated(state)) refreshHanded(version);
  else {
    page.handed = new Map();
    page.positions = new Map();
  }
}

async function refreshHanded(version) {
  try {
    const { body, version: answered } = await get(page.time === null ? '/api/values' : `/api/values?time=${page.time}`);
    if (answered < page.version || version < page.version) return;
    page.handed = new Map(body.values.map((v) => [v.path, v.value]));
    page.positions = new Map(body.layers.map((l) => [l.index, l.position]));
    panel.update(page.state, page.handed, page.time);
    showHandles();
  } catch (e) {
    status(e.message, true);
  }
}

function showHandles() {
  const state = page.state;
  const handles = [];
  for (const c of state.controls) {
    if (c.type !== 'point' || c.hidden) continue;
    const at = page.handed.get(c.path) || c.value;
    handles.push({ key: `point:${c.path}`, kind: 'point', label: c.path, path: c.path, x: at[0], y: at[1],
      driven: c.expression || null });
  }
  for (const layer of state.layers) {
    if (layer.kind !== 'null') continue;
    // Where the layer is at the current time, once the host said (its Position keys interpolated).
    const [x, y] = (layer.position_keys.length && page.positions.get(layer.index)) || layer.position;
    handles.push({ key: `layer:${layer.source}:${layer.name}`, kind: 'null', label: layer.name || layer.source,
      layer: layer.index, x, y });
  }
  viewer.setHandles(handles);
}

// ---- time: the current time, the range, the shuttle ----
function showTime(time) {
  const c = page.state && page.state.composition;
  $('time-text').textContent = c ? `${timecode(time, c)} · frame ${time}` : `frame ${time}`;
  ruler.setTime(time);
  tracks.setTime(time);
}

function showTimeline(composition) {
  if (!composition) return;
  $('timeline').hidden = false;
  ruler.setComposition(composition);
  if (page.time === null) page.time = composition.start_frame;
  page.time = Math.max(composition.start_frame, Math.min(composition.end_frame, page.time));
  showRange();
  showTime(page.time);
}

// inputAt: when the input that asked for it happened, for the frame's latency.
function goTo(time, inputAt = performance.now()) {
  if (playback.playing) stopPlaying();
  page.time = time;
  page.inputAt = inputAt;
  showTime(time);
  ruler.follow(time);
  wantFrame();
  // What the module is handed differs from the state only where something is animated or driven.
  if (page.state && animated(page.state)) refreshHanded(page.version);
}

function showRange() {
  const c = page.state.composition;
  const r = page.range;
  $('range-text').textContent = r ? `In ${r.in} · Out ${r.out}` : `All ${c.start_frame}-${c.end_frame}`;
  ruler.setRange(r);
}

// I and O: the range's in and out at the current time; the other end moves when it would cross.
function mark(end) {
  const c = page.state && page.state.composition;
  if (!c || page.time === null) return;
  const r = page.range || { in: c.start_frame, out: c.end_frame };
  if (end === 'in') page.range = { in: page.time, out: Math.max(page.time, r.out) };
  else page.range = { in: Math.min(page.time, r.in), out: page.time };
  showRange();
}

const playback = new Playback({
  fetch: (time) => frame({ resolution: page.resolution, time }),
  version: () => page.version,
  draw(f, time) {
    if (f.version < page.version) return;
    viewer.showFrame(f.pixels);
    page.time = time;
    showTime(time);
    ruler.follow(time);
    trace.frames.push({ version: f.version, renderMs: f.renderMs, cached: f.cached, requestedAt: null,
      drawnAt: performance.now(), resolution: page.resolution, width: f.pixels.width, time, playback: true });
    showDropped();
    followPlayback();
  },
});

// The panel and the handles follow playback with the values at the frame drawn, one request at a
// time (the module thread renders the frames ahead meanwhile).
let valuesAsked = false;
function followPlayback() {
  if (valuesAsked) return;
  valuesAsked = true;
  refreshHanded(page.version).finally(() => { valuesAsked = false; });
}

function showDropped() {
  const seen = playback.drawn + playback.dropped;
  $('dropped').textContent = seen ? `dropped ${playback.dropped} of ${seen}` : '';
}

function showPlaying() {
  $('play').setAttribute('aria-pressed', playback.playing ? 'true' : 'false');
  $('play').textContent = playback.playing ? 'Pause' : 'Play';
  const s = playback.speed;
  $('speed').textContent = playback.playing && s !== 1 ? `${s < 0 ? '◀' : '▶'} ${Math.abs(s)}×` : '';
}

function play(speed) {
  const c = page.state && page.state.composition;
  if (!c) return;
  if (!playback.playing || Math.sign(speed) !== Math.sign(playback.speed) || Math.abs(speed) === 1) {
    playback.dropped = 0;
    playback.drawn = 0;
  }
  playback.start(c, page.time, speed);
  showPlaying();
}

function stopPlaying() {
  if (!playback.playing) return;
  playback.stop();
  showDropped();
  showPlaying();
  // The panel, the handles and the frame of the time it stopped at.
  wantFrame();
  refreshHanded(page.version);
}

// L forward, J backward, each again twice as fast; K stops; Space plays forward or pauses.
function shuttle(direction) {
  const s = playback.playing ? playback.speed : 0;
  play(Math.sign(s) === direction ? Math.min(16, Math.abs(s) * 2) * direction : direction);
}

function togglePlay() {
  if (playback.playing) stopPlaying();
  else play(1);
}

// ---- frames: one request at a time, asked again when the state moved on meanwhile ----
let fetching = false;
let again = false;
let shown = null;  // { version, time, resolution } of the frame on the canvas, as asked for

// The frame the viewer wants now, or null while playback draws its own.
function frameWanted() {
  if (playback.playing) return null;
  const time = page.time;
  const resolution = page.resolution;
  return { time, resolution, params: time === null ? { resolution } : { resolution, time } };
}

function draw(f, { time, resolution, requestedAt, inputAt = null }) {
  viewer.showFrame(f.pixels);
  const drawnAt = performance.now();
  shown = { version: f.version, time, resolution };
  trace.frames.push({ version: f.version, renderMs: f.renderMs, cached: f.cached, requestedAt, inputAt, drawnAt,
    resolution, time });
  $('render-time').textContent = `${resolution} · ${viewer.canvas.width}×${viewer.canvas.height} · ` +
    `render ${f.renderMs.toFixed(1)} ms${f.cached ? ' (cached)' : ''}`;
}

// again: asked once more because the state or the time moved on while a frame was on its way;
// a change's answer may have brought that frame already.
async function wantFrame({ again: retry = false } = {}) {
  const asked = frameWanted();
  // Playback draws its own frames, ahead of time; one drawn here would be of a time gone by.
  if (!asked) return;
  if (retry && shown && shown.version === page.version && shown.time === asked.time && shown.resolution === asked.resolution) return;
  if (fetching) { again = true; return; }
  fetching = true;
  again = false;
  try {
    const requestedAt = performance.now();
    const inputAt = page.inputAt ?? requestedAt;
    const f = await frame(asked.params);
    // A frame of an older state is never drawn; one of an earlier time (the time moved on while
    // it rendered) is, and the current time's frame is asked for next.
    if (asked.time !== page.time) again = true;
    if (f.version < page.version) {
      trace.staleFrames += 1;
      again = true;
    } else {
      draw(f, { ...asked, requestedAt, inputAt });
    }
  } catch (e) {
    status(e instanceof ApiError ? e.message : `no frame: ${e.message}`, true);
  } finally {
    fetching = false;
    if (again) wantFrame({ again: true });
  }
}

// ---- the host's side of the panel, the viewer and the keys ----
const coords = (x, y) => `${x},${y}`;
const controlOf = (path) => page.state && page.state.controls.find((c) => c.path === path);
// An edit is made at the current time, as a host sends it (the module's interface update sees the
// values there: a Mode keyed to Arc later hides what Arc hides); an animated control's edit is a
// key there. A layer's move is sent at a time only when it has keys: there it would make one.
const at = (timed) => (timed && page.time !== null ? { at: page.time } : {});

const panelHost = {
  set(path, text, { live = false, gesture = null, inputAt = null } = {}) {
    change(`set:${path}`, '/api/set', { set: [`${path}=${text}`], ...at(true) }, { live, path, gesture, inputAt });
  },
  press(path) {
    change(`press:${path}`, '/api/press', { button: path, ...at(true) });
  },
  pick(path) {
    panel.setPicking(path);
    viewer.setPicking(path);
  },
  // Not animated: a key at the current time with the value it has. Animated: every key removed
  // (one undo step), the control keeping its value at the first frame. A key's value is the
  // host's: NAME@TIME alone keys what the control has there, before any expression.
  stopwatch(path) {
    const c = controlOf(path);
    if (!c || page.time === null) return;
    if (c.keys.length) change(`unkey:${path}`, '/api/unkey', { name: path }, { path });
    else change(`key:${path}`, '/api/key', { key: [`${path}@${page.time}`] }, { path });
  },
  // The key at the current time removed, or one added with the value the animation has there.
  keyHere(path) {
    const c = controlOf(path);
    if (!c || page.time === null) return;
    const time = page.time;
    if (c.keys.some((k) => k.frame === time)) change(`unkey:${path}`, '/api/unkey', { name: path, time }, { path });
    else change(`key:${path}`, '/api/key', { key: [`${path}@${time}`] }, { path });
  },
};

const viewerHost = {
  dragPoint(path, x, y, done, gesture) {
    change(`set:${path}`, '/api/set', { set: [`${path}=${coords(x, y)}`], ...at(true) }, { live: !done, path, gesture });
  },
  dragLayer(index, x, y, done, gesture) {
    const layer = page.state && page.state.layers.find((l) => l.index === index);
    change(`move:${index}`, '/api/move', { layer: index, position: [x, y],
      ...at(Boolean(layer && layer.position_keys && layer.position_keys.length)) }, { live: !done, gesture });
  },
  place(x, y) {
    const path = viewer.picking;
    panelHost.pick(null);
    if (path) viewerHost.dragPoint(path, x, y, true);
  },
};

const tracksHost = {
  moveKey(path, frame, to, done, gesture) {
    change(`keyframe:${path}`, '/api/keyframe', { name: path, frame, to }, { path, done, gesture });
  },
  deleteKey(path, frame, done) {
    change(`unkey:${path}`, '/api/unkey', { name: path, time: frame }, { path, done });
  },
  easeKey(path, frame, style) {
    change(`keyframe:${path}`, '/api/keyframe', { name: path, frame, ...style }, { path });
  },
  goTo(frame) {
    goTo(frame);
  },
};

function undo() {
  if (page.state && page.state.undo.length) change('undo', '/api/undo', {});
}

function redo() {
  if (page.state && page.state.redo && page.state.redo.length) change('redo', '/api/redo', {});
}

// ---- the keyboard ----
const help = {
  open() {
    $('help').hidden = false;
    $('help-close').focus();
  },
  close() {
    if ($('help').hidden) return;
    $('help').hidden = true;
    $('keys-help').focus();
  },
};

function stepBy(n) {
  const c = page.state && page.state.composition;
  if (!c || page.time === null) return;
  goTo(Math.max(c.start_frame, Math.min(c.end_frame, page.time + n)));
}

const actions = {
  playPause: togglePlay,
  forward: () => shuttle(1),
  backward: () => shuttle(-1),
  stop: stopPlaying,
  step: stepBy,
  end: (which) => {
    const c = page.state && page.state.composition;
    if (c) goTo(which === 'first' ? c.start_frame : c.end_frame);
  },
  mark,
  undo,
  redo,
  help: () => ($('help').hidden ? help.open() : help.close()),
};

function onKey(e) {
  if (e.key === 'Escape') {
    if (!$('help').hidden) help.close();
    if (viewer.picking) panelHost.pick(null);
    return;
  }
  if (isHistoryKey(e)) e.preventDefault();
  // The overlay takes the keys it is open for; Tab and the like stay its own.
  if (!$('help').hidden && e.key !== '?') return;
  const s = shortcutFor(e);
  if (!s) return;
  e.preventDefault();
  if (s.action === 'step' || s.action === 'end') page.inputAt = e.timeStamp;
  actions[s.action](s.arg);
}

let panel;
let viewer;
let tracks;
let ruler;

function wire() {
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('play').addEventListener('click', togglePlay);
  $('resolution').addEventListener('change', (e) => {
    page.resolution = e.target.value;
    playback.refresh();
    wantFrame();
  });
  $('zoom').addEventListener('change', (e) => viewer.setZoom(e.target.value));
  $('background').addEventListener('change', (e) => viewer.setBackground(e.target.value));
  $('controls').addEventListener('submit', (e) => e.preventDefault());
  $('keys-help').addEventListener('click', help.open);
  $('help-close').addEventListener('click', help.close);
  fillHelp($('help-keys'));
  document.addEventListener('keydown', onKey);
  // Space played or paused on keydown: its keyup must not press the button that has the focus.
  document.addEventListener('keyup', (e) => { if (e.key === ' ' && shortcutFor(e)) e.preventDefault(); });
}

async function start() {
  viewer = new Viewer({ scroller: $('scroller'), stage: $('stage'), canvas: $('frame'), overlay: $('overlay') }, viewerHost);
  tracks = new KeyTracks({ tracks: $('tracks'), easing: $('key-easing'), remove: $('key-delete'), time: $('ruler') },
    tracksHost);
  ruler = new TimeRuler({ ruler: $('ruler'), marks: $('marks') },
    { goTo: (f, inputAt) => goTo(f, inputAt), viewChanged: (view) => tracks.setView(view) });
  new RenderControl({ button: $('render'), kind: $('render-kind'), state: $('render-state'),
    progress: $('render-progress'), link: $('render-link') }, { range: () => page.range, status });
  const disk = new DiskWatch({ banner: $('disk'), text: $('disk-text'), keep: $('disk-keep') },
    { version: () => page.version, reload, applied: ({ body, version }) => applyState(body, version), status });
  try {
    const [{ body: registered }, { body: state, version }] = await Promise.all([get('/api/controls'), get('/api/state')]);
    page.definitions = registered.controls;
    panel = new Panel($('controls'), page.definitions, panelHost);
    applyState(state, version);
    status('ready');
  } catch (e) {
    status(e instanceof ApiError ? e.message : `the server is not answering (${e.message})`, true);
    return;
  }
  wire();
  await disk.start();
  document.body.dataset.ready = '1';
}

start();
