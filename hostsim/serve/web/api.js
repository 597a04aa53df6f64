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

// The frame as a decoded bitmap, with the state version it shows and the module's render time.
export async function frame(params) {
  const query = new URLSearchParams(params).toString();
  const response = await fetch(`/api/frame?${query}`, { headers: auth, cache: 'no-store' });
  if (!response.ok) await answer(response);
  const bitmap = await createImageBitmap(await response.blob());
  return {
    bitmap,
    version: Number(response.headers.get('X-State-Version') || 0),
    renderMs: Number(response.headers.get('X-Render-Ms') || 0),
    cached: response.headers.get('X-Frame-Cached') === '1',
  };
}
