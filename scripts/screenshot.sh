#!/usr/bin/env bash
# Takes a picture of the plug-in's main window under a virtual X server, for review:
#   scripts/screenshot.sh [--filter NAME] [OUTPUT.png] [WIDTHxHEIGHT]
#                         [--compare none|side|hsplit|vsplit|ab] [--zoom PERCENT|fit]
#                         [--preset FILTER/PRESET] [--mask] [--narrow-parameters]
#                         [--font-scale FACTOR]
# (--filter NAME shows that catalogue filter's parameters; --narrow-parameters gives the
# Parameters dock its least width; --font-scale 1.5 a font half as large again.)
# Builds what it needs in build/ and installs Xvfb when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
filter_args=()
if [ "${1:-}" = "--filter" ]; then
  filter_args=(--filter "$2")
  shift 2
fi
output=${1:-window.png}
size=${2:-1280x800}
shift $(( $# > 2 ? 2 : $# ))

if ! command -v xvfb-run >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends xvfb xauth
fi

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C build windowShot
xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb build/bin/windowShot "${filter_args[@]}" "$output" "$size" "$@"
echo "Wrote $output"
