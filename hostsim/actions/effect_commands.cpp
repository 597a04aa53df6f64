// Interface update and parameter change from the host's side: params[] from the project, the
// tying expressions evaluated, and the values and ranges the module hands back taken over.
#include "actions/effect_commands.h"

#include <string>
#include <vector>

#include "embed/value_exchange.h"

namespace hostsim {

namespace {

CommandReport sendOnProject(Host& host, PF_Cmd cmd, const CommandOptions& options, void* extra) {
    const Layer& layer = effectLayer(host.project());
    CommandOptions o = options;
    o.layerWidth = layer.width;
    o.layerHeight = layer.height;
    CommandReport report;
    std::vector<std::string> problems;
    exchangeValues(host.project(), host.controls(), options.frame.value_or(host.project().comp.timeline.startFrame),
                   [&](PF_ParamDef** params) { report = host.run(cmd, o, params, nullptr, extra); }, problems);
    report.problems.insert(report.problems.end(), problems.begin(), problems.end());
    return report;
}

}  // namespace

CommandReport sendUpdateParamsUI(Host& host, const CommandOptions& options) {
    return sendOnProject(host, PF_Cmd_UPDATE_PARAMS_UI, options, nullptr);
}

CommandReport sendUserChangedParam(Host& host, PF_ParamIndex index, const CommandOptions& options) {
    PF_UserChangedParamExtra extra{index};
    return sendOnProject(host, PF_Cmd_USER_CHANGED_PARAM, options, &extra);
}

}  // namespace hostsim
