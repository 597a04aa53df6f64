// The Host: one command at a time, with fresh data blocks, the call log and the leftovers.
#include <algorithm>
#include <chrono>

#include "embed/frame_in_data.h"
#include "embed/param_registration.h"
#include "host/aegp_model.h"
#include "host/host_state.h"
#include "host/module_loader.h"

namespace hostsim {

namespace {

// Makes state the active host for the duration of one command, whatever way it ends.
struct ActiveGuard {
    explicit ActiveGuard(HostState& s) { setActiveHost(&s); }
    // Resets to null rather than to an earlier host, so one guard must not sit inside another.
    ~ActiveGuard() { setActiveHost(nullptr); }
};

PF_InData makeInData(HostState& state, const CommandOptions& o) {
    PF_InData in{};
    in.inter.add_param = addParam;
    in.utils = utilCallbacks();
    // Only the address matters: addParam, fill and transferRect compare effect_ref with it to tell
    // that the module passed back what it was given.
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(&state.effectMarker);
    in.quality = o.quality;
    in.version = kInDataVersion;
    in.appl_id = o.applId;
    // While numParams is 0, as before a successful parameter set-up, the module is told 1, for the
    // input layer that start() also counts.
    in.num_params = state.numParams ? state.numParams : 1;
    // Times in the composition's timebase, as a host sends them with every command.
    const Timeline& timeline = state.project.comp.timeline;
    in.field = o.field;
    describeFrame(in, FrameShape{o.layerWidth, o.layerHeight, o.downsampleX, o.downsampleY,
                                 inDataTime(timeline, o.frame.value_or(timeline.startFrame))});
    in.pica_basicP = o.basicSuite ? basicSuite() : nullptr;
    return in;
}

// Suite counts and handles are only read here, while effect references, streams and the undo depth
// are reset once they have been counted.
void collectLeftovers(HostState& state, CommandReport& report) {
    for (const auto& [key, count] : state.suiteCounts) {
        if (count > 0) report.suitesHeld.push_back(SuiteHold{key.first, key.second, count});
    }
    report.handlesAllocated = state.handles.size();
    // Counts handles, not locks: entries with 0, 2 and 1 locks give 2.
    report.handlesLocked = std::count_if(state.handles.begin(), state.handles.end(),
                                         [](const auto& entry) { return entry.second.locks > 0; });
    report.openUndoGroups = state.undoDepth;
    report.effectsHeld = state.effectRefs.size();
    report.streamsHeld = state.streams.size();
    // What the command left open is counted above and then taken back, so the next command
    // starts clean and the project never keeps a step half recorded.
    state.effectRefs.clear();
    state.streams.clear();
    if (state.undoDepth > 0) {
        // However deep the groups were nested, one endUndoRecording ends the step: a depth of 3 is
        // reported as 3, then drops straight to 0.
        state.undoDepth = 0;
        endUndoRecording(state);
    }
}

// The error code is tested first, so a command that both fails and leaves things open is reported
// by its error alone.
void requireClean(const CommandReport& report, const std::string& what, const std::string& module) {
    if (report.result != PF_Err_NONE) {
        throw Error(what + " of module '" + module + "' failed with error " + describeError(report.result));
    }
    if (!isClean(report)) {
        throw Error(what + " of module '" + module + "' left things behind:\n" + leftoverSummary(report));
    }
}

}  // namespace

// The handles are freed in the body, while every member, the module included, still exists; the
// members are destroyed only afterwards.
HostState::~HostState() { freeAllHandles(*this); }

Host::Host(const std::string& modulePath) : state_(std::make_unique<HostState>()) {
    LoadedModule m = loadModule(modulePath);
    state_->modulePath = modulePath;
    state_->description = std::move(m.description);
    // Moving nulls m's handle, so the library is not closed when m goes out of scope.
    state_->module = std::move(m.handle);
    state_->entry = m.entry;
}

// Defined here because host.h only declares HostState, and unique_ptr needs the complete type to
// delete it.
Host::~Host() = default;

const PluginDescription& Host::description() const { return state_->description; }
const std::string& Host::modulePath() const { return state_->modulePath; }

// Publishes the report, the fault plan and the registering list through HostState, because
// callbacks carry no context of their own, then calls the entry point and withdraws the pointers.
// They point at locals or at the caller's options, so none may stay set after the command.
CommandReport Host::run(PF_Cmd cmd, const CommandOptions& options, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra) {
    HostState& s = *state_;
    // A non-null report marks a command in progress; a nested run would overwrite the pointers the
    // outer one still needs.
    if (s.report) throw Error("command " + std::to_string(cmd) + " sent while another command is running");
    CommandReport report;
    report.cmd = cmd;
    // Parameter set-up replaces the registered controls with what this one registers, even when
    // it fails part way, as a host would see the effect's controls.
    std::vector<Control> registered;
    s.registering = cmd == PF_Cmd_PARAMS_SETUP ? &registered : nullptr;
    PF_InData in = makeInData(s, options);
    PF_OutData out{};
    s.report = &report;
    s.faults = &options.faults;
    s.nameCounts.clear();
    {
        ActiveGuard active(s);
        try {
            auto begin = std::chrono::steady_clock::now();
            report.result = s.entry(cmd, &in, &out, params, output, extra);
            report.entryMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        } catch (...) {
            report.result = PF_Err_INTERNAL_STRUCT_DAMAGED;
            report.problems.push_back("an exception escaped the entry point");
        }
    }
    s.report = nullptr;
    s.faults = nullptr;
    report.out = out;
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        s.registering = nullptr;
        // Runs even after a failed set-up, and must come before the move, which takes the controls
        // out of registered.
        if (std::string why = assignPaths(registered); !why.empty()) report.problems.push_back(why);
        s.controls = std::move(registered);
        // A failed set-up drops the count to 0, while the controls it did register stay in
        // s.controls.
        s.numParams = report.result == PF_Err_NONE ? report.out.num_params : 0;
    }
    collectLeftovers(s, report);
    return report;
}

