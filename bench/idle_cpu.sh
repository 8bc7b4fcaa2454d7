#!/usr/bin/env bash
# CPU use of the idle application: starts kelR27N on the simulated board in a
# temporary root, lets it settle, and measures its CPU time over a span.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
span=${2:-10}
start_app "$1" 8  # the sending card comes up in about 4 s
ticks() {
    local total=0
    for task in /proc/"$pid"/task/*; do
        read -r -a f < "$task/stat"
        total=$((total + f[13] + f[14]))
    done
    echo "$total"
}
before=$(ticks)
sleep "$span"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v d=$((after - before)) -v hz="$hz" -v s="$span" \
    'BEGIN { printf "idle CPU over %d s: %.2f%% of one core\n", s, 100 * d / hz / s }'
