// The frei0r functions hosts call: each one a wall, so nothing thrown reaches the host, and a
// frame that cannot be drawn comes out as it came in, with the reason said once on stderr.
#include <climits>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "frei0r/effect_source.h"
#include "frei0r/frame_draw.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/instance.h"

namespace frei0r {

namespace {

// The handle is the pointer f0r_construct released; a null one stays null, which the callers that
// use the instance test for.
Instance* instanceOf(f0r_instance_t handle) { return static_cast<Instance*>(handle); }

// Guards the indexing of params and of an instance's values alike, since both have the same
// length; it is also false when there is no plugin.
bool hasParam(int index) { return plugin() && index >= 0 && std::size_t(index) < plugin()->params.size(); }

int typeOf(hostsim::FilterParamKind kind) {
    switch (kind) {
        case hostsim::FilterParamKind::Text: return F0R_PARAM_STRING;
        case hostsim::FilterParamKind::Switch: return F0R_PARAM_BOOL;
        case hostsim::FilterParamKind::Color: return F0R_PARAM_COLOR;
        case hostsim::FilterParamKind::Position: return F0R_PARAM_POSITION;
        case hostsim::FilterParamKind::Number: break;
    }
    // Number leaves the switch by break and ends here, so the function returns a type for any
    // kind.
    return F0R_PARAM_DOUBLE;
}

// What the host's pointer holds, in the parameter's kind.
hostsim::FilterValue givenValue(hostsim::FilterParamKind kind, const void* param) {
    hostsim::FilterValue v;
    if (kind == hostsim::FilterParamKind::Color) {
        const auto* c = static_cast<const f0r_param_color_t*>(param);
        v.r = c->r, v.g = c->g, v.b = c->b;
    } else if (kind == hostsim::FilterParamKind::Position) {
        const auto* p = static_cast<const f0r_param_position_t*>(param);
        v.x = p->x, v.y = p->y;
    } else {
        // frei0r passes switches as doubles too, so they are read like numbers. The project path
        // does not come this way: f0r_set_param_value takes it before calling here.
        v.x = *static_cast<const double*>(param);
    }
    return v;
}

// Once per instance for each new reason, not once a frame.
void say(Instance& instance, const std::string& why) {
    // Only the last reason is remembered, and update clears it after a good frame, so a failure
    // that comes back after a recovery is printed again.
    if (why == instance.said) return;
    instance.said = why;
    std::cerr << "spanlet (frei0r): " << why << "; frames pass through unchanged\n";
}

void update(Instance& instance, double time, const std::uint32_t* in, std::uint32_t* out) {
    // drawFrame fills the copy only when the input and output overlap. Emptied here, it cannot
    // make passThrough show an earlier frame's input when this frame fails before a copy is made.
    instance.inputCopy.clear();
    try {
        const hostsim::Project& project = currentProject(instance);
        drawFrame(instance, project, frameAt(project.comp.timeline, time), in, out);
        instance.said.clear();
        return;
    } catch (const std::exception& e) {
        say(instance, e.what());
    } catch (...) {
        say(instance, "an unknown failure");
    }
    // A failed render may have left out partly drawn, so the whole frame is written again: from
    // inputCopy if drawFrame made one, otherwise from in, or as transparent black when there is no
    // input.
    passThrough(instance, in, out);
}

void setProject(Instance& instance, const char* path) {
    const std::string given = path ? path : "";
    // A null path counts as empty, which returns the instance to its parameters. The same path
    // sent again changes nothing, so a host may repeat it without forcing the project to be
    // reopened.
    if (given == instance.project) return;
    instance.project = given;
    instance.opened.reset();
    instance.openedFile.reset();
    instance.paramsChanged = true;
}

}  // namespace

}  // namespace frei0r

using frei0r::plugin;

extern "C" {

__attribute__((visibility("default"))) int f0r_init(void) { return plugin() ? 1 : 0; }

__attribute__((visibility("default"))) void f0r_deinit(void) {}

__attribute__((visibility("default"))) void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (!info) return;
    info->name = "spanlet";
    info->author = "The Spanlet developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    // Bytes in R, G, B, A order, which is what argbToRgba leaves in the output after the module
    // has drawn.
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 5;
    info->num_params = plugin() ? int(plugin()->params.size()) : 0;
    info->explanation =
        "Draws stroked curves (Line, Arc or Pipe) from a Start to an End point, with mirror copies, fans of "
        "lines, outer strokes, gradients, dashes and staggered trim paths; or every control and keyframe of a "
        "spanlet project";
}

