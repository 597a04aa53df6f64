// Registration: every row of the control table through the host's add_param callback, in order.
#include "host/params_setup.h"

#include <cstring>

#include "host/control_rows.h"

namespace spanlet {
namespace {

using rows::ControlRow;

// Turns the static control table into host parameters. ParamsSetup walks the rows in order, zeroes
// a fresh definition for each, has fill copy the row into it, and hands it to add_param. The
// fields shared by all types are set first, then the union member that the row's type selects.
// fill relies on that zeroing, because it writes only the fields a type needs.
void fill(const ControlRow& row, PF_InData* in_data, PF_ParamDef& def) {
    def.param_type = row.type;
    def.flags = row.flags;
    def.uu.id = row.id;
    // A group end keeps the empty name left by the zeroing; its row.name is not read.
    if (row.type != PF_Param_GROUP_END) in_data->utils->ansi.strcpy(def.name, row.name);
    switch (row.type) {
        case PF_Param_POINT: {
            // Whole percentages become 16.16 fixed point: 50 gives 50 << 16 = 3276800.
            const PF_Fixed x = row.xPct << 16, y = row.yPct << 16;
            def.u.td.x_value = def.u.td.x_dephault = x;
            def.u.td.y_value = def.u.td.y_dephault = y;
            def.u.td.restrict_bounds = 0;
            break;
        }
        case PF_Param_FLOAT_SLIDER: {
            PF_FloatSliderDef& fs = def.u.fs_d;
            fs.value = row.dflt;
            fs.valid_min = row.validMin;
            fs.valid_max = row.validMax;
            fs.slider_min = row.sliderMin;
            fs.slider_max = row.sliderMax;
            fs.dephault = row.dflt;
            fs.precision = row.precision;
            // Changes the display only: the value stays on the slider's own scale, and
            // record_fill.cpp applies the 0.01 factor when reading.
            fs.display_flags = row.percent ? PF_ValueDisplayFlag_PERCENT : PF_ValueDisplayFlag_NONE;
            fs.curve_tolerance = 0.05f;
            break;
        }
        case PF_Param_CHECKBOX:
            def.u.bd.value = def.u.bd.dephault = row.dfltInt;
            def.u.bd.nameptr = row.text;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = row.dfltInt;
            def.u.pd.dephault = static_cast<A_short>(row.dfltInt);
            def.u.pd.num_choices = row.numChoices;
            def.u.pd.namesptr = row.text;
            break;
        case PF_Param_BUTTON:
            def.u.button_d.namesptr = row.text;
            break;
        case PF_Param_COLOR:
            def.u.cd.value = def.u.cd.dephault = row.color;
            break;
        // Other types, group ends included, keep a zeroed union.
        default:
            break;
    }
}

}  // namespace

Status ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    // Checked before the loop, so a missing callback registers nothing.
    if (!in_data || !out_data || !in_data->inter.add_param || !in_data->utils ||
        !in_data->utils->ansi.strcpy) {
        return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    }
    for (const ControlRow& row : rows::kControls) {
        // Every byte zero, the union's larger members included, before the row fills it.
        PF_ParamDef def;
        std::memset(&def, 0, sizeof def);
        fill(row, in_data, def);
        // Index -1 appends, so table order fixes each parameter's index: fillRecord expects row i
        // at params[i + 1]. The first error returns with num_params still unset.
        SPANLET_TRY(fromHost(in_data->inter.add_param(in_data->effect_ref, -1, &def)));
    }
    out_data->num_params = kParamCount;
    return kOk;
}

}  // namespace spanlet
