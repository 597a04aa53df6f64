// Opening a project as render does, from the file or from the parameters.
#include "frei0r/effect_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "embed/frame_in_data.h"
#include "embed/value_exchange.h"
#include "support/error.h"

namespace frei0r {

namespace {

using hostsim::Error;
using hostsim::Project;

// The interface update render sends on opening, at the composition's first frame and the effect
// layer's size; what the module hands back must be taken whole, as render requires.
void openEffect(const Plugin& plugin, Project& project) {
    const hostsim::Layer& layer = hostsim::effectLayer(project);
    const hostsim::Timeline& timeline = project.comp.timeline;
    hostsim::FrameShape shape;
    shape.width = layer.width;
    shape.height = layer.height;
    shape.time = hostsim::inDataTime(timeline, timeline.startFrame);
    PF_Err err = PF_Err_NONE;
    std::vector<std::string> problems;
    hostsim::exchangeValues(project, plugin.module.controls(), timeline.startFrame, [&](PF_ParamDef** params) {
        err = plugin.module.run(PF_Cmd_UPDATE_PARAMS_UI, shape, params, nullptr, hostsim::PixelOrder::Argb);
    }, problems);
    // The module runs inside the callback, so its error code comes out through err. It is tested
    // before problems, and of several problems only the first is reported.
    if (err != PF_Err_NONE) throw Error("the module's interface update failed with error " + std::to_string(err));
    if (!problems.empty()) throw Error(problems.front());
}

// Device, inode, size and modification time in nanoseconds (2 s and 5 ns give 2000000005)
// together, so a file swapped in by rename differs by its inode even when size and time agree.
FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

const Project& fromFile(Instance& instance) {
    // Taken before loading: if the file is written while it is being read, the stored identity is
    // the older one, and the next call sees a difference and loads again.
    const FileIdentity now = identityOf(instance.project);
    if (instance.opened && instance.openedFile == now) return *instance.opened;
    // Forgotten first: a file that no longer opens must not leave the old one drawing.
    instance.opened.reset();
    instance.openedFile.reset();
    Project project = hostsim::loadProject(instance.project, instance.plugin.module.controls());
    openEffect(instance.plugin, project);
    // Stored only once loading and the interface update have both succeeded; after a throw opened
    // stays empty, so the next call tries again.
    instance.opened = std::move(project);
    instance.openedFile = now;
    return *instance.opened;
}

const Project& fromParams(Instance& instance) {
    if (instance.opened && !instance.paramsChanged) return *instance.opened;
    instance.opened.reset();
    hostsim::ProjectSettings settings;
    settings.width = instance.width;
    settings.height = instance.height;
    const std::vector<hostsim::Control>& controls = instance.plugin.module.controls();
    Project project = hostsim::newProject(controls, settings);
    hostsim::EffectInstance& effect = hostsim::effectInstance(project);
    const std::vector<hostsim::FilterParam>& params = instance.plugin.params;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!params[i].control) continue;
        // values runs parallel to params, one entry for each in the same order, as f0r_construct
        // fills it.
        effect.values[params[i].control->id] =
            hostsim::controlValue(params[i], instance.values[i], instance.width, instance.height);
    }
    openEffect(instance.plugin, project);
    instance.opened = std::move(project);
    instance.paramsChanged = false;
    return *instance.opened;
}

}  // namespace

const Project& currentProject(Instance& instance) {
    if (!instance.project.empty()) return fromFile(instance);
    // openedFile is set only for a project read from a file. Without this reset, fromParams would
    // return that project as its own whenever paramsChanged is false.
    if (instance.openedFile) {
        instance.opened.reset();
        instance.openedFile.reset();
    }
    return fromParams(instance);
}

int frameAt(const hostsim::Timeline& timeline, double seconds) {
    const double frames = seconds * timeline.rate.num / timeline.rate.den;
    const double last = std::max(timeline.durationFrames - 1, 0);
    // At 30 frames a second 0.033333333 s gives 0.99999999, which rounds to 1; in a composition of
    // 90 frames, 5 s gives 150, held at 89. NaN is caught first because clamp would let it
    // through, and converting it to int is undefined.
    const double offset = std::isnan(frames) ? 0.0 : std::clamp(std::round(frames), 0.0, last);
    return timeline.startFrame + static_cast<int>(offset);
}

}  // namespace frei0r
