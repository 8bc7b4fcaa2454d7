#!/usr/bin/env bash
# A read beside other clients' slow requests: starts kelR27N on the simulated
# board in a temporary root and runs bench_slow_neighbours against it. With
# --reference APP the same run first measures that application binary (an
# older build, for a before/after figure), then BUILD_DIR's, both with
# BUILD_DIR's bench program.
#   bench/slow_neighbours.sh BUILD_DIR [--reference APP] [--reads N]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
measure_with_reference "$1" 8 bench_slow_neighbours noroot "${@:2}"  # the sending card comes up in about 4 s
