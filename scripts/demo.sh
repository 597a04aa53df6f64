#!/usr/bin/env bash
# Renders the demo gallery with the substitute host into an output folder.
# Usage: scripts/demo.sh BIN_DIR OUT_DIR
set -euo pipefail
bin="${1:?usage: demo.sh BIN_DIR OUT_DIR}"
out="${2:?usage: demo.sh BIN_DIR OUT_DIR}"
host="$bin/spanlet-host"
mkdir -p "$out"

"$host" info

size=960x540
render() {  # name, then --set arguments
  local name="$1"; shift
  local args=()
  for s in "$@"; do args+=(--set "$s"); done
  "$host" render --size "$size" "${args[@]}" --out "$out/$name.png"

}

echo "Rendering the gallery into $out:"
render line-plain
render line-symmetric-fan "Symmetrical=on" "Additional Lines=6" "Line Width=4" "Start=120,270" "End=840,90"
render line-dashed-outer-stroke "Line Width=12" "Enable Dash=on" "Dash=30" "Gap=18" "Stroke/Enable=on" \
       "Stroke/Width=8" "Stroke/Color=#1E3A8A" "Style/Color=#FACC15" "Cap Style=Round"
render line-radial-gradient "Enable Gradient=on" "Gradient Type=Radial" "Smoothness=60" "Line Width=30" \
       "Additional Lines=4" "Start Color=#F43F5E" "End Color=#22D3EE"
render line-staggered-trim-handles "Additional Lines=5" "Trim Paths/Enable=on" "Trim Paths/End=60" \
       "Multi-line Stagger=70" "Easing=Quart" "Handles/Enable=on" "Handles/Stroke Width=2" "Line Width=5"
render arc-plain "Mode=Arc" "Curvature=40" "Line Width=8"
render arc-symmetric "Mode=Arc" "Symmetrical=on" "Start=480,270" "End=840,480" "Line Width=8"
render arc-fan-middle-line "Mode=Arc" "Symmetrical=on" "Additional Lines=5" "Start=480,120" "End=840,480" \
       "Line Width=5" "Curvature=60"
render pipe-plain "Mode=Pipe" "Curvature=60" "Line Width=10"
render pipe-trimmed-symmetric "Mode=Pipe" "Symmetrical=on" "Trim Paths/Enable=on" "Trim Paths/Start=15" \
       "Trim Paths/End=85" "Line Width=10" "Start=200,270" "End=760,420"
echo "Demo frames written to $out"
