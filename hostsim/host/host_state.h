// Inside the host: the state every callback reaches, the recording point and the suite tables.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "pf_suites.h"
#include "project/project.h"

namespace hostsim {

struct HandleInfo {
    void* block = nullptr;
    A_u_longlong size = 0;
    int locks = 0;
};

// Closes the module when the host goes; a moved-from or failed load holds null.
struct ModuleHandle {
    void* lib = nullptr;
    ModuleHandle() = default;
    explicit ModuleHandle(void* l) : lib(l) {}
    ModuleHandle(ModuleHandle&& other) noexcept : lib(other.lib) { other.lib = nullptr; }
    ModuleHandle& operator=(ModuleHandle&& other) noexcept {
        std::swap(lib, other.lib);
        return *this;
    }
    ~ModuleHandle();
};

// What an AEGP effect reference or stream handed to the module stands for.
struct EffectRefRecord {
    int layerId = 0;  // the layer carrying the effect instance
};
enum class StreamKind { EffectParam, EffectGroup, LayerPosition };
struct StreamRecord {
    StreamKind kind = StreamKind::EffectParam;
    int layerId = 0;
    PF_ParamIndex index = 0;  // EffectParam: the control's index in params[]
};

struct HostState {
    std::string modulePath;
    PluginDescription description;
    ModuleHandle module;
    PF_EntryPointFunc entry = nullptr;

    std::vector<Control> controls;
    A_long numParams = 0;
    PF_OutData globalOut{};
    A_long pluginId = 0;
    std::string registeredName;
    bool started = false;
    std::vector<std::string> undoGroups;
    int undoDepth = 0;
    std::map<PF_Handle, HandleInfo> handles;
    std::map<std::pair<std::string, A_long>, int> suiteCounts;
    // Its address is the effect_ref handed to the module; nothing is stored in it.
    char effectMarker = 0;

    // The project the AEGP suites work on.
    Project project;
    // Effect references and streams handed out during the running command, by handle value.
    std::map<std::uintptr_t, EffectRefRecord> effectRefs;
    std::map<std::uintptr_t, StreamRecord> streams;
    std::uintptr_t refSerial = 0;
    // The undo step being recorded while an undo group is open.
    std::optional<UndoGroup> recording;

    // The command being run; null between commands.
    CommandReport* report = nullptr;
    const FaultPlan* faults = nullptr;
    std::map<std::string, int> nameCounts;
    // Filled by add_param during parameter set-up.
    std::vector<Control>* registering = nullptr;

    ~HostState();
};

// The host whose command is running; callbacks carry no context, and commands come one at a time.
void setActiveHost(HostState* host);

// The one recording point of every host call. Returns the host running the command (null when a
// callback arrives outside any command) and sets *fault to the code the plan makes this call
// fail with, 0 when it must go on.
HostState* enterCall(const std::string& name, PF_Err* fault, std::string detail = {});
void noteProblem(HostState& host, std::string problem);

// Suite tables, one per host role.
SPBasicSuite* basicSuite();
const PF_ANSICallbacksSuite1* ansiSuiteTable();
const PF_ColorParamSuite1* colorParamSuiteTable();
const PF_HandleSuite2* handleSuiteTable();
const PF_WorldTransformSuite1* worldTransformSuiteTable();
const void* utilitySuiteTable();

// in_data callbacks.
PF_UtilCallbacks* utilCallbacks();
PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);

// The ANSI functions, shared by in_data->utils->ansi and the ANSI suite: each table's entries are
// recorded under a name of their own ("sprintf", "ansi.sprintf"), so a fault plan tells them apart.
A_long recordedSprintf(const char* callName, A_char* buffer, const A_char* format, va_list args);
A_char* recordedStrcpy(const char* callName, A_char* dst, const A_char* src);
template <const char* CallName>
A_long recordingSprintf(A_char* buffer, const A_char* format, ...) {
    va_list args;
    va_start(args, format);
    const A_long n = recordedSprintf(CallName, buffer, format, args);
    va_end(args);
    return n;
}
template <const char* CallName>
A_char* recordingStrcpy(A_char* dst, const A_char* src) {
    return recordedStrcpy(CallName, dst, src);
}

// Frees what the module never disposed, when the host goes.
void freeAllHandles(HostState& host);

}  // namespace hostsim
