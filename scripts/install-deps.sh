#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing; sudo only when not root.
# "test" also brings Chromium, Node.js and the browser tests' npm packages (tests/browser's lockfile),
# Slurm and munge for the farm test's one-machine cluster, and melt and GStreamer for the frei0r
# plugin's tests.
# Usage: scripts/install-deps.sh [build|test|bench|fuzz|all]   (default: build)
set -euo pipefail

build_pkgs=(g++ cmake ninja-build make pkg-config libcairo2-dev libpng-dev libgtest-dev libgmock-dev
            libfontconfig-dev fonts-dejavu-core python3
            libcli11-dev nlohmann-json3-dev libcpp-httplib-dev libxxhash-dev ffmpeg frei0r-plugins-dev)
# Node.js may come from elsewhere than Debian (with its own npm); only a missing one is installed.
browser_pkgs=(chromium)
command -v node >/dev/null || browser_pkgs+=(nodejs)
command -v npm >/dev/null || browser_pkgs+=(npm)
bench_pkgs=(libbenchmark-dev python3 python3-matplotlib)
fuzz_pkgs=(clang libclang-rt-14-dev)
# The tests bring up a one-machine Slurm cluster to render on (scripts/slurm-local.sh).
slurm_pkgs=(slurm-wlm munge)
# The frei0r plugin's tests run it in melt and GStreamer (ffmpeg is in the build's packages):
# videotestsrc is in -base, pngenc and multifilesink in -good, the frei0r element in -bad.
host_pkgs=(melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  test)  wanted=("${build_pkgs[@]}" "${browser_pkgs[@]}" "${slurm_pkgs[@]}" "${host_pkgs[@]}") ;;
  bench) wanted=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
  fuzz)  wanted=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  all)   wanted=("${build_pkgs[@]}" "${browser_pkgs[@]}" "${slurm_pkgs[@]}" "${host_pkgs[@]}" "${bench_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  *) echo "install-deps: unknown group '$1' (expected build, test, bench, fuzz or all)" >&2; exit 2 ;;
esac

# The browser tests' npm packages, exactly as locked; Playwright never downloads a browser here
# (the tests drive Debian's Chromium).
npm_packages() {
  case "${1:-build}" in test|all) ;; *) return 0 ;; esac
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
  # The lockfile copied in once npm ci succeeded says what node_modules holds.
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json" 2>/dev/null; then
    echo "install-deps: npm ci in tests/browser"
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error &&
      cp package-lock.json node_modules/.installed-lock.json)
  fi
}

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "${1:-build}"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing packages ${missing[*]}, and not root and no sudo to install them" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_packages "${1:-build}"
