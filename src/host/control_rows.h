// The two halves of a control-table row, what the host registers and what the record reads, and the arrays generated from the table.
#pragma once

#include <array>
#include <cstddef>

#include "geometry/curve_record.h"
#include "host/param_index.h"
#include "pf_effect.h"

namespace spanlet {

namespace rows {

// One control as registered; fields a type does not use stay zero. Texts live as long as the
// module, as the host's pointers to choices and labels need.
struct ControlRow {
    PF_ParamType type;
    A_long id;
    const char* name = "";
    PF_ParamFlags flags = 0;
    // float slider
    float validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0, dflt = 0;
    A_short precision = 0;
    bool percent = false;
    // popup choices, checkbox text or button label
    const char* text = "";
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

// A float slider in display units with two decimals; percentSlider shows its value as a percent.
constexpr ControlRow slider(A_long id, const char* name, float vmin, float vmax, float smin, float smax, float dflt,
                            bool percent = false, A_short precision = 2) {
    ControlRow r{.type = PF_Param_FLOAT_SLIDER, .id = id, .name = name};
    r.validMin = vmin;
    r.validMax = vmax;
    r.sliderMin = smin;
    r.sliderMax = smax;
    r.dflt = dflt;
    r.precision = precision;
    r.percent = percent;
    return r;
}
constexpr ControlRow percentSlider(A_long id, const char* name, float vmin, float vmax, float smin, float smax,
                                   float dflt) {
    return slider(id, name, vmin, vmax, smin, smax, dflt, true);
}
// A count: no decimals.
constexpr ControlRow wholeSlider(A_long id, const char* name, float vmin, float vmax, float smin, float smax,
                                 float dflt) {
    return slider(id, name, vmin, vmax, smin, smax, dflt, false, 0);
}
constexpr ControlRow percent(A_long id, const char* name, float dflt) {
    return slider(id, name, 0, 100, 0, 100, dflt, true);
}
constexpr ControlRow popup(A_long id, const char* name, const char* choices, A_short count, A_long dflt,
                           PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_POPUP, .id = id, .name = name, .flags = flags, .text = choices,
                      .numChoices = count, .dfltInt = dflt};
}
constexpr ControlRow checkbox(A_long id, const char* name, A_long dflt, const char* text = "",
                              PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_CHECKBOX, .id = id, .name = name, .flags = flags, .text = text, .dfltInt = dflt};
}
constexpr ControlRow color(A_long id, const char* name, A_u_char r, A_u_char g, A_u_char b) {
    return ControlRow{.type = PF_Param_COLOR, .id = id, .name = name, .color = PF_Pixel{255, r, g, b}};
}
constexpr ControlRow group(A_long id, const char* name, PF_ParamFlags flags = 0) {
    return ControlRow{.type = PF_Param_GROUP_START, .id = id, .name = name, .flags = flags};
}
constexpr ControlRow groupEnd(A_long id) { return ControlRow{.type = PF_Param_GROUP_END, .id = id}; }
constexpr ControlRow button(A_long id, const char* name, const char* label) {
    return ControlRow{.type = PF_Param_BUTTON, .id = id, .name = name, .flags = S, .text = label};
}
constexpr ControlRow point(A_long id, const char* name, A_long xPct, A_long yPct) {
    return ControlRow{.type = PF_Param_POINT, .id = id, .name = name, .xPct = xPct, .yPct = yPct};
}

// How fillRecord reads a control into the record.
enum class ReadKind {
    None,        // the record has no field for it
    Number,      // a slider's value as it is
    Percent,     // a slider's value / 100
    Flag,        // a checkbox value's low byte
    Popup,       // a popup's 1-based value
    Point,       // 16.16 fixed point to pixels
    Color,       // through the host's colour service, in colorOrder
    LineCount,   // Additional Lines: truncated and kept inside 0..kMaxAdditionalLines
    Smoothness,  // a percent never below 0.1
    Overlap,     // Stagger: 1 - percent
};

constexpr bool kDownsampled = true;  // scaled by the frame's downsample ratio after the reads

struct FieldRead {
    ReadKind kind = ReadKind::None;
    double myParams::*number = nullptr;
    Flag myParams::*flag = nullptr;
    std::int32_t myParams::*integer = nullptr;
    A_FloatPoint myParams::*point = nullptr;
    PF_PixelFloat myParams::*color = nullptr;
    int colorOrder = 0;  // 1 for the first colour the host is asked to convert
    bool downsampled = false;
};

constexpr FieldRead noField() { return {}; }
constexpr FieldRead toNumber(double myParams::*field, bool downsampled = false) {
    return FieldRead{.kind = ReadKind::Number, .number = field, .downsampled = downsampled};
}
constexpr FieldRead toPercent(double myParams::*field) { return FieldRead{.kind = ReadKind::Percent, .number = field}; }
constexpr FieldRead toFlag(Flag myParams::*field) { return FieldRead{.kind = ReadKind::Flag, .flag = field}; }
constexpr FieldRead toPopup(std::int32_t myParams::*field) {
    return FieldRead{.kind = ReadKind::Popup, .integer = field};
}
constexpr FieldRead toPoint(A_FloatPoint myParams::*field) { return FieldRead{.kind = ReadKind::Point, .point = field}; }
constexpr FieldRead toColor(PF_PixelFloat myParams::*field, int order) {
    return FieldRead{.kind = ReadKind::Color, .color = field, .colorOrder = order};
}
constexpr FieldRead toLineCount() {
    return FieldRead{.kind = ReadKind::LineCount, .integer = &myParams::additionalLines};
}
constexpr FieldRead toSmoothness() { return FieldRead{.kind = ReadKind::Smoothness, .number = &myParams::smoothness}; }
constexpr FieldRead toOverlap() { return FieldRead{.kind = ReadKind::Overlap, .number = &myParams::overlap}; }

// One entry per control, kControls[i] for params[i + 1].
#define SPANLET_REGISTRATION(name, registration, read) registration,
inline constexpr std::array<ControlRow, kParamCount - 1> kControls = {{SPANLET_CONTROLS(SPANLET_REGISTRATION)}};
#undef SPANLET_REGISTRATION

#define SPANLET_READ(name, registration, read) read,
inline constexpr std::array<FieldRead, kParamCount - 1> kReads = {{SPANLET_CONTROLS(SPANLET_READ)}};
#undef SPANLET_READ

constexpr bool diskIdsUnique() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        for (std::size_t j = i + 1; j < kControls.size(); ++j) {
            if (kControls[i].id == kControls[j].id) return false;
        }
    }
    return true;
}
static_assert(diskIdsUnique(), "a disk id is what a project stores: each control needs its own");