CommandReport Host::globalSetup(const CommandOptions& options) {
    CommandReport report = run(PF_Cmd_GLOBAL_SETUP, options);
    state_->globalOut = report.out;
    return report;
}

CommandReport Host::about(const CommandOptions& options) { return run(PF_Cmd_ABOUT, options); }

CommandReport Host::paramsSetup(const CommandOptions& options) { return run(PF_Cmd_PARAMS_SETUP, options); }

// The project is built last, from controls whose number has been checked against the module's own
// count. A throw on the way leaves started unset.
void Host::start() {
    const std::string& module = state_->modulePath;
    CommandReport global = globalSetup();
    requireClean(global, "global set-up", module);
    if (std::string why = checkAgainstDescription(global.out, state_->description); !why.empty()) throw Error(why);
    CommandReport params = paramsSetup();
    requireClean(params, "parameter set-up", module);
    // The input layer takes index 0 without being registered, so 4 controls must be reported as
    // num_params 5.
    A_long registered = A_long(state_->controls.size()) + 1;
    if (params.out.num_params != registered) {
        throw Error("parameter set-up of module '" + module + "' reports num_params " +
                    std::to_string(params.out.num_params) + " but registered " + std::to_string(registered) +
                    " parameters (the input layer included)");
    }
    state_->project = newProject(state_->controls);
    state_->started = true;
}

const PF_OutData& Host::globalSetupOut() const { return state_->globalOut; }
bool Host::started() const { return state_->started; }
const std::vector<Control>& Host::controls() const { return state_->controls; }
A_long Host::numParams() const { return state_->numParams; }
A_long Host::pluginId() const { return state_->pluginId; }
const std::string& Host::registeredName() const { return state_->registeredName; }
const std::vector<std::string>& Host::undoGroups() const { return state_->undoGroups; }
Project& Host::project() { return state_->project; }
const Project& Host::project() const { return state_->project; }

}  // namespace hostsim
