// Talking to spanlet-host serve: every request carries the page's token; changes are POSTs with
// a JSON body. Nothing here knows the effect: it only moves the host's answers.
const token = new URLSearchParams(location.search).get('token') || '';
const auth = { Authorization: `Bearer ${token}` };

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

export async function post(path, body) {
  return answer(await fetch(path, {
    method: 'POST',
    headers: { ...auth, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    cache: 'no-store',
  }));
}

// The frame's pixels, with the state version it shows and the module's render time. The page
// asks for the raw RGBA bytes: on one machine, sending 8 MB costs less than a PNG's encoding and
// decoding (see the latency benchmark).
export async function frame(params) {
  const query = new URLSearchParams({ ...params, format: 'rgba' }).toString();
  const response = await fetch(`/api/frame?${query}`, { headers: auth, cache: 'no-store' });
  if (!response.ok) await answer(response);
  const [width, height] = (response.headers.get('X-Frame-Size') || '0x0').split('x').map(Number);
  const pixels = new Uint8ClampedArray(await response.arrayBuffer());
  if (pixels.length !== width * height * 4) throw new Error(`a frame of ${pixels.length} bytes for ${width}x${height}`);
  return {
    pixels: new ImageData(pixels, width, height),
    version: Number(response.headers.get('X-State-Version') || 0),
    renderMs: Number(response.headers.get('X-Render-Ms') || 0),
    cached: response.headers.get('X-Frame-Cached') === '1',
  };
}
