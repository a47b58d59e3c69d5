#!/usr/bin/env bash
# The main job: the stand-in host loads the plug-in and applies an effect's preset to a picture.
#
#   ./run.sh                                   the sample scene, Chromatic Aberration "Cheap Lens"
#   ./run.sh --filter Blur --preset Medium     another preset of the shipped catalogue
#   ./run.sh PICTURE [OUTPUT]                  your own picture (PNG of 8 or 16 bits, or JPEG)
#   ./run.sh --params FILE.preset PICTURE      your own preset (preset XML, as the plug-in saves it)
#   --depth 16                                 makes the sample scene 16 bits per channel
#
# Builds what is missing first. Results go to run-output/ unless OUTPUT is given.
set -euo pipefail
cd "$(dirname "$0")"

filter="Chromatic Aberration"
preset="Cheap Lens"
params=""
depth=8
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --filter) filter="${2:?--filter needs a name}"; shift 2 ;;
    --preset) preset="${2:?--preset needs a name}"; shift 2 ;;
    --params) params="${2:?--params needs a file}"; shift 2 ;;
    --depth) depth="${2:?--depth needs 8 or 16}"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1 (--help shows the options)" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
if [ ${#positional[@]} -gt 2 ]; then
  echo "run.sh: give at most one PICTURE and one OUTPUT (--help shows the options)" >&2
  exit 2
fi
if [ -n "$params" ] && [ ! -f "$params" ]; then
  echo "run.sh: no preset file $params" >&2
  exit 2
fi

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build -j "$jobs" --target Vorlix filterhost vorlix_sample vorlix_data

mkdir -p run-output
slug() { printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -cs 'a-z0-9' '-' | sed 's/^-//; s/-$//'; }

if [ ${#positional[@]} -ge 1 ]; then
  input="${positional[0]}"
  if [ ! -f "$input" ]; then
    echo "run.sh: no picture $input" >&2
    exit 2
  fi
  stem=$(basename "${input%.*}")
else
  input="run-output/sample-scene-${depth}bit.png"
  build/bin/vorlix_sample scene "$input" --depth "$depth"
  echo "run.sh: made the sample scene $input"
  stem="sample-scene-${depth}bit"
fi

if [ -z "$params" ]; then
  params="run-output/$(slug "$filter")-$(slug "$preset").preset"
  build/bin/vorlix_sample preset build/bin/data/filters.xml "$filter" "$preset" "$params"
  what="$filter \"$preset\""
else
  what="the preset $params"
fi

if [ ${#positional[@]} -ge 2 ]; then
  output="${positional[1]}"
else
  output="run-output/${stem}-$(slug "${what}").png"
fi

echo "run.sh: applying $what to $input"
status=0
build/bin/filterhost --params "$params" "$input" "$output" || status=$?
case $status in
  0) echo "run.sh: wrote the result to $output" ;;
  1) echo "run.sh: the plug-in rendered nothing (it reported cancel); $output holds the picture unchanged" >&2 ;;
  *) echo "run.sh: the run failed" >&2 ;;
esac
exit $status
