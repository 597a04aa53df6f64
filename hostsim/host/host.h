// The substitute host: loads the built module and plays the host's part in each command.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/controls.h"
#include "support/error.h"
#include "host/command_report.h"

namespace hostsim {

// The plug-in description found beside the module (<module stem>.plugin.json).
struct PluginDescription {
    std::string path;
    int format = 0;
    std::string kind;
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    A_long version = 0;
    A_long outFlags = 0;
    A_long outFlags2 = 0;
};

// How the host presents itself for one command.
struct CommandOptions {
    A_long applId = PF_APPL_ID_AFTER_EFFECTS;  // PF_APPL_ID_PREMIERE to play Premiere Pro
    bool basicSuite = true;                    // false: in_data->pica_basicP is null
    FaultPlan faults;
    PF_Quality quality = PF_Quality_HI;
    PF_Field field = PF_Field_FRAME;
    // The layer as the command sees it: in_data width, height and extent_hint.
    int layerWidth = 1920;
    int layerHeight = 1080;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    // The composition frame the command is sent at (in_data's current_time); none: the
    // composition's first frame.
    std::optional<int> frame;
};

struct HostState;
struct Project;

class Host {
public:
    // Loads the module and finds the entry point its description names. Throws Error naming the
    // path and what was wrong; nothing is kept loaded on failure.
    explicit Host(const std::string& modulePath);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const PluginDescription& description() const;
    const std::string& modulePath() const;

    // One command as the host sends it: a fresh zeroed out_data, in_data from the options.
    // Any command number may be sent; params/output/extra are handed over as given. Parameter
    // set-up replaces the registered controls with what it registers (even when it fails).
    CommandReport run(PF_Cmd cmd, const CommandOptions& options = {}, PF_ParamDef** params = nullptr,
                      PF_LayerDef* output = nullptr, void* extra = nullptr);
    CommandReport globalSetup(const CommandOptions& options = {});
    CommandReport about(const CommandOptions& options = {});
    CommandReport paramsSetup(const CommandOptions& options = {});

    // Global set-up then parameter set-up, as a host does once after loading. Throws Error when
    // either returns an error or leaves anything behind, when the module's version or flags
    // disagree with the description, or when num_params does not match what was registered.
    void start();
    bool started() const;

    // out_data of the last global set-up (version and flags as the module reported them).
    const PF_OutData& globalSetupOut() const;

    // Registered controls in registration order: controls()[i].index == i + 1.
    const std::vector<Control>& controls() const;
    // num_params the module reported at its last successful parameter set-up (0 before).
    A_long numParams() const;
    // The id AEGP_RegisterWithAEGP handed out (0 before global set-up).
    A_long pluginId() const;
    // The name the module registered with AEGP_RegisterWithAEGP.
    const std::string& registeredName() const;
    // Undo groups opened and closed so far, in order ("Tie Nulls").
    const std::vector<std::string>& undoGroups() const;

    // The project the host has open, which the AEGP suites read and change: after start(), a new
    // project with every control at its default (project.h); replace it by assigning to it.
    Project& project();
    const Project& project() const;

private:
    std::unique_ptr<HostState> state_;
};

// Empty when global set-up's version and flags agree with the description, else the message.
std::string checkAgainstDescription(const PF_OutData& out, const PluginDescription& description);

}  // namespace hostsim
