#!/usr/bin/env bash
# The main job: the stand-in host applies an effect to a picture.
set -euo pipefail
cd "$(dirname "$0")"

if [ ! -f host/CMakeLists.txt ]; then
  echo "run.sh: the plug-in entry (Vorlix.8bf) is not built yet, so the stand-in host has nothing to load;" \
       "the effect library, the stand-in host (build/bin/filterhost) and their tests exist so far (./test.sh runs them)." >&2
  exit 2
fi
