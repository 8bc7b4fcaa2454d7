#!/usr/bin/env bash
# A working PC tool under connection churn: starts kelR27N on the simulated
# board in a temporary root and runs bench_churn against it; further options
# go to it (--seconds S --rate R --hold H --poll-ms M). With --reference APP
# the same run first measures that application binary (an older build, for a
# before/after figure), then BUILD_DIR's, both with BUILD_DIR's bench program.
#   bench/churn.sh BUILD_DIR [--reference APP] [OPTIONS...]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
measure_with_reference "$1" 3 bench_churn root "${@:2}"
