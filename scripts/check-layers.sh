#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer than its own, when a file sits at a
# tree's top or in a folder no layer names, or when a README's word on what a folder may include
# disagrees with the order. Each tree's order is the line "Layers, lowest first: a < b < c" of its
# README.md, read here and nowhere else, so adding a folder is one edit of that line; a tree may
# also name, in a line "Without cairo: a, b", the layers that must not include cairo. sdk/ is below
# every layer, and a quoted include without a folder must be one of its headers.
# Usage: scripts/check-layers.sh          (every tree and built-on folder below)
#        scripts/check-layers.sh DIR      (one of them; a tree without a README of its own takes src/'s order)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The layered trees; a new one (a top-level folder with a README declaring its layers) is one more word.
trees=(src hostsim)
# Folders of one role built on a tree's lower layers, as frei0r/ is on hostsim's: their README's
# line "Built on: TREE up to LAYER" says which of that tree's layers their files may include.
built=(frei0r)

status=0
complain() {
  echo "$1" >&2
  status=1
}

# The words after "KEY:" on README's first line that starts so, split on '<' or ','.
readme_list() {
  local readme=$1 key=$2 line
  line=$(grep -m1 -E "^$key:" "$readme" 2>/dev/null || true)
  [ -n "$line" ] || return 0
  tr '<,' '  ' <<<"${line#*:}" | tr -s ' ' '\n' | sed '/^$/d'
}

# What a README must say a folder may include: the folders before it, or no other folder.
allowed_text() {
  local rank=$1
  if [ "$rank" -eq 0 ]; then
    echo "no other folder"
  else
    local IFS=,
    echo "${layers[*]:0:rank}" | sed 's/,/, /g'
  fi
}

# A "May include:" line (in a folder's README, or a "- `folder/`" line of the tree's) must say
# what the order allows; a stale one would lead the next reader to the wrong include.
check_may_include() {
  local where=$1 text=$2 rank=$3 said
  said=$(sed -nE 's/.*May include: ([^.]*)\..*/\1/p' <<<"$text")
  [ -n "$said" ] || return 0
  local want
  want=$(allowed_text "$rank")
  [ "$said" = "$want" ] || complain "$where says it may include \"$said\"; the order says \"$want\""
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"]'
check_file() {
  local tree=$1 file=$2 layer=$3 own=$4 line text target other theirs
  while IFS=: read -r line text; do
    [[ $text =~ $include_pattern ]] || continue
    target=${BASH_REMATCH[1]}
    # "../render/x.h" reaches the same layer as "render/x.h": judge it by the folder it names.
    while [[ $target == ./* || $target == ../* ]]; do target=${target#*/}; done
    case $target in
      cairo.h | cairo/*)
        # Tested before the layer folders: <cairo/cairo.h> compiles from the system include path
        # even where the build leaves cairo's own folder out.
        if [[ " ${no_cairo[*]} " == *" $layer "* ]]; then
          complain "${file#"$tree"/}:$line: $layer includes $target; only render may use cairo"
        fi
        ;;
      */*)
        other=${target%%/*}
        theirs=${rank_of[$other]:--1}
        if [ "$theirs" -gt "$own" ]; then
          complain "${file#"$tree"/}:$line: $layer includes $target from the higher layer $other"
        fi
        ;;
      *)
        if [[ $text == *\"* && ! -f $root/sdk/$target ]]; then
          complain "${file#"$tree"/}:$line: $layer includes \"$target\" without the folder it lives in"
        fi
        ;;
    esac
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

check_tree() {
  local tree=${1%/} readme order_from before=$status
  readme=$tree/README.md
  order_from=$readme
  [ -f "$readme" ] || order_from=$root/src/README.md
  mapfile -t layers < <(readme_list "$order_from" "Layers, lowest first")
  mapfile -t no_cairo < <(readme_list "$order_from" "Without cairo")
  if [ "${#layers[@]}" -eq 0 ]; then
    complain "check-layers: $order_from has no line \"Layers, lowest first: a < b < ...\""
    return
  fi
  declare -gA rank_of=()
  local i
  for i in "${!layers[@]}"; do rank_of[${layers[$i]}]=$i; done
  local entry name found=0
  for entry in "$tree"/* "$tree"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    if [ ! -d "$entry" ]; then
      [[ $name == README.md || $name == CMakeLists.txt ]] ||
        complain "check-layers: $name sits at the top of $(basename "$tree")/; every file lives in the folder of its layer"
      continue
    fi
    if [ -z "${rank_of[$name]:-}" ]; then
      complain "check-layers: $(basename "$tree")/$name is no known layer (${layers[*]})"
      continue
    fi
    local own=${rank_of[$name]}
    [ -f "$entry/README.md" ] && check_may_include "$entry/README.md" "$(cat "$entry/README.md")" "$own"
    [ -f "$readme" ] && check_may_include "$readme's line for $name/" "$(grep -E "^- \`$name/\`" "$readme" || true)" "$own"
    while IFS= read -r -d '' file; do
      found=1
      check_file "$tree" "$file" "$name" "$own"
    done < <(find "$entry" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
  done
  [ "$found" -eq 1 ] || complain "check-layers: no sources under $tree"
  [ "$status" -eq "$before" ] && echo "check-layers: $(basename "$tree")/: includes point one way (${layers[*]}, lowest first; sdk below all)"
  return 0
}

# One folder's files against the layers of the tree it is built on: its own headers, that tree's
# layers up to the one named, sdk/.
check_built_on() {
  local folder=${1%/} line tree top before=$status i file own
  line=$(grep -m1 -E '^Built on: [^ ]+ up to [^ .]+' "$folder/README.md" 2>/dev/null || true)
  if [ -z "$line" ]; then
    complain "check-layers: $folder/README.md has no line \"Built on: TREE up to LAYER\""
    return 0
  fi
  read -r tree top <<<"$(sed -E 's/^Built on: ([^ ]+) up to ([^ .]+).*/\1 \2/' <<<"$line")"
  mapfile -t layers < <(readme_list "$root/$tree/README.md" "Layers, lowest first")
  declare -gA rank_of=()
  for i in "${!layers[@]}"; do rank_of[${layers[$i]}]=$i; done
  if [ -z "${rank_of[$top]:-}" ]; then
    complain "check-layers: $folder/README.md builds on $tree's $top, which is no layer of $tree (${layers[*]})"
    return 0
  fi
  own=$(basename "$folder")
  # The folder ranks just above the top layer it may reach, and its own headers with it.
  rank_of[$own]=${rank_of[$top]}
  no_cairo=()
  while IFS= read -r -d '' file; do
    check_file "$folder" "$file" "$own" "${rank_of[$top]}"
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
  [ "$status" -eq "$before" ] && echo "check-layers: $own/: includes only its own headers and $tree's layers up to $top"
  return 0
}

if [ $# -gt 0 ]; then
  if grep -q -E '^Built on:' "$1/README.md" 2>/dev/null; then check_built_on "$1"; else check_tree "$1"; fi
else
  for t in "${trees[@]}"; do check_tree "$root/$t"; done
  for b in "${built[@]}"; do check_built_on "$root/$b"; done
fi
exit "$status"