constexpr int colorCount() {
    int n = 0;
    for (const FieldRead& r : kReads) n += r.kind == ReadKind::Color ? 1 : 0;
    return n;
}

// The colour controls' params[] indices in the order their values are asked for.
inline constexpr auto kColorReadOrder = [] {
    std::array<int, colorCount()> order{};
    for (std::size_t i = 0; i < kReads.size(); ++i) {
        const int at = kReads[i].colorOrder - 1;
        if (kReads[i].kind == ReadKind::Color && at >= 0 && at < static_cast<int>(order.size())) {
            order[static_cast<std::size_t>(at)] = static_cast<int>(i) + 1;
        }
    }
    return order;
}();

constexpr bool colorOrderComplete() {
    for (std::size_t a = 0; a < kColorReadOrder.size(); ++a) {
        if (kColorReadOrder[a] == 0) return false;
        for (std::size_t b = a + 1; b < kColorReadOrder.size(); ++b) {
            if (kColorReadOrder[a] == kColorReadOrder[b]) return false;
        }
    }
    return true;
}
static_assert(colorOrderComplete(), "every colour control needs its own place 1..n in the colour reads");

constexpr bool readsMatchTypes() {
    for (std::size_t i = 0; i < kReads.size(); ++i) {
        const ReadKind k = kReads[i].kind;
        const PF_ParamType t = kControls[i].type;
        const bool ok = k == ReadKind::None || (k == ReadKind::Flag && t == PF_Param_CHECKBOX) ||
                        (k == ReadKind::Popup && t == PF_Param_POPUP) || (k == ReadKind::Point && t == PF_Param_POINT) ||
                        (k == ReadKind::Color && t == PF_Param_COLOR) ||
                        ((k == ReadKind::Number || k == ReadKind::Percent || k == ReadKind::LineCount ||
                          k == ReadKind::Smoothness || k == ReadKind::Overlap) &&
                         t == PF_Param_FLOAT_SLIDER);
        if (!ok) return false;
    }
    return true;
}
static_assert(readsMatchTypes(), "a control's read must suit its type: a flag from a checkbox, and so on");

// The record's line limit is the control's range: a wider range would be cut silently, a
// narrower one would let a record hold counts no control can give.
static_assert(kControls[kParamAdditionalLines - 1].validMax == kMaxAdditionalLines &&
                  kControls[kParamAdditionalLines - 1].validMin == 0,
              "Additional Lines' range must be 0..kMaxAdditionalLines");

}  // namespace rows

}  // namespace spanlet
