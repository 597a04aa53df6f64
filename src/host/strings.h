// The module's own texts; every control's texts stand in its row of the control table.
#pragma once

namespace spanlet {

// The name the effect registers under.
constexpr char kEffectName[] = "Spanlet";

}  // namespace spanlet
