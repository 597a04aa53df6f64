// Talking to spanlet-host serve: every request carries the page's token; changes are POSTs with
// a JSON body. Nothing here knows the effect: it only moves the host's answers.
const token = new URLSearchParams(location.search).get('token') || '';
const auth = { Authorization: `Bearer ${token}` };

// A link the browser follows by itself (no header of ours goes with it) carries the token.
export const withToken = (path) => `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function answer(response) {
  let body = null;
  try {
    body = await response.json();
  } catch {
    throw new ApiError(response.status, `the server answered ${response.status} without JSON`);
  }
  if (!response.ok) throw new ApiError(response.status, body && body.error ? body.error : `HTTP ${response.status}`);
  return { body, version: Number(response.headers.get('X-State-Version') || 0) };
}

export async function get(path) {
  return answer(await fetch(path, { headers: auth, cache: 'no-store' }));
}

// A change. With frameParams (as frame() takes them), the answer carries the frame of the new
// state too, rendered in the same turn: { body, version, frame } in one round trip, frame null
// when the host could not draw it (frame() then says why).
export async function post(path, body, frameParams = null) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { ...auth, 'Content-Type': 'application/json' },
    body: JSON.stringify(frameParams ? { ...body, render: { ...frameParams, format: 'runs' } } : body),
    cache: 'no-store',
  });
  if (response.headers.get('Content-Type') !== STATE_AND_FRAME) return { ...await answer(response), frame: null };
  // The state's JSON, padded to four bytes, after its length; then the frame's runs.
  const bytes = await response.arrayBuffer();
  const length = bytes.byteLength >= 4 ? new DataView(bytes).getUint32(0, true) : Infinity;
  if (4 + length > bytes.byteLength || length % 4) throw new Error(`an answer of ${bytes.byteLength} bytes with ${length} of state`);
  return {
    body: JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length))),
    version: Number(response.headers.get('X-State-Version') || 0),
    frame: framed(response, bytes, 4 + length),
  };
}

const STATE_AND_FRAME = 'application/x-spanlet-state-frame';

// The frame's pixels, with the state version it shows and the module's render time. The page
// asks for the row spans that hold anything, run-length coded (format=runs): a frame of lines over
// transparency is mostly transparent black, a wide stroke mostly one colour, and each megabyte
// through the browser's network stack costs milliseconds (see the latency benchmark).
export async function frame(params) {
  const query = new URLSearchParams({ ...params, format: 'runs' }).toString();
  const response = await fetch(`/api/frame?${query}`, { headers: auth, cache: 'no-store' });
  if (!response.ok) await answer(response);
  return framed(response, await response.arrayBuffer(), 0);
}

function framed(response, bytes, offset) {
  const [width, height] = (response.headers.get('X-Frame-Size') || '0x0').split('x').map(Number);
  return {
    pixels: runsFrame(bytes, offset, width, height),
    version: Number(response.headers.get('X-State-Version') || 0),
    renderMs: Number(response.headers.get('X-Render-Ms') || 0),
    cached: response.headers.get('X-Frame-Cached') === '1',
  };
}

// The runs as the viewer draws them: { width, height, spans: [first, length, ...], packets: the
// words of their pixels' packets }, every bound checked here, so the viewer writes only inside
// the frame. Typed arrays read the numbers in the machine's order, which is little-endian
// wherever a browser runs, as the pixel words are.
function runsFrame(bytes, offset, width, height) {
  const bad = (why) => new Error(`a frame of ${bytes.byteLength - offset} bytes for ${width}x${height}: ${why}`);
  if (bytes.byteLength < offset + 4) throw bad('no span count');
  const count = new Uint32Array(bytes, offset, 1)[0];
  const after = offset + 4 + 8 * count;
  if (after + 4 > bytes.byteLength) throw bad(`${count} spans do not fit`);
  const spans = new Uint32Array(bytes, offset + 4, 2 * count);
  const words = new Uint32Array(bytes, after, 1)[0];
  if (after + 4 + 4 * words !== bytes.byteLength) throw bad(`${words} packet words do not fit`);
  const packets = new Uint32Array(bytes, after + 4, words);
  let k = 0;
  for (let i = 0; i < spans.length; i += 2) {
    const x = spans[i] % width;
    if (spans[i + 1] === 0 || x + spans[i + 1] > width || spans[i] >= width * height) throw bad(`span ${i / 2} leaves its row`);
    for (let left = spans[i + 1]; left > 0;) {
      if (k >= packets.length) throw bad(`span ${i / 2} runs out of packets`);
      const n = packets[k] >>> 1;
      if (n === 0 || n > left) throw bad(`a packet of span ${i / 2} leaves it`);
      k += packets[k] & 1 ? 2 : 1 + n;
      left -= n;
    }
  }
  if (k !== packets.length) throw bad('packets after the last span');
  return { width, height, spans, packets };
}
