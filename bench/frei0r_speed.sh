#!/usr/bin/env bash
# What the effect costs through ffmpeg and the frei0r plugin against spanlet-host render, both
# writing a raw RGBA stream of a 1080p project of 120 frames into a pipe that cat reads: the
# commands in turns (render, ffmpeg, ffmpeg without the filter, render, ...), and the medians of
# the rounds' ratios, so the machine's drift cancels. render gets --jobs 1: ffmpeg draws with one
# instance of the filter in one process. "ffmpeg alone" is the same command without the filter,
# ffmpeg's own share, which no filter can go below. "ffmpeg to null" is the line with ffmpeg's
# null output, as ffmpeg's filters are usually timed: the source and the filter without the raw
# stream's copies and pipe writes. The goal: ffmpeg's frames per second at least 0.9 times render's.
# Usage: bench/frei0r_speed.sh BIN_DIR [ROUNDS, default 7]   (a release build's bin/)
set -euo pipefail
bin=${1:?usage: bench/frei0r_speed.sh BIN_DIR [ROUNDS]}
tool=$bin/spanlet-host
rounds=${2:-7}
command -v ffmpeg >/dev/null || { echo "frei0r_speed: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Microseconds from bash itself: no process started to read the clock.
now() { echo "${EPOCHREALTIME/[.,]/}"; }

make_project() {
  local p=$work/$1.json
  shift
  "$tool" new "$p" --size 1920x1080 --fps 30 --duration 120 --quiet
  [ $# -eq 0 ] || "$tool" set "$p" "$@" --quiet
  echo "$p"
}

one=$(make_project one)
fan=$(make_project fan "Additional Lines=20" "Line Width=6" "Trim Paths/Enable=on" "Enable Gradient=on" \
  "Symmetrical=on" "Start=600,540" "End=1700,300")
"$tool" key "$fan" "Trim Paths/End@0=5" "Trim Paths/End@119=100" --quiet
over=$(make_project over "Composite Over Original=on" "Additional Lines=5")

echo "| Project (1920x1080, 120 frames) | render fps | ffmpeg fps | ffmpeg alone fps | ffmpeg ÷ render | plugin ms a frame | ffmpeg to null fps | to null ÷ render |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|"
for name in one fan over; do
  project=${!name}
  line=$("$tool" export "$project" --to ffmpeg --out -)
  # The same line with the filter taken out of the chain: ffmpeg's source, time base and output.
  alone=$(sed -E 's/,frei0r=[^ ]*,settb=/,settb=/' <<<"$line")
  [ "$alone" != "$line" ] || { echo "frei0r_speed: the filter could not be cut out of export's line: $line" >&2; exit 1; }
  null=$(sed -E 's/ -f rawvideo -pix_fmt rgba -$/ -f null -/' <<<"$line")
  [ "$null" != "$line" ] || { echo "frei0r_speed: export's line no longer ends in a raw stream: $line" >&2; exit 1; }
  : >"$work/render" && : >"$work/ffmpeg" && : >"$work/alone" && : >"$work/ratio" && : >"$work/plugin"
  : >"$work/null" && : >"$work/nullratio"
  "$tool" render "$project" --out - --format rgba --jobs 1 --quiet | cat >/dev/null   # warm-up
  sh -c "$line" | cat >/dev/null
  for ((r = 0; r < rounds; r++)); do
    t0=$(now); "$tool" render "$project" --out - --format rgba --jobs 1 --quiet | cat >/dev/null; t1=$(now)
    sh -c "$line" | cat >/dev/null; t2=$(now)
    sh -c "$alone" | cat >/dev/null; t3=$(now)
    sh -c "$null"; t4=$(now)
    echo $((t1 - t0)) >>"$work/render"; echo $((t2 - t1)) >>"$work/ffmpeg"; echo $((t3 - t2)) >>"$work/alone"
    # Frames per second go as 1 / time: ffmpeg's over render's is render's time over ffmpeg's.
    awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN {print a / b}' >>"$work/ratio"
    awk -v b=$((t2 - t1)) -v c=$((t3 - t2)) 'BEGIN {print (b - c) / 120000}' >>"$work/plugin"
    echo $((t4 - t3)) >>"$work/null"
    awk -v a=$((t1 - t0)) -v d=$((t4 - t3)) 'BEGIN {print a / d}' >>"$work/nullratio"
  done
  fps() { median <"$work/$1" | awk '{print 120e6 / $1}'; }
  printf "| %s | %.1f | %.1f | %.1f | %.2f | %.2f | %.1f | %.2f |\n" "$name" "$(fps render)" "$(fps ffmpeg)" \
    "$(fps alone)" "$(median <"$work/ratio")" "$(median <"$work/plugin")" "$(fps null)" "$(median <"$work/nullratio")"
done
echo
echo "Medians of $rounds rounds of whole commands, start-up included; the goal is ffmpeg ÷ render >= 0.9."
echo "one: the default line; fan: 21 trimmed, mirrored lines with a gradient; over: 6 lines composited over the layer."
echo "plugin ms a frame: ffmpeg's time less ffmpeg alone's, over 120 frames."
