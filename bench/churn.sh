#!/usr/bin/env bash
# A working PC tool under connection churn: starts kelR27N on the simulated
# board in a temporary root and runs bench_churn against it; further options
# go to it (--seconds S --rate R --hold H --poll-ms M). With --reference APP
# the same run first measures that application binary (an older build, for a
# before/after figure), then BUILD_DIR's, both with BUILD_DIR's bench program.
#   bench/churn.sh BUILD_DIR [--reference APP] [OPTIONS...]
set -euo pipefail
dir=$1
shift
reference=
if [ "${1:-}" = "--reference" ]; then
    reference=$2
    shift 2
fi
measure() {
    (
        export KEL_APP=$1
        shift
        source "$(dirname "$0")/start_app.sh"
        start_app "$dir" 3
        "$build/bench/bench_churn" --port "$port" --root "$root" "$@"
    )
}
if [ -n "$reference" ]; then
    echo "== reference: $reference"
    measure "$reference" "$@"
fi
echo "== $dir/kelR27N"
measure "$dir/kelR27N" "$@"
