#!/usr/bin/env bash
# Frames per second of a 1080p, 240-frame animated render to a PNG sequence and to .mp4, at
# --jobs 1 and --jobs = cores, beside the frame's render alone and the encoder alone on the same
# frames, so the table shows what the range loop adds. Wall times are the median of RUNS runs.
# Usage: scripts/bench_animation.sh BUILD_DIR OUT_DIR [RUNS]
set -euo pipefail
build=${1:?usage: bench_animation.sh BUILD_DIR OUT_DIR [RUNS]}
out=${2:?usage: bench_animation.sh BUILD_DIR OUT_DIR [RUNS]}
runs=${3:-3}
host="$build/bin/spanlet-host"
cores=$(nproc)
frames=240
mkdir -p "$out"
work=$(mktemp -d "$out/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

p="$work/fan.json"
"$host" new "$p" --size 1920x1080 --fps 30 --duration $frames >/dev/null
"$host" set "$p" "Style/Color=#22D3EE" "Line Width=6" "Additional Lines=8" "Trim Paths/Enable=on" \
  "Multi-line Stagger=60" "Easing=Quart" "Stroke/Enable=on" "Stroke/Width=3" >/dev/null
"$host" key "$p" "Trim Paths/End@0=0" "Trim Paths/End@200=100" --interpolation ease >/dev/null
"$host" key "$p" "Start@0=200,900" "Start@239=600,500" >/dev/null

# median wall seconds of RUNS runs of a command (a shell string, so pipes work)
wall() {
  local times=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/seq" && mkdir -p "$work/seq"
    local t0 t1
    t0=$(date +%s.%N)
    bash -c "$1" >/dev/null
    t1=$(date +%s.%N)
    times+=("$(python3 -c "print($t1 - $t0)")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

mkdir -p "$work/seq"
# The pieces, from one serial run's own per-frame figures and from ffmpeg alone on the same frames.
"$host" render "$p" --out "$work/seq/f_[####].png" --jobs 1 --json --quiet >"$work/serial.json"
read -r render_ms write_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
n = len(r["frames"])
print(sum(f["render_ms"] for f in r["frames"]) / n, sum(f["write_ms"] for f in r["frames"]) / n)' "$work/serial.json")
"$host" render "$p" --out - --format rgba --jobs "$cores" --quiet >"$work/frames.raw"
encode_s=$(wall "ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt rgba -video_size 1920x1080 -framerate 30/1 -i '$work/frames.raw' -vf \"premultiply=inplace=1,pad=ceil(iw/2)*2:ceil(ih/2)*2,format=yuv420p\" -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -movflags +faststart -f mp4 -y '$work/alone.mp4'")
rm -f "$work/frames.raw"

png1=$(wall "'$host' render '$p' --out '$work/seq/f_[####].png' --jobs 1 --quiet")
pngN=$(wall "'$host' render '$p' --out '$work/seq/f_[####].png' --jobs $cores --quiet")
mp41=$(wall "'$host' render '$p' --out '$work/a.mp4' -y --jobs 1 --quiet")
mp4N=$(wall "'$host' render '$p' --out '$work/a.mp4' -y --jobs $cores --quiet")
raw1=$(wall "'$host' render '$p' --out - --format rgba --jobs 1 --quiet")

python3 - "$frames" "$cores" "$render_ms" "$write_ms" "$encode_s" "$png1" "$pngN" "$mp41" "$mp4N" "$raw1" \
  >"$out/table.md" <<'PY'
import sys
frames, cores = int(sys.argv[1]), int(sys.argv[2])
render, write, encode_s, png1, pngN, mp41, mp4N, raw1 = map(float, sys.argv[3:])
encode = encode_s * 1000 / frames
per = lambda s: s * 1000 / frames
rows = [
    ("render alone (module + host, per frame)", render, None, None),
    ("PNG encode + write alone (per frame)", write, None, None),
    ("x264 alone on the same frames (per frame)", encode, None, None),
    ("raw frames to a pipe, --jobs 1", per(raw1), render, None),
    ("PNG sequence, --jobs 1", per(png1), render + write, None),
    (f"PNG sequence, --jobs {cores}", per(pngN), None, png1 / pngN),
    (".mp4, --jobs 1", per(mp41), render + encode, None),
    (f".mp4, --jobs {cores}", per(mp4N), None, mp41 / mp4N),
]
print(f"1920x1080, {frames} frames, {cores} cores; wall time per frame (median of runs)\n")
print("| what | ms/frame | fps | vs render + encode | speed-up over --jobs 1 |")
print("| --- | --- | --- | --- | --- |")
for name, ms, parts, speedup in rows:
    ratio = f"{ms / parts:.2f}x" if parts else ""
    up = f"{speedup:.1f}x ({speedup / cores:.2f} of cores)" if speedup else ""
    print(f"| {name} | {ms:.1f} | {1000 / ms:.1f} | {ratio} | {up} |")
PY
# What each PNG compression level costs, where the tool offers a choice: time and bytes of the sequence.
if "$host" render --help 2>/dev/null | grep -q -- --png-compression; then
  {
    echo
    echo "| PNG compression (--jobs 1) | ms/frame | MB for $frames frames |"
    echo "| --- | --- | --- |"
    for level in fast default small; do
      s=$(wall "'$host' render '$p' --out '$work/seq/f_[####].png' --jobs 1 --quiet --png-compression $level")
      bytes=$(du -sb "$work/seq" | cut -f1)
      python3 -c "print(f'| $level | {$s * 1000 / $frames:.1f} | {$bytes / 1e6:.1f} |')"
    done
  } >>"$out/table.md"
fi
cat "$out/table.md"
