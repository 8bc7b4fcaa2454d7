#!/usr/bin/env bash
# A read beside other clients' slow requests: starts kelR27N on the simulated
# board in a temporary root and runs bench_slow_neighbours against it. With
# --reference APP the same run first measures that application binary (an
# older build, for a before/after figure), then BUILD_DIR's, both with
# BUILD_DIR's bench program.
#   bench/slow_neighbours.sh BUILD_DIR [--reference APP] [--reads N]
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
        start_app "$dir" 8  # the sending card comes up in about 4 s
        "$build/bench/bench_slow_neighbours" --port "$port" "$@"
    )
}
if [ -n "$reference" ]; then
    echo "== reference: $reference"
    measure "$reference" "$@"
fi
echo "== $dir/kelR27N"
measure "$dir/kelR27N" "$@"
