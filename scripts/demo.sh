#!/usr/bin/env bash
# Renders the demo gallery with the substitute host: every Mode and the features a user chooses
# between, in colour, then a labelled contact sheet (each frame on dark and on a checkerboard) and
# the strip the README shows.
# Usage: scripts/demo.sh BIN_DIR OUT_DIR
set -euo pipefail
bin="${1:?usage: demo.sh BIN_DIR OUT_DIR}"
out="${2:?usage: demo.sh BIN_DIR OUT_DIR}"
host="$bin/spanlet-host"
gallery="$bin/spanlet-gallery"
frames="$out/frames"
mkdir -p "$frames"
rm -f "$frames"/*.png
manifest="$out/manifest.tsv"
: >"$manifest"

size=960x540
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# render NAME "TITLE" "NOTE" [render options] -- NAME=VALUE...
render() {
  local name="$1" title="$2" note="$3"; shift 3
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  local sets=()
  for s in "$@"; do sets+=(--set "$s"); done
  "$host" render "${opts[@]}" "${sets[@]}" --out "$frames/$name.png" >/dev/null
  printf '%s\t%s\t%s\n' "$frames/$name.png" "$title" "$note" >>"$manifest"
}
fresh=(--size "$size")

# Line
render line "Line" "one Bezier from Start to End, Curvature 75%" "${fresh[@]}" -- \
  "Style/Color=#F59E0B" "Line Width=12"
render line-fan "Line, fan" "Additional Lines 8 spread between Start and End" "${fresh[@]}" -- \
  "Style/Color=#22D3EE" "Line Width=4" "Additional Lines=8"
render line-mirror "Line, mirror" "Symmetrical: a copy mirrored about the axis through Start" "${fresh[@]}" -- \
  "Style/Color=#F472B6" "Line Width=8" "Symmetrical=on" "Start=200,270" "End=760,120"
render line-outer-stroke "Line, outer stroke" "Stroke/Enable: an 8 px navy stroke around a yellow line" "${fresh[@]}" -- \
  "Style/Color=#FACC15" "Line Width=16" "Stroke/Enable=on" "Stroke/Width=8" "Stroke/Color=#1E3A8A"
render line-dashes "Line, dashes, Round caps" "Dash 30, Gap 22 (Dash = Gap = 0 draws no stroke)" "${fresh[@]}" -- \
  "Style/Color=#A3E635" "Line Width=14" "Enable Dash=on" "Dash=30" "Gap=22"
render line-caps "Line, dashes, Butt caps" "the same dashes with Cap Style Butt: square ends at the dash" "${fresh[@]}" -- \
  "Style/Color=#A3E635" "Line Width=14" "Enable Dash=on" "Dash=30" "Gap=22" "Cap Style=Butt"
render line-handles "Line, handles" "Handles/Enable: the Bezier's control points and their lines" "${fresh[@]}" -- \
  "Style/Color=#818CF8" "Line Width=6" "Handles/Enable=on" "Handles/Stroke Width=3" "Handles/Color=#F43F5E" \
  "Handles/Opacity=90"
render line-axis-y "Line, Bezier Axis Y" "control points pulled vertically instead of horizontally" "${fresh[@]}" -- \
  "Style/Color=#FB923C" "Line Width=10" "Bezier Axis=Y" "Additional Lines=3"
render line-curvatures "Line, separate curvatures" "Uniform Curvature off: Curvature 10%, Curvature End 160%" "${fresh[@]}" -- \
  "Style/Color=#38BDF8" "Line Width=10" "Uniform Curvature=off" "Curvature=10" "Curvature End=160"
render line-linear-gradient "Line, linear gradient" "Gradient Fill: Start Color to End Color along Start-End" "${fresh[@]}" -- \
  "Line Width=18" "Enable Gradient=on" "Start Color=#F43F5E" "End Color=#FACC15" "Additional Lines=2"
render line-radial-gradient "Line, radial gradient" "Radial, Smoothness 60%: colour by distance from Start" "${fresh[@]}" -- \
  "Line Width=18" "Enable Gradient=on" "Gradient Type=Radial" "Smoothness=60" "Start Color=#A78BFA" \
  "End Color=#22D3EE" "Additional Lines=2"
render line-staggered-trim "Line, staggered trim" "Trim End 85%, Stagger 60%, Quart In/Out: lines grow one after another" \
  "${fresh[@]}" -- "Style/Color=#F472B6" "Line Width=6" "Additional Lines=6" "Trim Paths/Enable=on" "Trim Paths/End=85" \
  "Multi-line Stagger=60" "Easing=Quart"
render line-order-reverse "Line, Order Modifier Reverse" "the same trim, staggered from the last line to the first" \
  "${fresh[@]}" -- "Style/Color=#F472B6" "Line Width=6" "Additional Lines=6" "Trim Paths/Enable=on" "Trim Paths/End=85" \
  "Multi-line Stagger=60" "Easing=Quart" "Order Modifier=Reverse"

# Arc
render arc "Arc" "a straight leg, a rounded corner, a straight leg" "${fresh[@]}" -- \
  "Mode=Arc" "Style/Color=#34D399" "Line Width=12" "Curvature=60"
render arc-fan "Arc, fan" "Additional Lines 5" "${fresh[@]}" -- \
  "Mode=Arc" "Style/Color=#FBBF24" "Line Width=5" "Additional Lines=5" "Curvature=60"
render arc-mirror "Arc, mirror" "Symmetrical: the elbow mirrored about the axis through Start" "${fresh[@]}" -- \
  "Mode=Arc" "Style/Color=#FBBF24" "Line Width=8" "Symmetrical=on" "Curvature=60" "Start=480,100" "End=800,440"
render arc-linear-gradient "Arc, linear gradient" "with an outer stroke" "${fresh[@]}" -- \
  "Mode=Arc" "Line Width=20" "Curvature=80" "Enable Gradient=on" "Start Color=#22D3EE" "End Color=#A78BFA" \
  "Stroke/Enable=on" "Stroke/Width=6" "Stroke/Color=#0F172A"
render arc-radial-gradient "Arc, radial gradient" "Smoothness 80%, Additional Lines 3" "${fresh[@]}" -- \
  "Mode=Arc" "Line Width=14" "Curvature=50" "Additional Lines=3" "Enable Gradient=on" "Gradient Type=Radial" \
  "Smoothness=80" "Start Color=#FACC15" "End Color=#F43F5E"

# Pipe
render pipe "Pipe" "leg, bend, middle leg through the midpoint, bend, leg" "${fresh[@]}" -- \
  "Mode=Pipe" "Style/Color=#60A5FA" "Line Width=14" "Curvature=60"
render pipe-mirror-trimmed "Pipe, mirror, trimmed" "Symmetrical with Trim Start 10%, End 90%" "${fresh[@]}" -- \
  "Mode=Pipe" "Style/Color=#F472B6" "Line Width=12" "Symmetrical=on" "Trim Paths/Enable=on" "Trim Paths/Start=10" \
  "Trim Paths/End=90" "Start=200,270" "End=760,440" "Curvature=60"
render pipe-linear-gradient "Pipe, linear gradient" "dashed, Projecting caps (each dash grows by half the width at both ends)" "${fresh[@]}" -- \
  "Mode=Pipe" "Line Width=16" "Curvature=70" "Enable Gradient=on" "Start Color=#34D399" "End Color=#3B82F6" \
  "Enable Dash=on" "Dash=24" "Gap=40" "Cap Style=Projecting"
render pipe-radial-gradient "Pipe, radial gradient" "Smoothness 40%" "${fresh[@]}" -- \
  "Mode=Pipe" "Line Width=22" "Curvature=40" "Enable Gradient=on" "Gradient Type=Radial" "Smoothness=40" \
  "Start Color=#FB923C" "End Color=#A78BFA"

# Over a layer, and tied to nulls
"$gallery" layer "$work/layer.png" 960 540
render composite "Composite Over Original" "drawn over the layer's own pixels (--input)" --input "$work/layer.png" -- \
  "Composite Over Original=on" "Style/Color=#FFFFFF" "Line Width=6" "Additional Lines=4" "Mode=Arc" "Curvature=70" \
  "Start=120,420" "End=860,120" "Stroke/Enable=on" "Stroke/Width=4" "Stroke/Color=#1E1B4B"

project="$work/nulls.json"
"$host" new "$project" --size "$size" --layer-name Curve >/dev/null
"$host" set "$project" "Style/Color=#FDE047" "Line Width=10" "Additional Lines=2" >/dev/null
"$host" press "$project" "Create Nulls" >/dev/null
"$host" move "$project" Curve_Spanlet_End 560,500 >/dev/null
render create-nulls "Create Nulls, End null moved" "Start and End follow two nulls; End's null moved from 720,405 to 560,500" "$project" --

"$gallery" sheet "$manifest" "$out/contact-sheet.png"
"$gallery" strip "$out/strip.png" "$frames/line-fan.png" "$frames/arc-linear-gradient.png" \
  "$frames/pipe-mirror-trimmed.png" "$frames/line-staggered-trim.png" "$frames/composite.png"

count=$(wc -l <"$manifest")
echo "Spanlet demo written to $out:"
echo "  $out/contact-sheet.png   every frame, labelled, on dark and on a checkerboard"
echo "  $out/frames/             $count frames, ${size}, transparent where nothing is drawn"
echo "  $out/strip.png           the strip at the top of the README (scripts/refresh-strip.sh copies it to docs/)"
# The animated gallery: sequences, videos and a strip of frames.
"$(dirname "$0")/demo_animation.sh" "$bin" "$out/animation"

"$host" new "$out/preview.json" -y >/dev/null && echo "Try it live: $host serve $out/preview.json   (then open the URL it prints)"
