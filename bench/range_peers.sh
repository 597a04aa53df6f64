#!/usr/bin/env bash
# spanlet-host's range renders side by side with the hand-written pipelines they must keep up with,
# in interleaved rounds (peer and ours in turn, the order swapped every round, so the load of a
# shared machine falls on both alike), the load average printed with every round:
#   - a PNG sequence against a cairo + libpng program with the same fast settings (zlib 1,
#     run-length, the Up filter), at one process and at one process per CPU;
#   - raw RGBA on standard output against cairo writing the same bytes, read through a 1 MiB pipe;
#   - .mp4 and .webm against our own raw stream piped into one ffmpeg with the same settings,
#     with the quality of both against the PNG frames (ffmpeg's psnr filter);
#   - two jobs under a two-CPU affinity against one job, and the job count chosen there.
# The peers are built here from bench/peers/ (Debian's cairo, libpng and zlib). The table goes to
# OUT_DIR/range-peers.md and into the README's Performance section, between its markers.
# Usage: bench/range_peers.sh BUILD_DIR [OUT_DIR] [ROUNDS, default 5]
set -euo pipefail
build=${1:?usage: bench/range_peers.sh BUILD_DIR [OUT_DIR] [ROUNDS]}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/out/bench}
rounds=${3:-5}
host="$build/bin/spanlet-host"
[ -x "$host" ] || { echo "range_peers: $host not found; build the release or bench preset first" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "$out/range-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/cairo_peer" "$root/bench/peers/cairo_peer.c" $(pkg-config --cflags --libs cairo libpng zlib)
cc -O2 -o "$work/pipe_reader" "$root/bench/peers/pipe_reader.c"
peer="$work/cairo_peer" reader="$work/pipe_reader"

width=1920 height=1080 frames=120
cpus=$(nproc)  # honours this process's affinity, as render's default does
# A draw-on of LINES lines, every line trimmed alike, as the peer draws it.
project() {
  local p="$work/fan$1.json"
  "$host" new "$p" --size ${width}x${height} --fps 30 --duration $frames -y >/dev/null
  "$host" set "$p" "Additional Lines=$(($1 - 1))" "Line Width=6" "Trim Paths/Enable=on" "Multi-line Stagger=0" >/dev/null
  "$host" key "$p" "Trim Paths/End@0=0" "Trim Paths/End@$((frames - 1))=100" >/dev/null
  echo "$p"
}
for lines in 1 11 101; do project $lines >/dev/null; done

# Seconds a shell command takes, by bash's own clock.
seconds() {
  local t0=$EPOCHREALTIME
  bash -c "$1" >/dev/null 2>&1 || { echo "range_peers: failed: $1" >&2; exit 1; }
  echo "$t0 $EPOCHREALTIME" | awk '{print $2 - $1}'
}

# One comparison: NAME, the peer's command, ours; ROUNDS rounds, each ratio peer ÷ ours (above 1:
# ours is faster) taken within its round. Appends "NAME<TAB>median ratio<TAB>peer s<TAB>ours s".
results="$work/results.tsv"
: >"$results"
compare() {
  local name=$1 theirs=$2 ours=$3 r a b
  : >"$work/pairs"
  for ((r = 0; r < rounds; r++)); do
    clean
    if ((r % 2 == 0)); then a=$(seconds "$theirs"); clean; b=$(seconds "$ours"); else b=$(seconds "$ours"); clean; a=$(seconds "$theirs"); fi
    echo "$a $b" >>"$work/pairs"
    printf '  %-44s round %d: peer %.3f s, ours %.3f s  (load %s)\n' "$name" "$r" "$a" "$b" "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
  python3 - "$name" "$work/pairs" >>"$results" <<'PY'
import statistics, sys
pairs = [tuple(map(float, l.split())) for l in open(sys.argv[2])]
print(f"{sys.argv[1]}\t{statistics.median(a / b for a, b in pairs):.2f}\t{statistics.median(a for a, _ in pairs):.3f}\t{statistics.median(b for _, b in pairs):.3f}")
PY
}
clean() { rm -rf "$work/seq" "$work/peer" && mkdir -p "$work/seq" "$work/peer"; }

echo "range_peers: $(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo | head -1), $cpus CPUs, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for lines in 1 101; do
  compare "PNG sequence, 1 process, $lines lines" "'$peer' png $width $height $lines $frames '$work/peer'" \
    "'$host' render '$work/fan$lines.json' --out '$work/seq/f_[####].png' --jobs 1 -q -y"
  compare "PNG sequence, $cpus processes, $lines lines" \
    "for i in \$(seq 0 $((cpus - 1))); do '$peer' png $width $height $lines $frames '$work/peer' \$i $cpus & done; wait" \
    "'$host' render '$work/fan$lines.json' --out '$work/seq/f_[####].png' --jobs $cpus -q -y"
done
for jobs in 1 $cpus; do
  compare "raw RGBA to a pipe, $jobs job(s), 11 lines" "'$peer' raw $width $height 11 $frames | '$reader'" \
    "'$host' render '$work/fan11.json' --out - --format rgba --jobs $jobs -q | '$reader'"
done

# Video: one ffmpeg fed by our stream, with the arguments render itself gives ffmpeg, against render.
mp4args="-vf 'premultiply=inplace=1,pad=ceil(iw/2)*2:ceil(ih/2)*2,format=yuv420p' -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -movflags +faststart -f mp4"
webmargs="-c:v libvpx-vp9 -pix_fmt yuva420p -b:v 0 -crf 30 -row-mt 1 -f webm"
rawin="-hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt rgba -video_size ${width}x${height} -framerate 30/1 -i pipe:0"
for kind in mp4 webm; do
  args=$mp4args; [ $kind = webm ] && args=$webmargs
  compare "$kind, $cpus CPUs" "'$host' render '$work/fan11.json' --out - --format rgba -q | ffmpeg $rawin $args -y '$work/one.$kind'" \
    "'$host' render '$work/fan11.json' --out '$work/ours.$kind' -q -y"
done

# Quality against the PNG frames: the chunked video (all CPUs) and a single encoder run (--jobs 1).
mkdir -p "$work/frames"
"$host" render "$work/fan11.json" --out "$work/frames/f_[####].png" -q -y
"$host" render "$work/fan11.json" --out "$work/single.mp4" --jobs 1 -q -y
"$host" render "$work/fan11.json" --out "$work/single.webm" --jobs 1 -q -y
quality="$work/quality.tsv"
: >"$quality"
for video in ours.mp4 single.mp4 ours.webm single.webm; do
  case $video in
    *.webm) dec="-c:v libvpx-vp9" fmt=yuva420p ref="format=yuva420p" ;;
    *) dec="" fmt=yuv420p ref="premultiply=inplace=1,format=yuv420p" ;;
  esac
  ffmpeg -v error $dec -i "$work/$video" -framerate 30 -i "$work/frames/f_%04d.png" -filter_complex \
    "[0:v]settb=1/30,setpts=N,format=$fmt[a];[1:v]settb=1/30,setpts=N,$ref[b];[a][b]psnr=shortest=1:stats_file=$work/$video.psnr" \
    -f null - 2>/dev/null
  python3 - "$video" "$work/$video.psnr" "$(stat -c %s "$work/$video")" >>"$quality" <<'PY'
