#!/usr/bin/env bash
# A contact sheet of one filter, for review: every preset that data/filters.xml writes out for
# it, rendered small on one photograph by the stand-in host through the built plug-in, labelled
# and laid out on one page by ImageMagick (montage).
#   scripts/contact-sheet.sh FILTER [PHOTO] [OUTPUT.png] [WIDTH]
# PHOTO defaults to ../shared/data/photos/chelsea.png, OUTPUT to contact-sheets/<filter>.png,
# WIDTH (of each small picture) to 240. The photograph itself comes first, as "(original)".
# --all [PHOTO] [WIDTH] makes one sheet per filter into contact-sheets/.
# Builds what it needs in build/. Needs python3 (to list the presets) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

convert=/usr/bin/convert
montage=/usr/bin/montage
for tool in "$convert" "$montage"; do
  if [ ! -x "$tool" ]; then
    echo "contact-sheet.sh: $tool is missing (apt-get install imagemagick)" >&2
    exit 2
  fi
done

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build -j4 --target Vorlix filterhost vorlix_sample vorlix_data >/dev/null

catalogue=build/bin/data/filters.xml
slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/^-//; s/-$//'; }
presets_of() {
  python3 - "$catalogue" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for f in ET.parse(sys.argv[1]).getroot().iter("filter"):
    if f.get("name") == sys.argv[2] or (sys.argv[2] == "" and f.find("preset") is not None):
        for p in f.iter("preset"):
            print(p.get("name") if sys.argv[2] else f.get("name"))
PY
}

sheet() {
  local filter=$1 photo=$2 output=$3 width=$4
  local work
  work=$(mktemp -d)
  "$convert" "$photo" -resize "${width}x" -strip "PNG24:$work/input.png"
  args=(-label "(original)" "$work/input.png")
  local i=0
  while IFS= read -r preset; do
    i=$((i + 1))
    local params="$work/$i.preset" out="$work/$i.png"
    build/bin/vorlix_sample preset "$catalogue" "$filter" "$preset" "$params"
    if build/bin/filterhost --params "$params" "$work/input.png" "$out" >/dev/null 2>&1; then
      args+=(-label "$preset" "$out")
    else
      echo "contact-sheet.sh: $filter \"$preset\" did not render" >&2
    fi
  done < <(presets_of "$filter")
  if [ "$i" -eq 0 ]; then
    echo "contact-sheet.sh: no written presets for the filter \"$filter\"" >&2
    rm -rf "$work"
    return 2
  fi
  mkdir -p "$(dirname "$output")"
  # A font file of its own: ImageMagick's default font may not be installed.
  local font=()
  for f in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
           /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf; do
    if [ -f "$f" ]; then font=(-font "$f"); break; fi
  done
  "$montage" "${font[@]}" "${args[@]}" -tile 4x -geometry +4+4 -pointsize 12 \
    -background '#202020' -fill white -title "$filter" "$output"
  rm -rf "$work"
  echo "contact-sheet.sh: wrote $output"
}

photo_default=../shared/data/photos/chelsea.png
if [ "${1:-}" = "--all" ]; then
  photo=${2:-$photo_default}
  width=${3:-240}
  while IFS= read -r filter; do
    sheet "$filter" "$photo" "contact-sheets/$(slug "$filter").png" "$width" || true
  done < <(presets_of "")
  exit 0
fi
filter=${1:?"usage: scripts/contact-sheet.sh FILTER [PHOTO] [OUTPUT.png] [WIDTH]"}
sheet "$filter" "${2:-$photo_default}" "${3:-contact-sheets/$(slug "$filter").png}" "${4:-240}"
