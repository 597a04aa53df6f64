// The recording point every host call passes, the fault plan, and the report helpers.
#include <sstream>

#include "host/host_state.h"

namespace hostsim {

namespace {

// The callbacks have no argument that carries the host, so enterCall finds it here. One host at a
// time can be active, and while this is null calls are turned away.
HostState* gActive = nullptr;

}  // namespace

void setActiveHost(HostState* host) { gActive = host; }

// The rule's name stays empty, which does no harm: once callIndex is set, enterCall doesn't look
// at the name.
FaultRule failCallAt(std::size_t index, PF_Err code) {
    FaultRule rule;
    rule.callIndex = index;
    rule.code = code;
    return rule;
}

FaultRule failCall(std::string name, PF_Err code, int occurrence) {
    FaultRule rule;
    rule.name = std::move(name);
    rule.occurrence = occurrence;
    rule.code = code;
    return rule;
}

// Logs the call and reports an injected code through fault, but does not act on it. The caller
// decides whether to stop or, as the release and dispose functions do, to finish the work first.
HostState* enterCall(const std::string& name, PF_Err* fault, std::string detail) {
    *fault = PF_Err_NONE;
    HostState* host = gActive;
    // With no active host or no report, the call is neither counted nor logged, and fault stays
    // PF_Err_NONE. Callers must therefore test the host before the fault.
    if (!host || !host->report) return nullptr;
    // Taken before the record is added, so it is this call's own 0-based index: the first call
    // gets 0.
    std::size_t position = host->report->calls.size();
    // Counts from 1, and also for calls that no rule matches. A rule with occurrence 2 hits when
    // this second count is reached.
    int occurrence = ++host->nameCounts[name];
    if (host->faults) {
        for (const FaultRule& rule : *host->faults) {
            bool hit = rule.callIndex ? *rule.callIndex == position
                                      : rule.name == name && (rule.occurrence == 0 || rule.occurrence == occurrence);
            if (hit) {
                *fault = rule.code;
                // The first matching rule decides the code, so the order of the plan matters when
                // rules overlap.
                break;
            }
        }
    }
    // Added last, once the fault is known, so that the record can carry the injected code.
    host->report->calls.push_back(CallRecord{name, std::move(detail), *fault});
    return host;
}

void noteProblem(HostState& host, std::string problem) {
    if (host.report) host.report->problems.push_back(std::move(problem));
}

// Looks at leftovers and problems only: a command that returned an error or had faults injected
// can still be clean. A new condition here needs a matching line in leftoverSummary, or a failure
// would come with an empty explanation.
bool isClean(const CommandReport& report) {
    return report.suitesHeld.empty() && report.handlesAllocated == 0 && report.handlesLocked == 0 &&
           report.openUndoGroups == 0 && report.effectsHeld == 0 && report.streamsHeld == 0 &&
           report.problems.empty();
}

std::string leftoverSummary(const CommandReport& report) {
    std::ostringstream out;
    for (const SuiteHold& hold : report.suitesHeld) {
        out << "suite \"" << hold.name << "\" version " << hold.version << " still acquired ("
            << hold.count << (hold.count == 1 ? " time" : " times") << ")\n";
    }
    if (report.handlesAllocated) out << report.handlesAllocated << " handle(s) still allocated\n";
    if (report.handlesLocked) out << report.handlesLocked << " handle(s) still locked\n";
    if (report.openUndoGroups) out << report.openUndoGroups << " undo group(s) never ended\n";
    if (report.effectsHeld) out << report.effectsHeld << " effect reference(s) never disposed of\n";
    if (report.streamsHeld) out << report.streamsHeld << " stream(s) never disposed of\n";
    for (const std::string& problem : report.problems) out << problem << "\n";
    return out.str();
}

// Keeps call order and repeats, so a name's place in the result is the index failCallAt takes.
std::vector<std::string> callNames(const CommandReport& report) {
    std::vector<std::string> names;
    names.reserve(report.calls.size());
    for (const CallRecord& call : report.calls) names.push_back(call.name);
    return names;
}

std::string describeError(PF_Err code) {
    const char* name = nullptr;
    switch (code) {
        case PF_Err_NONE: name = "PF_Err_NONE"; break;
        case PF_Err_OUT_OF_MEMORY: name = "PF_Err_OUT_OF_MEMORY"; break;
        case PF_Err_INTERNAL_STRUCT_DAMAGED: name = "PF_Err_INTERNAL_STRUCT_DAMAGED"; break;
        case PF_Err_INVALID_INDEX: name = "PF_Err_INVALID_INDEX"; break;
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: name = "PF_Err_UNRECOGNIZED_PARAM_TYPE"; break;
        case PF_Err_INVALID_CALLBACK: name = "PF_Err_INVALID_CALLBACK"; break;
        case PF_Err_BAD_CALLBACK_PARAM: name = "PF_Err_BAD_CALLBACK_PARAM"; break;
        case PF_Interrupt_CANCEL: name = "PF_Interrupt_CANCEL"; break;
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT: name = "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"; break;
        default: break;
    }
    // A code not listed above gives the bare number.
    std::string text = std::to_string(code);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

}  // namespace hostsim
