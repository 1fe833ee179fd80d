#!/usr/bin/env bash
# include_order_bites.sh SOURCE FILE HEADER: copies the tree's rooms, plants
# an include of HEADER in FILE and expects scripts/check-include-order to
# fail on that include and on nothing else.
set -euo pipefail
source_dir=$1 file=$2 header=$3
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$source_dir/rooms.txt" "$copy/"
for folder in $(grep -v '^#' "$source_dir/rooms.txt" | grep -v '^[[:space:]]*$' | cut -d/ -f1 | sort -u); do
  cp -r "$source_dir/$folder" "$copy/"
done
echo "#include \"$header\"" >> "$copy/$file"
if "$source_dir/scripts/check-include-order" "$copy" > "$copy/out"; then
  echo "the check passed a tree with $file including $header"
  exit 1
fi
cat "$copy/out"
[[ $(wc -l < "$copy/out") == 1 ]] && grep -q "^$file includes $header: .* may not reach up to " "$copy/out"
