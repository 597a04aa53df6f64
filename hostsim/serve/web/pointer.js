// The pointer's moves as soon as they happen: Chromium hands pointermove to the page with the next
// display frame, up to a frame after the move (about 8 ms at the median, measured), while
// pointerrawupdate comes at once; a drag that sends a change per move answers that much sooner.
const RAW = 'onpointerrawupdate' in window;

export function onPointerMove(node, handler) {
  node.addEventListener(RAW ? 'pointerrawupdate' : 'pointermove', handler);
}
