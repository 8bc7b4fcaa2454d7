#!/usr/bin/env bash
# Runs the Google Benchmark programs of a build and fails when one of them
# fails or reports an error for a benchmark (a skipped measurement is no
# measurement: it must not pass unnoticed).
#   bench/run.sh BUILD_DIR [PROGRAM...] [-- BENCHMARK_OPTIONS...]
# Without programs: every one of them. The panel benchmarks run offscreen.
set -uo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [PROGRAM...] [-- BENCHMARK_OPTIONS...]}
shift
programs=()
while (($#)) && [[ $1 != -- ]]; do
    programs+=("$1")
    shift
done
[[ ${1:-} == -- ]] && shift
options=("$@")
if ((${#programs[@]} == 0)); then
    programs=(bench_scaler bench_canvas bench_codec bench_roundtrip bench_led bench_upgrade
              bench_mapping bench_recovery bench_panel)
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=()
for p in "${programs[@]}"; do
    exe="$build/bench/$p"
    if [[ ! -x $exe ]]; then
        echo "bench/run.sh: $exe is not built" >&2
        failed+=("$p (not built)")
        continue
    fi
    echo "== $p"
    "$exe" --benchmark_out="$out/$p.json" --benchmark_out_format=json "${options[@]}"
    status=$?
    if ((status != 0)); then
        failed+=("$p (exit $status)")
    elif grep -q '"error_occurred": true' "$out/$p.json"; then
        failed+=("$p: $(grep -o '"error_message": "[^"]*"' "$out/$p.json" | sort -u | tr '\n' ' ')")
    fi
done
if ((${#failed[@]})); then
    printf 'bench/run.sh: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "bench/run.sh: every benchmark ran clean"
