// What every subcommand needs: the module's place, starting the host, reading a size.
#include <unistd.h>

#include <filesystem>

#include "cli/commands.h"

namespace hostsim::cli {

void parseSize(const std::string& text, int* width, int* height) {
    auto x = text.find('x');
    long long w = -1, h = -1;
    try {
        std::size_t used = 0;
        if (x != std::string::npos) {
            w = std::stoll(text.substr(0, x), &used);
            if (used != x) w = -1;
            h = std::stoll(text.substr(x + 1), &used);
            if (used != text.size() - x - 1) h = -1;
        }
    } catch (const std::exception&) {
        w = h = -1;
    }
    if (w < 1 || h < 1 || w > 30000 || h > 30000 || text.find_first_of("+- ") != std::string::npos) {
        throw Error("size \"" + text + "\" is not WxH with both 1 to 30000 pixels (e.g. 1920x1080)");
    }
    *width = int(w);
    *height = int(h);
}

std::string defaultModulePath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Spanlet.so";
    return (self.parent_path() / "Spanlet.so").string();
}

std::unique_ptr<Host> startHost(const std::string& modulePath) {
    auto host = std::make_unique<Host>(modulePath);
    host->start();
    return host;
}

}  // namespace hostsim::cli
