#!/usr/bin/env bash
# Renders every built page of the panel in the four languages to
# docs/ui/<zh|en|ru|vn>/<page>.png (or to the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-docs/ui}"
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-release --target panel_tour
QT_QPA_PLATFORM=offscreen build-release/tools/panel_tour/panel_tour "$OUT"
echo "Pages rendered under $OUT"
