#!/usr/bin/env bash
# Rewrites the golden files from the current build; review `git diff tests/golden` before committing.
# Usage: scripts/refresh-golden.sh [BIN_DIR]   (default: build/debug/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/debug/bin}"
"$bin/spanlet-host" info --json --plugin "$bin/Spanlet.so" > tests/golden/info.json.new
mv tests/golden/info.json.new tests/golden/info.json
echo "wrote tests/golden/info.json; review it with: git diff tests/golden"
