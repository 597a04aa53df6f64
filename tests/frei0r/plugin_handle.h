// The built frei0r plugin as a host loads it: dlopen, the f0r_ functions looked up by name, and
// small helpers to drive one instance the way ffmpeg, melt and GStreamer do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "files/png_io.h"

namespace frei0r::test {

struct PluginApi {
    int (*init)();
    void (*deinit)();
    void (*pluginInfo)(f0r_plugin_info_t*);
    void (*paramInfo)(f0r_param_info_t*, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*getParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

// Loaded once (SPANLET_FREI0R_PATH) and initialised, as a host does; every test shares it.
const PluginApi& pluginApi();
// The parameter's index by name; fails the test (and returns -1) when there is none.
int paramIndex(const std::string& name);

// One instance, destroyed with the object.
class PluginInstance {
public:
    PluginInstance(int width, int height);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void setDouble(const std::string& name, double value);
    void setColor(const std::string& name, float r, float g, float b);
    void setPosition(const std::string& name, double x, double y);
    void setProject(const std::string& path);
    double getDouble(const std::string& name) const;
    f0r_param_color_t getColor(const std::string& name) const;
    f0r_param_position_t getPosition(const std::string& name) const;

    // One frame over input (RGBA, width x height; empty: transparent), as an Image.
    hostsim::Image frame(double time, const hostsim::Image& input = {}) const;
    f0r_instance_t handle() const { return handle_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    f0r_instance_t handle_;
    int width_, height_;
};

// Deterministic straight-alpha noise, every alpha from 0 to 255 among its pixels.
hostsim::Image noiseLayer(int width, int height, std::uint32_t seed);

}  // namespace frei0r::test
