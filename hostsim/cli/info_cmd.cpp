// spanlet-host info: what the host received at global set-up, About and parameter set-up.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "values.h"

namespace hostsim::cli {

namespace {

using nlohmann::json;

json controlJson(const Control& c) {
    const PF_ParamDef& d = c.def;
    json j = {{"index", c.index}, {"id", c.id}, {"type", typeName(c.type)}, {"name", c.name},
              {"path", c.path},   {"flags", d.flags}};
    switch (c.type) {
        case ControlType::Float:
            j["valid_min"] = d.u.fs_d.valid_min;
            j["valid_max"] = d.u.fs_d.valid_max;
            j["slider_min"] = d.u.fs_d.slider_min;
            j["slider_max"] = d.u.fs_d.slider_max;
            j["default"] = d.u.fs_d.dephault;
            j["precision"] = d.u.fs_d.precision;
            j["percent"] = (d.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
            break;
        case ControlType::Popup:
            j["choices"] = c.choices;
            j["num_choices"] = d.u.pd.num_choices;
            j["default"] = d.u.pd.dephault;
            break;
        case ControlType::Checkbox:
            j["default"] = d.u.bd.dephault != 0;
            j["text"] = c.label;
            break;
        case ControlType::Color: {
            const PF_Pixel& p = d.u.cd.dephault;
            j["default"] = json::array({p.alpha, p.red, p.green, p.blue});
            break;
        }
        case ControlType::Point:
            j["default"] = json::array({d.u.td.x_dephault / 65536.0, d.u.td.y_dephault / 65536.0});
            break;
        case ControlType::Button:
            j["label"] = c.label;
            break;
        default:
            break;
    }
    return j;
}

std::string hex(A_long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

void runInfo(const std::string& modulePath, bool asJson) {
    auto host = startHost(modulePath);
    CommandReport about = host->about();
    if (about.result != PF_Err_NONE || !isClean(about)) {
        throw Error("About of module '" + modulePath + "' failed with error " + describeError(about.result) +
                    (isClean(about) ? "" : "\n" + leftoverSummary(about)));
    }
    const PF_OutData& global = host->globalSetupOut();
    std::string name = host->registeredName();
    std::string aboutText(about.out.return_msg, strnlen(about.out.return_msg, sizeof about.out.return_msg));
    if (asJson) {
        json controls = json::array();
        for (const Control& c : host->controls()) controls.push_back(controlJson(c));
        json j = {{"name", name},
                  {"version", static_cast<A_long>(global.my_version)},
                  {"out_flags", global.out_flags},
                  {"out_flags2", global.out_flags2},
                  {"num_params", host->numParams()},
                  {"about", aboutText},
                  {"controls", controls}};
        std::cout << j.dump(2) << "\n";
        return;
    }
    std::cout << "name:       " << name << "\n"
              << "version:    " << global.my_version << " (" << hex(A_long(global.my_version)) << ")\n"
              << "out_flags:  " << global.out_flags << " (" << hex(global.out_flags) << ")\n"
              << "out_flags2: " << global.out_flags2 << " (" << hex(global.out_flags2) << ")\n"
              << "num_params: " << host->numParams() << "\n"
              << "about:\n";
    std::size_t begin = 0;
    while (begin < aboutText.size()) {
        std::size_t end = aboutText.find('\n', begin);
        if (end == std::string::npos) end = aboutText.size();
        std::cout << "  " << aboutText.substr(begin, end - begin) << "\n";
        begin = end + 1;
    }
    std::cout << "controls:\n";
    // As wide as the longest path, so the defaults stay in one column.
    int pathWidth = 0;
    for (const Control& c : host->controls()) pathWidth = std::max(pathWidth, int(c.path.size()));
    for (const Control& c : host->controls()) {
        std::printf("  %2d  id %-3d %-11s %-*s", c.index, int(c.id), typeName(c.type), pathWidth, c.path.c_str());
        if (holdsValue(c.type)) std::printf(" default %s", formatValue(c, defaultValue(c, 100, 100)).c_str());
        if (c.type == ControlType::Point) std::printf(" (%% of the layer)");
        if (c.type == ControlType::Popup) std::printf(" of %s", c.choices.c_str());
        std::printf("\n");
    }
}

}  // namespace

void addInfoCommand(CLI::App& app, const std::string& modulePath) {
    auto* cmd = app.add_subcommand("info", "global set-up, About and parameter set-up; print what the host received");
    cmd->footer("Example:\n  spanlet-host info --json > controls.json");
    auto asJson = std::make_shared<bool>(false);
    cmd->add_flag("--json", *asJson, "one JSON object instead of text");
    cmd->callback([&modulePath, asJson] { runInfo(modulePath, *asJson); });
}

}  // namespace hostsim::cli
