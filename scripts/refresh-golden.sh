#!/usr/bin/env bash
# Rewrites the golden files from the current build; look at what changed before committing.
# Usage: scripts/refresh-golden.sh [BIN_DIR]                      tests/golden/info.json (the registered controls)
#        scripts/refresh-golden.sh --images [BIN_DIR [CASE...]]   tests/golden/<case>.png (default: every case)
# BIN_DIR defaults to build/debug/bin. The golden frame tests never write a golden themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--images" ]]; then
  shift
  bin="${1:-build/debug/bin}"
  [[ $# -gt 0 ]] && shift
  "$bin/spanlet-golden-frames" --module "$bin/Spanlet.so" tests/golden "$@"
  echo "look at every rewritten frame (a failing run left its difference image in $bin/../golden_out)"
  echo "and check it shows what its case says before committing: git status tests/golden"
  exit 0
fi
bin="${1:-build/debug/bin}"
"$bin/spanlet-host" info --json --plugin "$bin/Spanlet.so" > tests/golden/info.json.new
mv tests/golden/info.json.new tests/golden/info.json
echo "wrote tests/golden/info.json; review it with: git diff tests/golden"
