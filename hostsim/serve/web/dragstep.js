// How far a drag moves a number a pixel: in proportion to the value's size (2 % of it), so that
// fine control stays where the value is small: the small widths a 0 to 5000 slider mostly
// holds take tens of pixels, not two; never more than range/200 a pixel, and never less than
// range/20000, so a value at zero still moves. Shift (fine) divides it by ten.
export function dragStep(range, value, fine) {
  const span = range.max - range.min;
  const step = Math.min(span / 200, Math.max(span / 20000, Math.abs(value) * 0.02));
  return fine ? step / 10 : step;
}

// The value dx pixels on from value, a pixel at a time so each pixel's step follows the value
// there; the result kept within [low, high] at every pixel, so a drag back answers at once.
export function dragBy(range, value, dx, fine, low = -Infinity, high = Infinity) {
  const sign = Math.sign(dx);
  let v = value;
  for (let left = Math.abs(dx); left > 0; left -= 1) {
    v = Math.max(low, Math.min(high, v + sign * Math.min(1, left) * dragStep(range, v, fine)));
  }
  return v;
}
