#!/usr/bin/env bash
# CPU use of the idle application: starts kelR27N on the simulated board in a
# temporary root, lets it settle, and measures its CPU time over a span, with
# each thread's share and wake-ups (context switches) per second.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
span=${2:-10}
start_app "$1" 8  # the sending card comes up in about 4 s
# One line per thread: id name run-time-ns wake-ups. The run time comes from
# schedstat (nanoseconds) where the kernel has it, else from the tick counts.
snapshot() {
    local hz ns
    hz=$(getconf CLK_TCK)
    for task in /proc/"$pid"/task/*; do
        if [[ -r $task/schedstat ]]; then
            read -r ns _ < "$task/schedstat"
        else
            read -r -a f < "$task/stat"
            ns=$(((f[13] + f[14]) * 1000000000 / hz))
        fi
        local wakes
        wakes=$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")
        echo "${task##*/} $(tr ' ' '_' < "$task/comm") $ns $wakes"
    done | sort
}
before=$(snapshot)
sleep "$span"
after=$(snapshot)
join <(echo "$before") <(echo "$after") | awk -v s="$span" '
    { ns = $6 - $3; total += ns
      printf "  %-16s %6.3f%%  %7.1f wakes/s\n", $2, 100 * ns / 1e9 / s, ($7 - $4) / s }
    END { printf "idle CPU over %d s: %.2f%% of one core\n", s, 100 * total / 1e9 / s }'
