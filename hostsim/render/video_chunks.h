// A video encoded in chunks at once: the range cut into runs of frames, each rendered by a worker
// into an encoder of its own, the pieces joined without encoding again (each begins with a
// keyframe, as every encoder's first frame is).
#pragma once

#include "render/range_workers.h"

namespace hostsim::cli {

// Whether the job's video goes in chunks: H.264 MP4 and VP9 WebM, with more than one job and
// frames for two chunks at least. The other kinds keep one encoder, fed by the workers in order
// (a GIF's palette comes from every frame).
bool encodesInChunks(const RangeJob& job);

// Renders and encodes the job's video that way, every report through take, then joins the chunks
// into a scratch file that goes to the job's output through the file layer, as a single encoder's
// video does. On a failure or a stop nothing of the video is left. Throws as renderInWorkers does,
// Error naming ffmpeg's last lines when an encoder or the join fails.
void renderVideoInChunks(const RangeJob& job, const FrameRenderer& render, const Take& take);

}  // namespace hostsim::cli