import math, sys
dbs, mses = [], []
for line in open(sys.argv[2]):
    f = dict(w.split(":", 1) for w in line.split() if ":" in w)
    dbs.append(100.0 if f["psnr_avg"] == "inf" else float(f["psnr_avg"]))
    mses.append(float(f["mse_avg"]))
mse = sum(mses) / len(mses)
overall = 10 * math.log10(255 * 255 / mse) if mse > 0 else 100.0
print(f"{sys.argv[1]}\t{overall:.2f}\t{sum(dbs) / len(dbs):.2f}\t{min(dbs):.2f}\t{len(dbs)}\t{int(sys.argv[3]) / 1024:.0f}")
PY
done

# Scaling under a two-CPU affinity, and the job count render picks there by itself. The two CPUs
# are the idlest of this process's in a half-second look at /proc/stat, since a neighbour's build
# on one of them would be measured instead.
pair=$(python3 - <<'PY'
import os, time
def idle():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            out[int(f[0][3:])] = (int(f[4]) + int(f[5]), sum(map(int, f[1:])))
    return out
a = idle(); time.sleep(0.5); b = idle()
mine = os.sched_getaffinity(0)
share = {c: (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in b if c in mine}
print(",".join(str(c) for c in sorted(sorted(share, key=share.get, reverse=True)[:2])))
PY
)
two="taskset -c $pair"
compare "PNG sequence, 2 CPUs: 1 job (peer) vs 2 jobs" \
  "$two '$host' render '$work/fan11.json' --out '$work/seq/f_[####].png' --jobs 1 -q -y" \
  "$two '$host' render '$work/fan11.json' --out '$work/seq/f_[####].png' --jobs 2 -q -y"
clean
default_jobs=$($two "$host" render "$work/fan11.json" --frames 0-9 --out "$work/seq/f_[####].png" --json -y |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["jobs"])')

python3 - "$results" "$quality" "$cpus" "$default_jobs" "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)" >"$out/range-peers.md" <<'PY'
import sys
results = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
quality = [l.rstrip("\n").split("\t") for l in open(sys.argv[2])]
cpus, default_jobs, rounds, load = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
print(f"1920x1080, 120 frames of a draw-on, {cpus} CPUs, {rounds} interleaved rounds, load average at the end {load}.")
print("Ratio: the peer's time over ours, the median of the rounds' ratios (above 1: ours is faster).\n")
print("| comparison | ours ÷ peer speed | peer s | ours s |")
print("|---|--:|--:|--:|")
for name, ratio, a, b in results:
    if name.startswith("PNG sequence, 2 CPUs"):
        name, ratio = "2 jobs under a 2-CPU affinity: efficiency (1 job's time ÷ 2 × 2 jobs')", f"{float(ratio) / 2:.2f}"
    print(f"| {name} | {ratio} | {a} | {b} |")
print(f"| default --jobs under a 2-CPU `taskset` | {default_jobs} | | |")
print("\nQuality against the PNG frames (ffmpeg's psnr filter; WebM with its alpha plane), the chunked video")
print("(all CPUs) beside one encoder run (`--jobs 1`):\n")
print("| video | PSNR dB | mean of frames dB | worst frame dB | frames | KiB |")
print("|---|--:|--:|--:|--:|--:|")
names = {"ours.mp4": ".mp4, chunks", "single.mp4": ".mp4, one run", "ours.webm": ".webm, chunks", "single.webm": ".webm, one run"}
for video, overall, mean, worst, n, kib in quality:
    print(f"| {names[video]} | {overall} | {mean} | {worst} | {n} | {kib} |")
PY
cat "$out/range-peers.md"

# Into the README, between the markers; the rest of the file stays as it is.
python3 - "$root/README.md" "$out/range-peers.md" <<'PY'
import sys
readme, table = sys.argv[1], open(sys.argv[2]).read().strip()
text = open(readme).read()
begin, end = "<!-- range peers: bench/range_peers.sh writes this table -->", "<!-- end of range peers -->"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    text = head + begin + "\n" + table + "\n" + end + rest.split(end, 1)[1]
    open(readme, "w").write(text)
    print(f"range_peers: the table is in {readme}")
else:
    print(f"range_peers: {readme} has no markers for the table; it is in {sys.argv[2]}")
PY
