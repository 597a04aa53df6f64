// The preview page: the panel and the viewer around the host's answers. Changes go out one at a
// time (a newer live edit of the same control replaces one not yet sent), each answered with the
// frame of the new state; other frames are asked for one at a time, and a frame older than the
// newest state the page has seen is never drawn.
import { ApiError, frame, get, post } from '/api.js';
import { Panel, isTextEntry } from '/panel.js';
import { Playback } from '/playback.js';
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
};

// What tests and the latency benchmark read: frames drawn and changes answered, with times.
const trace = { frames: [], changes: [], staleFrames: 0, errors: [] };
window.spanletPreview = {
  page, trace,
  busy: () => sending || queue.length > 0 || fetching,
  // Frame requests in flight or waiting: never more than two (one out, one asked for again).
  pending: () => (fetching ? 1 : 0) + (again ? 1 : 0),
  // Playback's counts: frames drawn on time and frames whose time passed before they arrived.
  playback: () => ({ playing: playback.playing, drawn: playback.drawn, dropped: playback.dropped }),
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

// done(accepted), when given, is called once the host answered.
function change(key, path, body, { live = false, path: control = null, done = null } = {}) {
  const at = performance.now();
  const pending = live ? queue.find((c) => c.key === key && c.live) : null;
  if (pending) Object.assign(pending, { body, at });
  else queue.push({ key, path, body, live, control, at, done });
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
    trace.changes.push({ key: next.key, at: next.at, answeredAt: performance.now(), version });
    if (next.control) panel.message(next.control, '');
    const said = [...(body.changes || []), ...(body.notes || [])];
    // A drag's last step repeats its last value: keep what the drag said.
    if (said.length || !next.key.startsWith('set:') && !next.key.startsWith('move:')) status(said.length ? said.join('; ') : 'no change');
    applyState(body, version, f && { ...asked, f, requestedAt: sentAt });
    if (next.done) next.done(true);
  } catch (e) {
    const text = e instanceof ApiError ? e.message : `the server is not answering (${e.message})`;
    trace.errors.push({ key: next.key, status: e.status || 0, message: text });
    if (next.control) panel.message(next.control, text);
    status(text, true);
    if (next.done) next.done(false);
    // The host kept what it had: show it again, so no field keeps a value the host refused.
    if (page.state) {
      panel.update(page.state, page.handed, page.time);
      tracks.update(page.state);
    }
  } finally {
    sending = false;
    pump();
  }
}

// ---- state ----
// A state moves the handles and the panel's values off what the state says only where something
// is keyed or driven by an expression; otherwise the host hands the module the state's values.
const animated = (state) => state.controls.some((c) => c.expression !== null || (c.keys && c.keys.length)) ||
  state.layers.some((l) => l.position_keys && l.position_keys.length);

