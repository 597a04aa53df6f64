// Record fill: reads each control once by its row's conversion, then scales for the downsample and settles.
#include "host/record_fill.h"

#include "host/control_rows.h"

namespace spanlet {

namespace {

using rows::FieldRead;
using rows::ReadKind;

// Truncation toward zero, kept inside the control's range: converting a NaN, an infinity or
// anything beyond int32 is undefined, and a huge count would size the trim list without bound.
std::int32_t additionalLinesFrom(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= kMaxAdditionalLines) return kMaxAdditionalLines;
    return static_cast<std::int32_t>(value);
}

void read(myParams& p, const FieldRead& r, const PF_ParamDef& def) {
    switch (r.kind) {
        case ReadKind::None:
        case ReadKind::Color:
            break;
        case ReadKind::Number:
            p.*r.number = def.u.fs_d.value;
            break;
        case ReadKind::Percent:
            p.*r.number = def.u.fs_d.value * 0.01;
            break;
        case ReadKind::Flag:
            p.*r.flag = static_cast<Flag>(def.u.bd.value & 0xFF);
            break;
        case ReadKind::Popup:
            p.*r.integer = def.u.pd.value;
            break;
        case ReadKind::Point:
            p.*r.point = pointFromParam(&def);
            break;
        case ReadKind::LineCount:
            p.*r.integer = additionalLinesFrom(def.u.fs_d.value);
            break;
        case ReadKind::Smoothness: {
            const double s = def.u.fs_d.value * 0.01;
            // Written so that a NaN also ends at the floor.
            p.*r.number = s >= 0.1 ? s : 0.1;
            break;
        }
        case ReadKind::Overlap:
            p.*r.number = 1.0 - def.u.fs_d.value * 0.01;
            break;
    }
}

}  // namespace

void fillRecord(myParams& p, const PF_ColorParamSuite1& colors, PF_ProgPtr effect_ref,
                PF_RationalScale downsample_x, PF_ParamDef* const params[]) {
    for (std::size_t i = 0; i < rows::kReads.size(); ++i) read(p, rows::kReads[i], *params[i + 1]);

    // One call per colour in the table's colour order; the codes are not consulted, so a colour
    // the service leaves alone stays as the zeroed record had it.
    if (colors.PF_GetFloatingPointColorFromColorDef) {
        for (const int index : rows::kColorReadOrder) {
            const FieldRead& r = rows::kReads[static_cast<std::size_t>(index) - 1];
            colors.PF_GetFloatingPointColorFromColorDef(effect_ref, params[index], &(p.*r.color));
        }
    }

    // A zero denominator is no ratio at all; the frame is then drawn at full resolution rather
    // than with infinite or NaN widths.
    p.downsample = downsample_x.den == 0 ? 1.0 : downsample_x.num / static_cast<double>(downsample_x.den);
    for (const FieldRead& r : rows::kReads) {
        if (r.downsampled) p.*r.number *= p.downsample;
    }

    settleSettings(p);
}

}  // namespace spanlet
