#!/usr/bin/env bash
# Renders many frames with two builds of spanlet-host and checks that their PNGs decode to the same
# pixels (and, for the second build, that every --png-compression does too). Decoding is ffmpeg's,
# so neither build's own reader judges its writer.
# Usage: scripts/compare-renders.sh OLD_BIN_DIR NEW_BIN_DIR [WORK_DIR]
set -euo pipefail
old="${1:?usage: compare-renders.sh OLD_BIN_DIR NEW_BIN_DIR [WORK_DIR]}/spanlet-host"
new="${2:?usage: compare-renders.sh OLD_BIN_DIR NEW_BIN_DIR [WORK_DIR]}/spanlet-host"
work="${3:-$(mktemp -d)}"
mkdir -p "$work"
command -v ffmpeg >/dev/null || { echo "compare-renders: needs ffmpeg" >&2; exit 1; }

pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgba - | sha256sum | cut -d' ' -f1; }

# Input layers: a pattern whose alpha runs through every value, and an opaque one.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=640x360,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*3+Y,256)'" \
  -frames:v 1 "$work/alpha-layer.png"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080,format=rgba" -frames:v 1 "$work/opaque-layer.png"

cases=(
  "--size 1x1"
  "--size 7x3"
  "--size 64x48 --row-padding 12"
  "--size 333x77 --row-padding 3"
  ""
  "--size 3840x2160"
  "--downsample 1/2"
  "--downsample 2/3 --size 1001x999"
  "--set Mode=Arc --set Symmetrical=on --set Additional_Lines=7"
  "--set Mode=Pipe --set Symmetrical=on --set Trim_Paths/Enable=on --set Trim_Paths/Start=15 --set Trim_Paths/End=85"
  "--set Additional_Lines=100"
  "--set Additional_Lines=1000 --size 3840x2160"
  "--set Additional_Lines=1000 --set Trim_Paths/Enable=on --set Multi-line_Stagger=70 --set Easing=Quart"
  "--set Enable_Gradient=on --set Gradient_Type=Radial --set Line_Width=60 --set Additional_Lines=4"
  "--set Enable_Gradient=on --set Start_Opacity=30 --set End_Opacity=80 --set Line_Width=40"
  "--set Enable_Dash=on --set Dash=30 --set Gap=18 --set Stroke/Enable=on --set Stroke/Width=8 --set Cap_Style=Projecting"
  "--set Handles/Enable=on --set Handles/Stroke_Width=3 --set Opacity=55"
  "--set Line_Width=400 --set Opacity=37"
  "--input ALPHA --set Composite_Over_Original=on"
  "--input ALPHA --set Composite_Over_Original=on --set Opacity=40 --set Line_Width=80"
  "--input ALPHA --set Composite_Over_Original=on --downsample 1/3 --row-padding 8"
  "--input ALPHA --size 1920x1080 --set Composite_Over_Original=on --set Additional_Lines=30"
  "--input OPAQUE --set Composite_Over_Original=on --set Enable_Gradient=on --set Line_Width=90"
  "--input OPAQUE --size 4000x3000 --set Composite_Over_Original=on --set Additional_Lines=10"
  "--input OPAQUE --size 640x360 --set Composite_Over_Original=on"
  "--input OPAQUE"
)

same=0
differ=0
i=0
for c in "${cases[@]}"; do
  i=$((i + 1))
  args=()
  for word in $c; do
    word=${word//_/ }
    word=${word//ALPHA/$work/alpha-layer.png}
    word=${word//OPAQUE/$work/opaque-layer.png}
    args+=("$word")
  done
  "$old" render "${args[@]}" --out "$work/$i-old.png" >/dev/null
  "$new" render "${args[@]}" --out "$work/$i-new.png" >/dev/null
  want=$(pixels "$work/$i-old.png")
  got=("$(pixels "$work/$i-new.png")")
  for level in default small; do
    "$new" render "${args[@]}" --png-compression "$level" --out "$work/$i-$level.png" >/dev/null
    got+=("$(pixels "$work/$i-$level.png")")
  done
  ok=1
  for g in "${got[@]}"; do [ "$g" = "$want" ] || ok=0; done
  if [ $ok = 1 ]; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "DIFFERENT: render $c" >&2
  fi
  rm -f "$work/$i-"*.png
done
echo "compare-renders: $same renders decode to the same pixels in both builds and at every compression, $differ differ"
[ $differ = 0 ]
