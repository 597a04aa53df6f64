#!/usr/bin/env bash
# Runs each fuzz target for SECONDS from the seed corpus; exits non-zero if any target found something.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
# FUZZ_JOBS=N runs N processes per target (default 1); FUZZ_TARGETS="fuzz_render" picks targets;
# FUZZ_TIMEOUT=S makes an input running longer than S seconds a finding (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
jobs=${FUZZ_JOBS:-1}
targets=${FUZZ_TARGETS:-"fuzz_render fuzz_controls"}
out=out/fuzz
mkdir -p "$out"

declare -A seeds=([fuzz_render]=fuzz/corpus/render [fuzz_controls]=fuzz/corpus/controls)
status=0
summary=()
for target in $targets; do
  binary=$build/bin/$target
  [[ -x $binary ]] || { echo "fuzz.sh: $binary is not built (make fuzz builds it)" >&2; exit 2; }
  # New inputs go to a working corpus, so the one in the repository stays the small seed set.
  work=$build/corpus/$target
  mkdir -p "$work"
  log=$out/$target.log
  rm -f "$out/$target".job*.log
  echo "== $target: $seconds s, $jobs process(es), log $log"
  # A frame rendering longer than -timeout is a finding too. A 4096x4096 frame takes about a second
  # under the sanitizers, but a thousand wide dashed arcs keep cairo's stroker busy for nearly a
  # minute even on a small frame: that is cairo's own work, hence the generous limit.
  args=(-max_total_time="$seconds" -timeout=${FUZZ_TIMEOUT:-300} -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$out/$target-" "$work" "${seeds[$target]}")
  set +e
  if [[ $jobs -gt 1 ]]; then
    # Each process fuzzes on its own and shares new inputs through the working corpus.
    for ((j = 1; j <= jobs; ++j)); do
      "$binary" "${args[@]}" >"$out/$target.job$j.log" 2>&1 &
    done
    rc=0
    for job in $(jobs -p); do wait "$job" || rc=$?; done
    cat "$out/$target".job*.log >"$log"
  else
    "$binary" "${args[@]}" >"$log" 2>&1
    rc=$?
  fi
  set -e
  # A target that died before libFuzzer printed its totals leaves no count, which is not an error here.
  runs=$( { grep -h '^stat::number_of_executed_units' "$log" || true; } | awk '{s += $2} END {print s + 0}')
  if [[ $rc -ne 0 ]]; then
    echo "$target: FINDING after $runs executions; see $log" >&2
    grep -h -m3 -E 'broken promise|ERROR|SUMMARY' "$log" >&2 || true
    # Slow inputs are saved as they come and are not findings; the last unit written is.
    { grep -h -o 'Test unit written to .*' "$log" || true; } | { grep -v -- '-slow-unit-' || true; } | tail -1 >&2
    status=1
  fi
  summary+=("$target: $runs executions in ${seconds} s x $jobs process(es), corpus $(ls "$work" | wc -l) inputs")
done
printf '%s\n' "${summary[@]}"
exit $status
