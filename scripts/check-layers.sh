#!/usr/bin/env bash
# Fails when a file of the module includes a header of a higher layer, or cairo where cairo is
# not allowed. Layers, lowest first: support, geometry, render, host; sdk/ is below all of them.
# Usage: scripts/check-layers.sh [SRC_DIR]   (default: the src/ beside this script)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
rank() {
  case $1 in
    support) echo 0 ;; geometry) echo 1 ;; render) echo 2 ;; host) echo 3 ;; *) echo -1 ;;
  esac
}
# Layers that must build without cairo: the geometry only computes paths, the render replays them.
no_cairo="support geometry"
status=0
found=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  own=$(rank "$layer")
  if [ "$own" -lt 0 ]; then
    echo "check-layers: $dir is no known layer (support, geometry, render, host)" >&2
    status=1
    continue
  fi
  while IFS= read -r -d '' file; do
    found=1
    while IFS=: read -r line text; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
      # "../render/x.h" reaches the same layer as "render/x.h": judge it by the folder it names.
      while [[ $target == ./* || $target == ../* ]]; do target=${target#*/}; done
      case $target in
        cairo.h | cairo/*)
          # Tested before the layer folders: <cairo/cairo.h> compiles from the system include path
          # even where the build leaves cairo's own folder out.
          if [[ " $no_cairo " == *" $layer "* ]]; then
            echo "${file#"$src"/}:$line: $layer includes $target; only render may use cairo" >&2
            status=1
          fi
          ;;
        */*)
          other=${target%%/*}
          theirs=$(rank "$other")
          if [ "$theirs" -gt "$own" ]; then
            echo "${file#"$src"/}:$line: $layer includes $target from the higher layer $other" >&2
            status=1
          fi
          ;;
      esac
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if [ "$found" -eq 0 ]; then
  echo "check-layers: no sources under $src" >&2
  exit 1
fi
[ "$status" -eq 0 ] && echo "check-layers: includes point one way (host -> render -> geometry -> support -> sdk)"
exit "$status"
