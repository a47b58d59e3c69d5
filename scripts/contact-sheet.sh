#!/usr/bin/env bash
# A contact sheet of one filter, for review: every preset of the filter (those data/filters.xml
# writes out, then those the preset catalogues data/presets/*.xml build, a long series by an even
# sample that holds the filter's default), rendered small on one photograph by the stand-in host
# through the built plug-in, labelled as the plug-in's Presets dock names them and laid out on one
# page by ImageMagick (montage).
#   scripts/contact-sheet.sh [--series N] FILTER [PHOTO] [OUTPUT.png] [WIDTH]
#   scripts/contact-sheet.sh [--series N] --all [PHOTO] [WIDTH]
# PHOTO defaults to ../shared/data/photos/chelsea.png, OUTPUT to contact-sheets/<filter>.png,
# WIDTH (of each small picture) to 240. The photograph itself comes first, as "(original)".
# --series N shows at most N presets of a filter's catalogue-built series (default 12; 0 shows
# none). --all makes one sheet per filter into contact-sheets/.
# Builds what it needs in build/ (the plug-in, the stand-in host and presetList, which writes the
# presets as the plug-in builds them). Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

series=12
if [ "${1:-}" = "--series" ]; then
  series=${2:?"--series needs a number"}
  shift 2
fi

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
cmake --build build -j4 --target Vorlix filterhost presetList vorlix_data >/dev/null

slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/^-//; s/-$//'; }

# The presets as the plug-in builds them from its catalogues, named as its Presets dock names
# them: presetList writes FOLDER/NNN.preset and FOLDER/NNN.name for each.
presets() {
  QT_QPA_PLATFORM=offscreen build/bin/presetList "$@"
}

sheet() {
  local filter=$1 photo=$2 output=$3 width=$4
  local work
  work=$(mktemp -d)
  "$convert" "$photo" -resize "${width}x" -strip "PNG24:$work/input.png"
  presets "$filter" "$work" "$series"
  local args=(-label "(original)" "$work/input.png")
  local count=0
  for params in "$work"/*.preset; do
    [ -e "$params" ] || continue
    local stem=${params%.preset}
    local label
    label=$(cat "$stem.name")
    count=$((count + 1))
    if build/bin/filterhost --params "$params" "$work/input.png" "$stem.png" >/dev/null 2>&1; then
      args+=(-label "$label" "$stem.png")
    else
      echo "contact-sheet.sh: $filter \"$label\" did not render" >&2
    fi
  done
  if [ "$count" -eq 0 ]; then
    echo "contact-sheet.sh: no presets for the filter \"$filter\"" >&2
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
  done < <(presets --filters)
  exit 0
fi
filter=${1:?"usage: scripts/contact-sheet.sh [--series N] FILTER [PHOTO] [OUTPUT.png] [WIDTH]"}
sheet "$filter" "${2:-$photo_default}" "${3:-contact-sheets/$(slug "$filter").png}" "${4:-240}"
