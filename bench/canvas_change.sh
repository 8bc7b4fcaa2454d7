#!/usr/bin/env bash
# LED canvas change latency on the simulated board: starts kelR27N in a
# temporary root, then runs bench_canvas_change against it.
#   bench/canvas_change.sh BUILD_DIR [CHANGES]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
changes=${2:-5}
start_app "$1" 1
"$build/bench/bench_canvas_change" --port "$port" --root "$root" --changes "$changes"
