// The control table and its registration through the host's add_param callback.
#include "host/params_setup.h"

#include <array>
#include <cstring>

#include "geometry/param_index.h"
#include "host/strings.h"

namespace spanlet {
namespace {

constexpr int kNoText = -1;  // an empty text that lives as long as the module
const char kEmptyText[] = "";

// One control as registered; fields a type does not use stay zero.
struct ControlRow {
    PF_ParamType type;
    A_long id;
    int name = kNoText;
    PF_ParamFlags flags = 0;
    // float slider
    float validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0, dflt = 0;
    A_short precision = 0;
    bool percent = false;
    // popup choices, checkbox text or button label
    int text = kNoText;
    A_short numChoices = 0;
    A_long dfltInt = 0;  // popup (1-based) and checkbox default
    PF_Pixel color{};
    // point default, percent of the layer
    A_long xPct = 0, yPct = 0;
};

constexpr PF_ParamFlags S = PF_ParamFlag_SUPERVISE;
constexpr PF_ParamFlags C = PF_ParamFlag_START_COLLAPSED;
constexpr PF_ParamFlags O = PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS;
constexpr PF_ParamFlags R = PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;

constexpr ControlRow slider(A_long id, int name, float vmin, float vmax, float smin, float smax,
                            float dflt, bool percent) {
    ControlRow r{.type = PF_Param_FLOAT_SLIDER, .id = id, .name = name};
    r.validMin = vmin;
    r.validMax = vmax;
    r.sliderMin = smin;
    r.sliderMax = smax;
    r.dflt = dflt;
    r.precision = 2;
    r.percent = percent;
    return r;
}
constexpr ControlRow percent(A_long id, int name, float dflt) {
    return slider(id, name, 0, 100, 0, 100, dflt, true);
}
constexpr ControlRow popup(A_long id, int name, int choices, A_short count, A_long dflt,
                           PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_POPUP, .id = id, .name = name, .flags = flags,
                      .text = choices, .numChoices = count, .dfltInt = dflt};
}
constexpr ControlRow checkbox(A_long id, int name, A_long dflt, int text = kNoText,
                              PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_CHECKBOX, .id = id, .name = name, .flags = flags,
                      .text = text, .dfltInt = dflt};
}
constexpr ControlRow color(A_long id, int name, A_u_char r, A_u_char g, A_u_char b) {
    return ControlRow{.type = PF_Param_COLOR, .id = id, .name = name,
                      .color = PF_Pixel{255, r, g, b}};
}
constexpr ControlRow group(A_long id, int name, PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_GROUP_START, .id = id, .name = name, .flags = flags};
}
constexpr ControlRow groupEnd(A_long id) { return ControlRow{.type = PF_Param_GROUP_END, .id = id}; }
constexpr ControlRow button(A_long id, int name, int label) {
    return ControlRow{.type = PF_Param_BUTTON, .id = id, .name = name, .flags = S, .text = label};
}
constexpr ControlRow point(A_long id, int name, A_long xPct, A_long yPct) {
    return ControlRow{.type = PF_Param_POINT, .id = id, .name = name, .xPct = xPct, .yPct = yPct};
}

