#!/usr/bin/env bash
# Throughput of the one-machine Slurm farm against one local `render --jobs N`, on the same
# 240-frame 1080p animated sequence, for chunks of 1, 10 and 50 frames. Writes OUT/table.md.
#
# Usage: scripts/farm-bench.sh [BIN] [OUT] [ROUNDS]   (default: build/release/bin out/farm-bench 3; run as
#        root: it brings up its own cluster with scripts/slurm-local.sh and stops it at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build/release/bin}" && pwd)
out=${2:-out/farm-bench}
host=$bin/spanlet-host
[ -x "$host" ] || { echo "farm-bench: no $host (make release first)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cluster=$out/cluster
cores=$(nproc)
frames=240
rounds=${3:-3}

trap 'scripts/slurm-local.sh down "$cluster" >/dev/null 2>&1 || true' EXIT
scripts/slurm-local.sh up "$cluster" --owner $$ >/dev/null
export SLURM_CONF=$cluster/slurm.conf

# A fan of lines drawing on with stagger and easing, 1080p, 240 frames at 30 fps.
shot=$out/shot.json
"$host" new "$shot" --size 1920x1080 --duration $frames >/dev/null
"$host" set "$shot" "Trim Paths/Enable=on" "Additional Lines=10" "Multi-line Stagger=50" "Style/Line Width=8" >/dev/null
"$host" key "$shot" "Trim Paths/End@0=0" "Trim Paths/End@$((frames - 1))=100" --interpolation ease >/dev/null

now() { date +%s.%N; }

# Each farm run right after a local run, so their ratio is taken while the machine is as loaded.
: >"$out/times"
for round in $(seq "$rounds"); do
for chunk in 1 10 50; do
  echo "farm-bench: round $round: local render --jobs $cores, then the farm in chunks of $chunk"
  dir=$out/$round/local$chunk
  mkdir -p "$dir"
  t0=$(now)
  "$host" render "$shot" --frames 0-$((frames - 1)) --jobs "$cores" --quiet --json --out "$dir/f_[####].png" \
    >"$dir/report.json"
  t1=$(now)
  echo "$round local$chunk $t0 $t1" >>"$out/times"

  dir=$out/$round/chunk$chunk
  t0=$(now)
  "$host" farm slurm "$shot" --frames 0-$((frames - 1)) --chunk $chunk --out "$dir/f_[####].png" >/dev/null
  job=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["jobs"][0]["id"])' "$dir/farm-1.json")
  while squeue -h -r -j "$job" -o %T 2>/dev/null | grep -qvE '^(COMPLETED|CANCELLED|FAILED|TIMEOUT)$'; do sleep 0.05; done
  t1=$(now)
  echo "$round chunk$chunk $t0 $t1" >>"$out/times"
done
done

python3 - "$out" "$cores" "$frames" "$rounds" <<'EOF' | tee "$out/table.md"
import glob, json, os, platform, statistics, sys
out, cores, frames, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
times = {}
for line in open(os.path.join(out, "times")):
    r, name, t0, t1 = line.split()
    times[(int(r), name)] = (float(t0), float(t1))

def first_frame(folder, t0):
    return min(os.stat(f).st_mtime for f in glob.glob(os.path.join(folder, "f_*.png"))) - t0

print(f"Machine: {platform.machine()}, {cores} CPUs (shared); {frames} frames of 1920x1080; the farm: a one-machine "
      f"Slurm cluster of {cores} CPUs, one CPU a task.\n")
print("| Chunk | Tasks | Farm frames/s | Local frames/s | Farm / local | Submission to first task s | "
      "Submission to first frame s | Task start-up ms | Tasks started per s |")
print("|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
def farm_round(r, chunk):
    l0, l1 = times[(r, f"local{chunk}")]
    folder = os.path.join(out, str(r), f"chunk{chunk}")
    t0, t1 = times[(r, f"chunk{chunk}")]
    starts, startup = [], []
    for report in glob.glob(os.path.join(folder, "farm-1-chunk*-job*.json")):
        ms = sum(f["ms"] for f in json.load(open(report))["frames"])
        rec = dict(w.split("=", 1) for w in open(report[:-5] + ".task").read().split() if "=" in w)
        starts.append(float(rec["start"]))
        startup.append((float(rec["end"]) - float(rec["start"])) * 1000 - ms)
    starts.sort()
    rate = (len(starts) - 1) / (starts[-1] - starts[0]) if len(starts) > 1 and starts[-1] > starts[0] else float("nan")
    fps, local_fps = frames / (t1 - t0), frames / (l1 - l0)
    return [len(starts), fps, local_fps, fps / local_fps, starts[0] - t0, first_frame(folder, t0),
            statistics.mean(startup), rate]

for chunk in (1, 10, 50):
    rows = [farm_round(r, chunk) for r in range(1, rounds + 1)]
    m = [statistics.median(col) for col in zip(*rows)]
    print(f"| {chunk} | {m[0]:.0f} | {m[1]:.1f} | {m[2]:.1f} | {m[3]:.2f} ({min(r[3] for r in rows):.2f}-{max(r[3] for r in rows):.2f}) | "
          f"{m[4]:.2f} | {m[5]:.2f} | {m[6]:.0f} | {m[7]:.1f} |")
print(f"\nMedians over {rounds} rounds; farm / local is the median of the ratios taken within each round (range in "
      "brackets). Farm frames/s: the frames over the time from `farm slurm` to the last task's end; local: `render --jobs "
      f"{cores}` into a PNG sequence just before. Task start-up: a task's own time minus its frames' render time "
      "(process start, module and parameter set-up, claims, report). Tasks started per s: how fast Slurm "
      "dispatched the array's tasks (first start to last).")
EOF
echo "farm-bench: table in $out/table.md"
