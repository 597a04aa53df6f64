// The video of a farm job: made of the farm's frames as they are on disk, each checked first, and
// written nowhere but the job's folder.
#pragma once

#include <string>
#include <vector>

#include "farm/status.h"
#include "project/comp_time.h"
#include "render/video_out.h"

namespace hostsim {

// The video kind path's extension names; throws Error for one render does not write.
VideoKind farmVideoKind(const std::string& path);

// What job `job` of the folder makes: its manifest and the files of its frames in order.
struct VideoJob {
    const FarmManifest* manifest = nullptr;
    VideoKind kind = VideoKind::Mp4;
    std::vector<std::string> files;
};

// Throws Error when the folder has no such job, the job has no video or one outside the folder,
// or a frame is missing or differs from its reports (each such frame named).
VideoJob videoJobOf(const FarmStatus& status, int job);
// Pipes the frames into the video at rate, through the file layer.
void encodeVideo(const VideoJob& job, FrameRate rate);

}  // namespace hostsim