// Registration order is params[] order; disk ids are what projects store and never change.
constexpr std::array<ControlRow, kParamCount - 1> kControls = {{
    point(1, StrID_Start, 25, 25),
    point(2, StrID_End, 75, 75),
    button(54, kNoText, StrID_CreateNullsLabel),
    group(3, StrID_Style),
    popup(53, StrID_Mode, StrID_ModeChoices, 3, 1, S | O),
    slider(4, StrID_LineWidth, 0, 5000, 0, 5000, 10, false),
    checkbox(61, StrID_UniformCurvature, 1, kNoText, S),
    slider(5, StrID_Curvature, -1000, 1000, 0, 100, 75, true),
    slider(62, StrID_CurvatureEnd, -1000, 1000, 0, 100, 75, true),
    color(6, StrID_Color, 128, 128, 128),
    popup(7, StrID_BezierAxis, StrID_AxisChoices, 2, 1),
    checkbox(8, StrID_Symmetrical, 0, StrID_SymmetricalText, S),
    [] {
        ControlRow r = slider(9, StrID_AdditionalLines, 0, 1000, 0, 100, 0, false);
        r.precision = 0;
        return r;
    }(),
    group(55, StrID_Stroke, C),
    checkbox(56, StrID_StrokeEnable, 0),
    slider(57, StrID_StrokeWidth, 0, 5000, 0, 5000, 10, false),
    color(58, StrID_StrokeColor, 255, 0, 0),
    percent(59, StrID_StrokeOpacity, 100),
    groupEnd(60),
    group(10, StrID_Handles, C),
    checkbox(11, StrID_HandlesEnable, 0),
    slider(12, StrID_HandlesWidth, 0, 5000, 0, 5000, 10, false),
    color(13, StrID_HandlesColor, 255, 0, 0),
    percent(14, StrID_HandlesOpacity, 50),
    groupEnd(15),
    groupEnd(16),
    group(17, StrID_GradientFill, C),
    checkbox(18, StrID_GradientEnable, 0),
    popup(19, StrID_GradientType, StrID_GradientTypeChoices, 2, 1, S),
    percent(20, StrID_Smoothness, 50),
    color(21, StrID_GradientStartColor, 255, 0, 0),
    color(22, StrID_GradientEndColor, 0, 255, 0),
    button(23, StrID_SwapColorsName, StrID_SwapColorsLabel),
    percent(24, StrID_GradientStartOpacity, 100),
    percent(25, StrID_GradientEndOpacity, 100),
    groupEnd(26),
    group(27, StrID_Dashes, C),
    checkbox(28, StrID_DashEnable, 0),
    slider(29, StrID_Dash, 0, 1000, 0, 100, 10, false),
    slider(30, StrID_Gap, 0, 1000, 0, 100, 10, false),
    slider(31, StrID_DashOffset, -5000, 5000, -100, 100, 0, false),
    groupEnd(32),
    group(33, StrID_TrimPaths, C),
    checkbox(34, StrID_TrimEnable, 0),
    percent(35, StrID_TrimStart, 0),
    percent(36, StrID_TrimEnd, 100),
    slider(37, StrID_TrimOffset, -100, 100, 0, 100, 0, true),
    group(38, StrID_MultiLine, C),
    percent(39, StrID_Stagger, 50),
    popup(40, StrID_Easing, StrID_EasingChoices, 5, 5),
    popup(41, StrID_EasingType, StrID_EasingTypeChoices, 3, 3),
    popup(42, StrID_OrderModifier, StrID_OrderChoices, 3, 1),
    checkbox(43, StrID_InheritSymmetry, 0, kNoText, R),
    groupEnd(44),
    groupEnd(45),
    popup(46, StrID_CapStyle, StrID_CapChoices, 3, 2),
    percent(47, StrID_Opacity, 100),
    checkbox(48, StrID_CompositeName, 0, StrID_CompositeText),
    slider(49, StrID_Left, -1000, 1000, -1000, 1000, 0, false),
    slider(50, StrID_Top, -1000, 1000, -1000, 1000, 0, false),
    slider(51, StrID_Right, -1000, 1000, -1000, 1000, 0, false),
    slider(52, StrID_Bottom, -1000, 1000, -1000, 1000, 0, false),
}};

const char* textOf(int id) { return id == kNoText ? kEmptyText : GetStringPtr(id); }

void fill(const ControlRow& row, PF_InData* in_data, PF_ParamDef& def) {
    def.param_type = row.type;
    def.flags = row.flags;
    def.uu.id = row.id;
    if (row.type != PF_Param_GROUP_END) in_data->utils->ansi.strcpy(def.name, textOf(row.name));
    switch (row.type) {
        case PF_Param_POINT: {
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
            fs.display_flags = row.percent ? PF_ValueDisplayFlag_PERCENT : PF_ValueDisplayFlag_NONE;
            fs.curve_tolerance = 0.05f;
            break;
        }
        case PF_Param_CHECKBOX:
            def.u.bd.value = def.u.bd.dephault = row.dfltInt;
            def.u.bd.nameptr = textOf(row.text);
            break;
        case PF_Param_POPUP:
            def.u.pd.value = row.dfltInt;
            def.u.pd.dephault = static_cast<A_short>(row.dfltInt);
            def.u.pd.num_choices = row.numChoices;
            def.u.pd.namesptr = textOf(row.text);
            break;
        case PF_Param_BUTTON:
            def.u.button_d.namesptr = textOf(row.text);
            break;
        case PF_Param_COLOR:
            def.u.cd.value = def.u.cd.dephault = row.color;
            break;
        default:
            break;
    }
}

}  // namespace

Status ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data || !in_data->inter.add_param || !in_data->utils ||
        !in_data->utils->ansi.strcpy) {
        return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    }
    for (const ControlRow& row : kControls) {
        // Every byte zero, the union's larger members included, before the row fills it.
        PF_ParamDef def;
        std::memset(&def, 0, sizeof def);
        fill(row, in_data, def);
        SPANLET_TRY(fromHost(in_data->inter.add_param(in_data->effect_ref, -1, &def)));
    }
    out_data->num_params = kParamCount;
    return kOk;
}

}  // namespace spanlet
