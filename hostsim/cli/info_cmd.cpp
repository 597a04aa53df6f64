// spanlet-host info: what the host received at global set-up, About and parameter set-up.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "project/project_state.h"
#include "project/values.h"

namespace hostsim::cli {

namespace {

using nlohmann::json;

// Registers the info command and prints what a freshly started host holds for the module. When the
// command runs, About is asked first and a failure there throws before any output. The same host
// then supplies the name, flags and controls, as one JSON object or as aligned text.
std::string hex(A_long v) {
    char buf[16];
    // The cast shows a negative value as its bit pattern: -1 prints as 0xFFFFFFFF.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

void runInfo(const std::string& modulePath, bool asJson) {
    auto host = startHost(modulePath);
    CommandReport about = host->about();
    // A result of PF_Err_NONE is not enough: a report that is not clean also fails, and its
    // summary is added to the message.
    if (about.result != PF_Err_NONE || !isClean(about)) {
        throw Error("About of module '" + modulePath + "' failed with error " + describeError(about.result) +
                    (isClean(about) ? "" : "\n" + leftoverSummary(about)));
    }
    const PF_OutData& global = host->globalSetupOut();
    std::string name = host->registeredName();
    // The length is bounded by the array, so a message that fills it without a terminator is not
    // read past its end.
    std::string aboutText(about.out.return_msg, strnlen(about.out.return_msg, sizeof about.out.return_msg));
    if (asJson) {
        json controls = json::array();
        for (const Control& c : host->controls()) controls.push_back(controlDefinitionJson(c));
        json j = {{"name", name},
                  {"version", static_cast<A_long>(global.my_version)},
                  {"out_flags", global.out_flags},
                  {"out_flags2", global.out_flags2},
                  {"num_params", host->numParams()},
                  {"about", aboutText},
                  {"controls", controls}};
        // dump throws on text that is not valid UTF-8, before any of the object is written.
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
    // Empty lines inside the text are kept, but a final newline adds none: "a\n" prints one line,
    // since begin becomes 2, the size.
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
        // On a layer of 100 by 100 a point's default reads as percentages: the middle is 50,50.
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
    // Runs during the parse; the reference sees the path --plugin has stored by then, and the
    // shared flag outlives this function.
    cmd->callback([&modulePath, asJson] { runInfo(modulePath, *asJson); });
}

}  // namespace hostsim::cli
