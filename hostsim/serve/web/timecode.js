// Time as the host writes and reads it: a timecode HH:MM:SS:FF from the composition's start,
// counting whole frames a second (non-drop: 30 for 29.97), as spanlet-host's TIME takes it.

export function nominalFps(frameRate) {
  const [num, den = 1] = String(frameRate).split('/').map(Number);
  return Math.floor((num + den - 1) / den);
}

const two = (n) => String(n).padStart(2, '0');

// composition: the state's, { frame_rate, start_frame }.
export function timecode(frame, composition) {
  const nominal = nominalFps(composition.frame_rate);
  let n = frame - composition.start_frame;
  const sign = n < 0 ? '-' : '';
  n = Math.abs(n);
  const seconds = Math.floor(n / nominal);
  return `${sign}${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}:${two(n % nominal)}`;
}

// The ruler's labelled ticks over frames [start, end) drawn `width` pixels wide: a step of 1, 2
// or 5 times a power of ten frames that leaves at least `room` pixels between labels, and the
// minor step between them (0: none).
export function tickSteps(start, end, width, room = 64) {
  const perFrame = width / Math.max(1e-9, end - start);
  let major = 1;
  for (let scale = 1; ; scale *= 10) {
    const found = [1, 2, 5].map((m) => m * scale).find((s) => s * perFrame >= room);
    if (found) {
      major = found;
      break;
    }
    if (scale > 1e9) break;
  }
  const minor = [major / 10, major / 5, major / 2].find((s) => Number.isInteger(s) && s * perFrame >= 8) || 0;
  return { major, minor };
}
