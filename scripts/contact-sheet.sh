#!/usr/bin/env bash
# A contact sheet of one filter, for review: every preset of the filter (those data/filters.xml
# writes out, then those the preset catalogues data/presets/*.xml build, a long series by an even
# sample), rendered small on one photograph by the stand-in host through the built plug-in,
# labelled and laid out on one page by ImageMagick (montage).
#   scripts/contact-sheet.sh [--series N] FILTER [PHOTO] [OUTPUT.png] [WIDTH]
#   scripts/contact-sheet.sh [--series N] --all [PHOTO] [WIDTH]
# PHOTO defaults to ../shared/data/photos/chelsea.png, OUTPUT to contact-sheets/<filter>.png,
# WIDTH (of each small picture) to 240. The photograph itself comes first, as "(original)".
# --series N shows at most N presets of a filter's catalogue-built series (default 12; 0 shows
# none). --all makes one sheet per filter into contact-sheets/.
# Builds what it needs in build/. Needs python3 (to read the catalogues) and ImageMagick.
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
cmake --build build -j4 --target Vorlix filterhost vorlix_data >/dev/null

data=build/bin/data
slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/^-//; s/-$//'; }

# presets.py DATA FILTER SERIES FOLDER: writes FOLDER/NNN.preset (preset XML of two layers, as
# the plug-in records it) and FOLDER/NNN.name for every preset of FILTER, in the catalogue's
# order. With FILTER empty it prints the names of all filters instead.
presets_py() {
  python3 - "$@" <<'PY'
import glob, os, sys, xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

data, name, series, folder = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
filters = ET.parse(os.path.join(data, "filters.xml")).getroot()
if not name:
    for f in filters.iter("filter"):
        print(f.get("name"))
    sys.exit(0)
written, built = [], []
for f in filters.iter("filter"):
    if f.get("name") == name:
        for p in f.iter("preset"):
            written.append((p.get("name"), [(x.get("id"), x.text or "") for x in p.iter("parameter")]))
# The preset catalogues, read by name as the plug-in reads them: "values" give one preset each
# with the fixed values read before them; "range" series follow with all fixed values.
for path in sorted(glob.glob(os.path.join(data, "presets", "*.xml"))):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    for b in root.iter("presetBuilder"):
        if b.get("filter") != name or b.get("dir") or b.get("pattern"):
            continue
        fixed, ranges = {}, []
        for p in b.findall("parameter"):
            pid = p.get("id")
            for child in p:
                if child.tag == "value":
                    fixed[pid] = child.text or ""
                elif child.tag == "values":
                    for i, v in enumerate(child.findall("value")):
                        values = {} if i == 0 and child.get("custom") == "0" else {pid: v.text or ""}
                        values.update(fixed)
                        label = (child.get("prefix") or "") + (v.text or "") + (child.get("suffix") or "")
                        built.append((label, list(values.items())))
                elif child.tag == "range":
                    ranges.append((pid, float(child.get("start") or 0), float(child.get("end") or 0),
                                   max(1, int(child.get("steps") or 0))))
        for pid, start, end, steps in ranges:
            for i in range(steps):
                t = 0 if steps == 1 else i / (steps - 1)
                value = "%g" % (t * (end - start) + start)
                values = {pid: value}
                values.update(fixed)
                built.append(("%s (%s=%s)" % (name, pid.split(".", 1)[1], value), list(values.items())))
if series <= 0:
    built = []
elif len(built) > series:
    built = [built[i * (len(built) - 1) // max(1, series - 1)] for i in range(series)]
for n, (label, values) in enumerate(written + built):
    stem = os.path.join(folder, "%03d" % n)
    with open(stem + ".name", "w") as out:
        out.write(label)
    with open(stem + ".preset", "w") as out:
        out.write('<!DOCTYPE preset>\n<preset>\n <layer name="Original"/>\n <layer name="Current">\n')
        out.write("  <effect filter=%s>\n" % quoteattr(name))
        for pid, text in values:
            out.write("   <parameter id=%s>%s</parameter>\n" % (quoteattr(pid), escape(text)))
        out.write("  </effect>\n </layer>\n</preset>\n")
PY
}

sheet() {
  local filter=$1 photo=$2 output=$3 width=$4
  local work
  work=$(mktemp -d)
  "$convert" "$photo" -resize "${width}x" -strip "PNG24:$work/input.png"
  presets_py "$data" "$filter" "$series" "$work"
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
  done < <(presets_py "$data" "" 0 "")
  exit 0
fi
filter=${1:?"usage: scripts/contact-sheet.sh [--series N] FILTER [PHOTO] [OUTPUT.png] [WIDTH]"}
sheet "$filter" "${2:-$photo_default}" "${3:-contact-sheets/$(slug "$filter").png}" "${4:-240}"
