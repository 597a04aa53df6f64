#!/usr/bin/env bash
# Renders docs/frei0r-in-ffmpeg.png, the README's picture of the effect in a real pipeline: ffmpeg's
# moving test pattern, dimmed, as the layer, the spanlet frei0r filter drawing a project over it (Composite
# Over Original, an Arc fan whose trim grows), three frames side by side. Look at it before
# committing it.
# Usage: scripts/frei0r-picture.sh [BIN_DIR, default build/release/bin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
tool=$bin/spanlet-host
plugin=$(cd "$bin/../frei0r" && pwd)
[ -f "$plugin/spanlet.so" ] || { echo "frei0r-picture: no $plugin/spanlet.so; build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

p=$work/over.json
"$tool" new "$p" --size 640x360 --fps 25 --duration 50 --quiet
"$tool" set "$p" "Composite Over Original=on" Mode=Arc "Start=70,310" "End=580,70" \
  "Additional Lines=6" "Line Width=7" "Enable Gradient=on" "Gradient Fill/Start Color=#22D3EE" \
  "Gradient Fill/End Color=#F472B6" "Stroke/Enable=on" "Stroke/Color=#0F172A" "Stroke/Width=4" \
  "Trim Paths/Enable=on" "Multi-line Stagger=40" --quiet
"$tool" key "$p" "Trim Paths/End@0=15" "Trim Paths/End@40=100" --quiet

# The chain export prints (seconds for the filter, rows it need not repack), on testsrc2's frames.
FREI0R_PATH=$plugin ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=s=640x360:r=25,colorchannelmixer=rr=0.4:gg=0.4:bb=0.4,format=rgba" -frames:v 41 \
  -vf "settb=1/25000,setpts=N,frei0r=filter_name=spanlet:filter_params=$p,settb=1/25,setpts=N,select='eq(n\,8)+eq(n\,24)+eq(n\,40)',scale=320:180,tile=3x1:padding=4:color=white" \
  -frames:v 1 -update 1 "$root/docs/frei0r-in-ffmpeg.png"
echo "frei0r-picture: wrote docs/frei0r-in-ffmpeg.png"
