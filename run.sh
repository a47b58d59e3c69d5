#!/usr/bin/env bash
# The main job: the stand-in host applies an effect to a picture.
set -euo pipefail
cd "$(dirname "$0")"

if [ ! -f filterhost/CMakeLists.txt ]; then
  echo "run.sh: the stand-in host (filterhost) and the plug-in entry are not built yet;" \
       "only the effect library and its tests exist so far (./test.sh runs them)." >&2
  exit 2
fi
