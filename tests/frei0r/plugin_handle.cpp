// Loading the plugin with dlopen and driving instances of it.
#include "plugin_handle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace frei0r::test {

namespace {

// F comes from decltype of a PluginApi member, so the types declared in that struct decide how the
// address is cast. dlsym matches on the name alone, which means a member's signature must be kept
// equal to the plugin's function by hand.
template <class F>
F symbol(void* lib, const char* name) {
    void* found = dlsym(lib, name);
    if (!found) throw std::runtime_error(std::string("spanlet.so exports no ") + name);
    return reinterpret_cast<F>(found);
}

PluginApi load() {
    // RTLD_NOW resolves the plugin's undefined functions here, so a missing dependency fails as a
    // dlopen error and not in the middle of a frame. The handle is kept open because the pointers
    // in PluginApi point into the library.
    void* lib = dlopen(SPANLET_FREI0R_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    PluginApi api{};
    api.init = symbol<decltype(api.init)>(lib, "f0r_init");
    api.deinit = symbol<decltype(api.deinit)>(lib, "f0r_deinit");
    api.pluginInfo = symbol<decltype(api.pluginInfo)>(lib, "f0r_get_plugin_info");
    api.paramInfo = symbol<decltype(api.paramInfo)>(lib, "f0r_get_param_info");
    api.construct = symbol<decltype(api.construct)>(lib, "f0r_construct");
    api.destruct = symbol<decltype(api.destruct)>(lib, "f0r_destruct");
    api.setParam = symbol<decltype(api.setParam)>(lib, "f0r_set_param_value");
    api.getParam = symbol<decltype(api.getParam)>(lib, "f0r_get_param_value");
    api.update = symbol<decltype(api.update)>(lib, "f0r_update");
    // Runs before pluginApi() hands the table out, so no test can construct an instance ahead of
    // f0r_init.
    if (api.init() != 1) throw std::runtime_error("f0r_init did not return 1");
    return api;
}

}  // namespace

// The static is filled by the first caller. If load() throws, it stays uninitialised and the next
// call tries again.
const PluginApi& pluginApi() {
    static const PluginApi api = load();
    return api;
}

int paramIndex(const std::string& name) {
    f0r_plugin_info_t info{};
    pluginApi().pluginInfo(&info);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        pluginApi().paramInfo(&p, i);
        if (p.name && name == p.name) return i;
    }
    ADD_FAILURE() << "no parameter named " << name;
    return -1;
}

// A throw from the body means the destructor does not run, so f0r_destruct is not given a null
// handle.
PluginInstance::PluginInstance(int width, int height)
    : handle_(pluginApi().construct(unsigned(width), unsigned(height))), width_(width), height_(height) {
    if (!handle_) throw std::runtime_error("f0r_construct returned null");
}

PluginInstance::~PluginInstance() { pluginApi().destruct(handle_); }

void PluginInstance::setDouble(const std::string& name, double value) {
    pluginApi().setParam(handle_, &value, paramIndex(name));
}

void PluginInstance::setColor(const std::string& name, float r, float g, float b) {
    f0r_param_color_t c{r, g, b};
    pluginApi().setParam(handle_, &c, paramIndex(name));
}

void PluginInstance::setPosition(const std::string& name, double x, double y) {
    f0r_param_position_t p{x, y};
    pluginApi().setParam(handle_, &p, paramIndex(name));
}

// The project goes in by index 0, not by name. A frei0r string parameter is passed as the address
// of a char pointer, hence &text and not text.
void PluginInstance::setProject(const std::string& path) {
    const char* text = path.c_str();
    pluginApi().setParam(handle_, &text, 0);
}

// The getters start from -1, outside frei0r's 0 to 1 range, so a value the plugin did not write
// stands out.
double PluginInstance::getDouble(const std::string& name) const {
    double v = -1;
    pluginApi().getParam(handle_, &v, paramIndex(name));
    return v;
}

f0r_param_color_t PluginInstance::getColor(const std::string& name) const {
    f0r_param_color_t c{-1, -1, -1};
    pluginApi().getParam(handle_, &c, paramIndex(name));
    return c;
}

f0r_param_position_t PluginInstance::getPosition(const std::string& name) const {
    f0r_param_position_t p{-1, -1};
    pluginApi().getParam(handle_, &p, paramIndex(name));
    return p;
}

// The output starts as 0xDEADBEEF, so pixels the plugin leaves unwritten do not pass for
// transparent ones. A non-empty input must hold at least width x height x 4 bytes, since that many
// are copied whatever size it states: 960 for 20x12.
hostsim::Image PluginInstance::frame(double time, const hostsim::Image& input) const {
    const std::size_t n = std::size_t(width_) * height_;
    std::vector<std::uint32_t> in(n, 0), out(n, 0xDEADBEEF);
    if (!input.rgba.empty()) std::memcpy(in.data(), input.rgba.data(), n * 4);
    pluginApi().update(handle_, time, in.data(), out.data());
    hostsim::Image image;
    image.width = width_;
    image.height = height_;
    image.rgba.resize(n * 4);
    std::memcpy(image.rgba.data(), out.data(), n * 4);
    return image;
}

// A linear congruential generator stepped once per byte. The top eight bits are taken because the
// low bits of such a generator repeat quickly. With seed 0 the first x is 1013904223, which gives
// a first byte of 60.
hostsim::Image noiseLayer(int width, int height, std::uint32_t seed) {
    hostsim::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t(width) * height * 4);
    std::uint32_t x = seed;
    for (std::uint8_t& b : image.rgba) {
        x = x * 1664525u + 1013904223u;
        b = std::uint8_t(x >> 24);
    }
    return image;
}

}  // namespace frei0r::test
