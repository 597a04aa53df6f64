#!/usr/bin/env bash
# Times whole `spanlet-host render` commands of two builds in turns (A B A B ...), at 1080p and 4K
# with 1, 100 and 1000 lines, and prints a table: each build's median wall time, the median of the
# ratios taken pair by pair (so the machine's drift cancels), and the newer build's phases as its
# --timing reports them. Usage: scripts/bench-cli.sh OLD_BIN_DIR NEW_BIN_DIR [ROUNDS, default 7]
set -euo pipefail
old="${1:?usage: bench-cli.sh OLD_BIN_DIR NEW_BIN_DIR [ROUNDS]}/spanlet-host"
new="${2:?usage: bench-cli.sh OLD_BIN_DIR NEW_BIN_DIR [ROUNDS]}/spanlet-host"
rounds=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds from bash itself: no process started to read the clock.

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "| Frame | Lines | Before ms | After ms | After ÷ before | After: start-up | buffers | render | encode and write |"
echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|"
for size in 1920x1080 3840x2160; do
  for lines in 0 99 999; do
    args=(render --size "$size" --set "Additional Lines=$lines")
    : >"$work/old" && : >"$work/new" && : >"$work/ratio" && : >"$work/phases"
    "$old" "${args[@]}" --out "$work/o.png" >/dev/null   # warm-up: the file cache, the module
    "$new" "${args[@]}" --out "$work/n.png" >/dev/null
    for ((r = 0; r < rounds; r++)); do
      t0=${EPOCHREALTIME/[.,]/}; "$old" "${args[@]}" --out "$work/o.png" >/dev/null; t1=${EPOCHREALTIME/[.,]/}
      "$new" "${args[@]}" --out "$work/n.png" --timing >"$work/timing"; t2=${EPOCHREALTIME/[.,]/}
      a=$((t1 - t0)); b=$((t2 - t1))
      echo "$a" >>"$work/old"; echo "$b" >>"$work/new"
      awk -v a="$a" -v b="$b" 'BEGIN {print b / a}' >>"$work/ratio"
      sed -n 's/^phases: start-up \([0-9.]*\) ms, buffers \([0-9.]*\) ms, render \([0-9.]*\) ms, encode and write \([0-9.]*\) ms$/\1 \2 \3 \4/p' \
        "$work/timing" >>"$work/phases"
    done
    phase() { cut -d' ' -f"$1" "$work/phases" | median; }
    printf "| %s | %d | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %.1f |\n" "$size" $((lines + 1)) \
      "$(median <"$work/old" | awk '{print $1 / 1000}')" "$(median <"$work/new" | awk '{print $1 / 1000}')" \
      "$(median <"$work/ratio")" "$(phase 1)" "$(phase 2)" "$(phase 3)" "$(phase 4)"
  done
done
echo
echo "Medians of $rounds rounds each; ms are whole commands' wall times; the phases are measured inside the newer process."
