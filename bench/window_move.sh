#!/usr/bin/env bash
# Window move latency on the simulated board: starts kelR27N in a temporary
# root, lets it settle, then runs bench_window_move against it.
#   bench/window_move.sh BUILD_DIR [MOVES]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
moves=${2:-200}
start_app "$1" 3
"$build/bench/bench_window_move" --port "$port" --root "$root" --moves "$moves"
