#!/usr/bin/env bash
# Resident memory of the application around a burst of clients that never
# read their answers: starts kelR27N on the simulated board in a temporary
# root and runs bench_client_memory against it; further options go to it.
#   bench/client_memory.sh BUILD_DIR [--clients N] [--requests R] [--frames F]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
start_app "$1" 8  # the sending card comes up in about 4 s
shift
"$build/bench/bench_client_memory" --port "$port" --pid "$pid" "$@"
