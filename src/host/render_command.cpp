// The render command: what the render relies on from the host is checked once here, then the frame is drawn.
#include "host/render_command.h"

#include "geometry/curve_record.h"
#include "host/param_index.h"
#include "host/record_fill.h"
#include "render/render_driver.h"

namespace spanlet {

namespace {

// The two utilities, every parameter, and an output whose rows do not overlap.
bool hostInputUsable(const PF_InData* in_data, PF_ParamDef* const params[], const PF_LayerDef* output) {
    if (!in_data->utils || !in_data->utils->fill || !in_data->utils->get_pixel_data8) return false;
    for (int i = 0; i < kParamCount; ++i) {
        if (!params[i]) return false;
    }
    if (output->width < 0 || output->height < 0) return false;
    if (output->width > 0 && output->height > 0 &&
        output->rowbytes < 4 * static_cast<std::int64_t>(output->width)) {
        return false;
    }
    return true;
}

}  // namespace

Status Render(SuiteCache& suites, PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* params[],
              PF_LayerDef* output) {
    if (!in_data->pica_basicP) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    if (!hostInputUsable(in_data, params, output)) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);

    myParams p{};
    {
        // The colour service is given back before the frame is drawn, in its own cache: the host
        // sees it acquired and released around the reads alone (the call-log tests pin this).
        SuiteCache reading(in_data->pica_basicP);
        const PF_ColorParamSuite1* colors = nullptr;
        SPANLET_TRY(reading.get(kPFColorParamSuite, kPFColorParamSuiteVersion1, colors));
        fillRecord(p, *colors, in_data->effect_ref, in_data->downsample_x, params);
    }
    return drawFrame(suites, in_data, p, params[kParamInput]->u.ld, output);
}

}  // namespace spanlet
