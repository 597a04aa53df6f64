#!/usr/bin/env bash
# Renders the animated gallery with the substitute host: a line fan drawing on with stagger and
# easing, an arc fan whose nulls move, and a pipe with a trimmed offset loop, each as a numbered
# PNG sequence, an .mp4 and a .gif, and a strip of frames for the README.
# Usage: scripts/demo_animation.sh BIN_DIR OUT_DIR
set -euo pipefail
bin="${1:?usage: demo_animation.sh BIN_DIR OUT_DIR}"
out="${2:?usage: demo_animation.sh BIN_DIR OUT_DIR}"
host="$bin/spanlet-host"
gallery="$bin/spanlet-gallery"
mkdir -p "$out"

size=960x540
comp=(--size "$size" --fps 30 --duration 60)

# sequence NAME: the project out/NAME.json rendered to out/NAME/NAME_[####].png, .mp4 and .gif
sequence() {
  local name="$1"
  rm -rf "${out:?}/$name"
  mkdir -p "$out/$name"
  "$host" render "$out/$name.json" --out "$out/$name/${name}_[####].png" --quiet >/dev/null
  "$host" render "$out/$name.json" --out "$out/$name.mp4" -y --quiet >/dev/null
  "$host" render "$out/$name.json" --out "$out/$name.gif" -y --quiet >/dev/null
}

# A fan of nine lines drawing on one after another: Trim End eased 0 -> 100 %, Stagger 60 %.
p="$out/line-draw-on.json"
"$host" new "$p" "${comp[@]}" --layer-name Fan -y >/dev/null
"$host" set "$p" "Style/Color=#22D3EE" "Line Width=5" "Additional Lines=8" "Trim Paths/Enable=on" \
  "Multi-line Stagger=60" "Easing=Quart" "Start=120,440" "End=840,120" >/dev/null
"$host" key "$p" "Trim Paths/End@0=0" "Trim Paths/End@45=100" --interpolation ease >/dev/null
sequence line-draw-on

# An arc fan tied to its nulls; the End null travels on an eased path, the Start null drifts.
p="$out/arc-nulls.json"
"$host" new "$p" "${comp[@]}" --layer-name Arc -y >/dev/null
"$host" set "$p" "Mode=Arc" "Style/Color=#FBBF24" "Line Width=6" "Additional Lines=5" "Curvature=60" >/dev/null
"$host" press "$p" "Create Nulls" >/dev/null
"$host" move "$p" Arc_Spanlet_End 720,405 --at 0 --interpolation ease >/dev/null
"$host" move "$p" Arc_Spanlet_End 820,140 --at 25 --interpolation ease >/dev/null
"$host" move "$p" Arc_Spanlet_End 560,470 --at 59 --interpolation ease >/dev/null
"$host" move "$p" Arc_Spanlet_Start 240,135 --at 0 >/dev/null
"$host" move "$p" Arc_Spanlet_Start 160,300 --at 59 >/dev/null
sequence arc-nulls

# A pipe whose 30 % trim runs along it and around again: Offset 0 -> 100 % linear over 60 frames,
# so frame 60 would be frame 0 again and the loop is seamless (the last frame holds 59/60 of it).
p="$out/pipe-offset-loop.json"
"$host" new "$p" "${comp[@]}" --layer-name Pipe -y >/dev/null
"$host" set "$p" "Mode=Pipe" "Style/Color=#F472B6" "Line Width=14" "Curvature=60" "Trim Paths/Enable=on" \
  "Trim Paths/End=30" "Start=160,420" "End=800,120" "Cap Style=Round" >/dev/null
"$host" key "$p" "Trim Paths/Offset@0=0" "Trim Paths/Offset@59=98.3333333333" >/dev/null
sequence pipe-offset-loop

"$gallery" strip "$out/strip.png" "$out/line-draw-on/line-draw-on_0008.png" "$out/line-draw-on/line-draw-on_0020.png" \
  "$out/line-draw-on/line-draw-on_0032.png" "$out/arc-nulls/arc-nulls_0025.png" "$out/pipe-offset-loop/pipe-offset-loop_0030.png"

echo "Spanlet animations written to $out:"
for name in line-draw-on arc-nulls pipe-offset-loop; do
  echo "  $out/$name/   60 frames, $size, 30 fps (PNG, transparent); $out/$name.mp4 and $out/$name.gif"
done
echo "  $out/strip.png   frames of the three, as the README's Animating section shows them"
