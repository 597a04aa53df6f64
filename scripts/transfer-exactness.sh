#!/usr/bin/env bash
# Checks the host's compositing against the integer formula on all 2^32 cases of each opacity
# (the module composites at 255), in a release build. make test checks every 2039th case.
# Usage: scripts/transfer-exactness.sh [OPACITIES, default 255] [BUILD_DIR, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
opacities=${1:-255}
build=${2:-$root/build/release}
"$root/scripts/install-deps.sh" build
cmake --preset release -S "$root" >/dev/null
cmake --build "$build" --target transfer_exactness -j "${JOBS:-$(nproc)}"
"$build/bin/transfer_exactness" --stride 1 --opacity "$opacities"
