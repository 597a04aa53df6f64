#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing; sudo only when not root.
# Usage: scripts/install-deps.sh [build|bench|fuzz|all]   (default: build)
set -euo pipefail

build_pkgs=(g++ cmake ninja-build make pkg-config libcairo2-dev libpng-dev libgtest-dev libgmock-dev
            libfontconfig-dev fonts-dejavu-core python3
            libcli11-dev nlohmann-json3-dev)
bench_pkgs=(libbenchmark-dev python3 python3-matplotlib)
fuzz_pkgs=(clang libclang-rt-14-dev)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  bench) wanted=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
  fuzz)  wanted=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  all)   wanted=("${build_pkgs[@]}" "${bench_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  *) echo "install-deps: unknown group '$1' (expected build, bench, fuzz or all)" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
