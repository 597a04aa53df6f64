#!/usr/bin/env bash
# Copies a real tree (src/ or hostsim/), makes a header of its lowest layer include one of its
# highest, and expects check-layers.sh to refuse the copy naming that include. The layers are the
# ones the tree's README declares, so the test follows the order when a folder is added.
# Usage: upward_in_copy.sh CHECK_SCRIPT TREE
set -euo pipefail
check=$1
tree=$2
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$tree"/. "$copy"
order=$(grep -m1 '^Layers, lowest first:' "$copy/README.md" | cut -d: -f2 | tr -d ' ')
lowest=${order%%<*}
highest=${order##*<}
victim=$(cd "$copy" && find "$lowest" -name '*.h' | sort | head -1)
reached=$(cd "$copy" && find "$highest" -name '*.h' | sort | head -1)
[ -n "$victim" ] && [ -n "$reached" ] || { echo "no header in $lowest/ or $highest/ of $tree" >&2; exit 1; }
echo "#include \"$reached\"" >>"$copy/$victim"
line=$(wc -l <"$copy/$victim")
if out=$("$check" "$copy" 2>&1); then
  echo "check-layers passed a copy of $tree where $victim includes $reached" >&2
  exit 1
fi
expected="$victim:$line: $lowest includes $reached from the higher layer $highest"
grep -qF "$expected" <<<"$out" || { echo "expected \"$expected\", got: $out" >&2; exit 1; }
echo "refused: $expected"