__attribute__((visibility("default"))) void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    if (!info || !frei0r::hasParam(param_index)) return;
    const hostsim::FilterParam& param = plugin()->params[std::size_t(param_index)];
    // The host gets pointers into the plugin's own strings, not copies, so params must not be
    // changed or moved while a host may still read them.
    info->name = param.name.c_str();
    info->type = frei0r::typeOf(param.kind);
    info->explanation = param.explanation.c_str();
}

__attribute__((visibility("default"))) f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    const frei0r::Plugin* p = plugin();
    // Instance is given its size as int, so a larger unsigned size is refused before the casts
    // below could turn it negative.
    if (!p || width > unsigned(INT_MAX) || height > unsigned(INT_MAX)) return nullptr;
    try {
        auto made = std::make_unique<frei0r::Instance>(*p, int(width), int(height));
        // One default per parameter, in the order of params: the other functions use a single
        // index for both lists. If this throws, unique_ptr frees the half-made instance.
        for (const hostsim::FilterParam& param : p->params) made->values.push_back(hostsim::defaultFilterValue(param));
        return made.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void f0r_destruct(f0r_instance_t instance) {
    delete frei0r::instanceOf(instance);
}

__attribute__((visibility("default"))) void f0r_set_param_value(f0r_instance_t handle, f0r_param_t param,
                                                                int param_index) {
    frei0r::Instance* instance = frei0r::instanceOf(handle);
    if (!instance || !param || !frei0r::hasParam(param_index)) return;
    try {
        if (param_index == hostsim::kProjectParam) {
            // For a string, param points to the host's char pointer, hence the extra dereference;
            // setProject copies the text into a std::string of its own.
            frei0r::setProject(*instance, *static_cast<const char* const*>(param));
            return;
        }
        const hostsim::FilterParam& kind = plugin()->params[std::size_t(param_index)];
        hostsim::FilterValue& value = instance->values[std::size_t(param_index)];
        const hostsim::FilterValue taken = hostsim::takeFilterValue(kind, frei0r::givenValue(kind.kind, param), value);
        // Only a real change marks the parameters as changed. A host that sends the same values
        // before each frame therefore keeps the open project instead of having it rebuilt every
        // time.
        if (!(taken == value)) {
            value = taken;
            instance->paramsChanged = true;
        }
    } catch (const std::exception&) {
        // Only memory runs out here; the value stays as it was.
    }
}

__attribute__((visibility("default"))) void f0r_get_param_value(f0r_instance_t handle, f0r_param_t param,
                                                                int param_index) {
    const frei0r::Instance* instance = frei0r::instanceOf(handle);
    if (!instance || !param || !frei0r::hasParam(param_index)) return;
    const hostsim::FilterValue& value = instance->values[std::size_t(param_index)];
    switch (frei0r::typeOf(plugin()->params[std::size_t(param_index)].kind)) {
        // The host receives the instance's own buffer, which it must neither free nor write to;
        // the pointer holds until the project path changes or the instance is destroyed.
        case F0R_PARAM_STRING: *static_cast<char**>(param) = const_cast<char*>(instance->project.c_str()); break;
        case F0R_PARAM_COLOR: *static_cast<f0r_param_color_t*>(param) = f0r_param_color_t{value.r, value.g, value.b}; break;
        case F0R_PARAM_POSITION: *static_cast<f0r_param_position_t*>(param) = f0r_param_position_t{value.x, value.y}; break;
        default: *static_cast<double*>(param) = value.x; break;
    }
}

__attribute__((visibility("default"))) void f0r_update(f0r_instance_t handle, double time, const uint32_t* inframe,
                                                       uint32_t* outframe) {
    frei0r::Instance* instance = frei0r::instanceOf(handle);
    // A null inframe is let through: drawing then treats the layer behind as empty, and
    // passThrough clears the output.
    if (!instance || !outframe) return;
    frei0r::update(*instance, time, inframe, outframe);
}

__attribute__((visibility("default"))) void f0r_update2(f0r_instance_t handle, double time, const uint32_t* inframe1,
                                                        const uint32_t*, const uint32_t*, uint32_t* outframe) {
    // A filter has a single input, so the two further frames are ignored.
    f0r_update(handle, time, inframe1, outframe);
}

}
