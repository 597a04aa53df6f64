#!/usr/bin/env bash
# Runs the benchmarks of a release build with JSON output into out/bench/, prints the ratio table, makes the plot.
# Usage: scripts/bench.sh BUILD_DIR [spanlet_bench arguments, e.g. --benchmark_filter=default]
# With BEFORE=REV (a git revision, e.g. make bench BEFORE=e753445) it also builds that revision in a
# temporary folder outside the tree and times both builds' whole render commands in turns
# (scripts/bench-cli.sh), the table appended to out/bench/table.md.
set -euo pipefail

build=${1:?usage: scripts/bench.sh BUILD_DIR [spanlet_bench arguments]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out/bench
bin=$build/bin/spanlet_bench
if [ ! -x "$bin" ]; then
  echo "bench: $bin not found; configure and build with the bench preset first (make bench does both)" >&2
  exit 1
fi
mkdir -p "$out"

# The figures only mean something next to the machine they came from.
cpu=$(sed -n 's/^model name[[:space:]]*:[[:space:]]*//p' /proc/cpuinfo 2>/dev/null | head -1)
[ -n "$cpu" ] || cpu=$(sysctl -n machdep.cpu.brand_string 2>/dev/null || uname -m)
cpu=${cpu//,/ }

"$bin" --benchmark_out="$out/bench.json" --benchmark_out_format=json \
  --benchmark_context="cpu_model=$cpu,os=$(uname -sr)" "$@"
# The Debian matplotlib lives with the system interpreter, which a user's own python3 may shadow.
py=python3
if ! "$py" -c "import matplotlib" 2>/dev/null && [ -x /usr/bin/python3 ]; then py=/usr/bin/python3; fi
"$py" "$root/scripts/plot_bench.py" "$out/bench.json" --table "$out/table.md" --plot "$out/performance.png"
echo "bench: wrote $out/bench.json, $out/table.md and $out/performance.png"
# The animated range render: whole commands, so it needs the tool, ffmpeg and time rather than the harness.
"$root/scripts/bench_animation.sh" "$build" "$out/animation"
# Ranges beside hand-written pipelines built here; its table goes into the README.
"$root/bench/range_peers.sh" "$build" "$out"
# The frei0r plugin in ffmpeg against render, whole commands in turns.
"$root/bench/frei0r_speed.sh" "$build/bin" | tee "$out/frei0r.md"

if [ -n "${BEFORE:-}" ]; then
  old=$(mktemp -d)
  trap 'rm -rf "$old"' EXIT
  git -C "$root" archive "$BEFORE" | tar -x -C "$old"
  cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPANLET_BUILD_TESTS=OFF >/dev/null
  cmake --build "$old/build" -j "${JOBS:-$(nproc)}" --target spanlet-host Spanlet >/dev/null
  {
    echo
    echo "Whole render commands, $BEFORE (before) against this build (after):"
    echo
    "$root/scripts/bench-cli.sh" "$old/build/bin" "$build/bin"
  } | tee -a "$out/table.md"
fi