// answered: the frame that came with the state ({ f, time, resolution, requestedAt }), if any.
function applyState(state, version, answered = null) {
  if (version < page.version) return;
  page.version = version;
  page.state = state;
  $('project').textContent = `${state.layer.name || state.layer.source_name} · ${state.effect}`;
  $('undo').disabled = state.undo.length === 0;
  $('undo').title = state.undo.length ? `Undo "${state.undo[state.undo.length - 1]}" (Ctrl+Z or Cmd+Z)` : 'Nothing to undo';
  viewer.setComposition(state.layer.width, state.layer.height);
  showTimeline(state.composition);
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

// ---- the timeline: the current time, scrubbed or played at the composition's rate ----
function showTime(time) {
  $('time').value = String(time);
  const c = page.state && page.state.composition;
  // Seconds from the composition's start, as the host reads "1.5s" and shows its timecodes.
  $('time-text').textContent = c ? `frame ${time} · ${((time - c.start_frame) / c.fps).toFixed(2)} s` : `frame ${time}`;
  tracks.setTime(time);
}

function showTimeline(composition) {
  if (!composition) return;
  const slider = $('time');
  $('timeline').hidden = false;
  slider.min = String(composition.start_frame);
  slider.max = String(composition.end_frame);
  if (page.time === null) page.time = composition.start_frame;
  showTime(page.time);
}

function goTo(time) {
  if (playback.playing) togglePlay();
  page.time = time;
  showTime(time);
  wantFrame();
  refreshHanded(page.version);
}

const playback = new Playback({
  fetch: (time) => frame({ resolution: page.resolution, time }),
  version: () => page.version,
  draw(f, time) {
    if (f.version < page.version) return;
    viewer.showFrame(f.pixels);
    page.time = time;
    showTime(time);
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

function togglePlay() {
  const c = page.state && page.state.composition;
  if (!c) return;
  if (playback.playing) {
    playback.stop();
    showDropped();
    // The panel, the handles and the frame of the time it stopped at.
    wantFrame();
    refreshHanded(page.version);
  } else {
    playback.dropped = 0;
    playback.drawn = 0;
    playback.start(c, page.time);
  }
  $('play').setAttribute('aria-pressed', playback.playing ? 'true' : 'false');
  $('play').textContent = playback.playing ? 'Pause' : 'Play';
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

function draw(f, { time, resolution, requestedAt }) {
  viewer.showFrame(f.pixels);
  const drawnAt = performance.now();
  shown = { version: f.version, time, resolution };
  trace.frames.push({ version: f.version, renderMs: f.renderMs, cached: f.cached, requestedAt, drawnAt, resolution, time });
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
    const f = await frame(asked.params);
    // A frame of an older state is never drawn; one of an earlier time (the time moved on while
    // it rendered) is, and the current time's frame is asked for next.
    if (asked.time !== page.time) again = true;
    if (f.version < page.version) {
      trace.staleFrames += 1;
      again = true;
    } else {
      draw(f, { ...asked, requestedAt });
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
  set(path, text, { live = false } = {}) {
    change(`set:${path}`, '/api/set', { set: [`${path}=${text}`], ...at(true) }, { live, path });
  },
  press(path) {
    change(`press:${path}`, '/api/press', { button: path, ...at(true) });
  },
  pick(path) {
    panel.setPicking(path);
    viewer.setPicking(path);
  },
  // Not animated: a key at the current time with the value it has. Animated: every key removed
  // (after asking: this host cannot undo it), the control keeping its value at the first frame.
  // A key's value is the host's: NAME@TIME alone keys what the control has there, before any
  // expression.
  stopwatch(path) {
    const c = controlOf(path);
    if (!c || page.time === null) return;
    if (c.keys.length) {
      if (!window.confirm(`Remove all ${c.keys.length} keys of ${path}? Undo cannot bring them back.`)) return;
      change(`unkey:${path}`, '/api/unkey', { name: path }, { path });
    } else {
      change(`key:${path}`, '/api/key', { key: [`${path}@${page.time}`] }, { path });
    }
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
  dragPoint(path, x, y, done) {
    change(`set:${path}`, '/api/set', { set: [`${path}=${coords(x, y)}`], ...at(true) }, { live: !done, path });
  },
  dragLayer(index, x, y, done) {
    const layer = page.state && page.state.layers.find((l) => l.index === index);
    change(`move:${index}`, '/api/move', { layer: index, position: [x, y],
      ...at(Boolean(layer && layer.position_keys && layer.position_keys.length)) }, { live: !done });
  },
  place(x, y) {
    const path = viewer.picking;
    panelHost.pick(null);
    if (path) viewerHost.dragPoint(path, x, y, true);
  },
};

const tracksHost = {
  moveKey(path, frame, to, done) {
    change(`keyframe:${path}`, '/api/keyframe', { name: path, frame, to }, { path, done });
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

let panel;
let viewer;
let tracks;

async function start() {
  viewer = new Viewer({ scroller: $('scroller'), stage: $('stage'), canvas: $('frame'), overlay: $('overlay') }, viewerHost);
  tracks = new KeyTracks({ tracks: $('tracks'), easing: $('key-easing'), remove: $('key-delete'), time: $('time') },
    tracksHost);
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
  $('undo').addEventListener('click', undo);
  $('time').addEventListener('input', (e) => goTo(Number(e.target.value)));
  $('play').addEventListener('click', togglePlay);
  $('resolution').addEventListener('change', (e) => {
    page.resolution = e.target.value;
    playback.refresh();
    wantFrame();
  });
  $('zoom').addEventListener('change', (e) => viewer.setZoom(e.target.value));
  $('background').addEventListener('change', (e) => viewer.setBackground(e.target.value));
  $('controls').addEventListener('submit', (e) => e.preventDefault());
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z' && !isTextEntry(e.target)) {
      e.preventDefault();
      undo();
    }
    if (e.key === 'Escape' && viewer.picking) panelHost.pick(null);
  });
  document.body.dataset.ready = '1';
}

start();
