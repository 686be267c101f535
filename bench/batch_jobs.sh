#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The batch run of 100 pairs (10 query documents of 20,000 rows against 10
# source documents of 200,000 rows) with one worker and with two, each as a
# whole process: wall and CPU seconds and peak memory from /usr/bin/time.
#   bench/batch_jobs.sh [BUILD_DIR] [RUNS]
# The documents are generated on the first run into $CORRIVO_BENCH_DIR
# (default BUILD_DIR/bench-data).
set -euo pipefail
build=${1:-build-release}
runs=${2:-3}
bench=$build/bench/batch_bench
[ -x "$bench" ] || { echo "no $bench: build the target batch_bench first" >&2; exit 2; }
export CORRIVO_BENCH_DIR=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
mkdir -p "$CORRIVO_BENCH_DIR"
# Generates the documents (not timed).
"$bench" --benchmark_filter='BM_BatchJobs/1/' >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%-8s %-4s %10s %10s %10s %12s\n' workers run wall_s user_s sys_s peak_MB
for jobs in 1 2; do
  for run in $(seq "$runs"); do
    /usr/bin/time -v "$bench" --benchmark_filter="BM_BatchJobs/$jobs/" >/dev/null 2>"$log"
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$log")
    user=$(awk -F': ' '/User time/ {print $2}' "$log")
    sys=$(awk -F': ' '/System time/ {print $2}' "$log")
    peak=$(awk -F': ' '/Maximum resident/ {printf "%.0f", $2 / 1024}' "$log")
    printf '%-8s %-4s %10s %10s %10s %12s\n' "$jobs" "$run" "$wall" "$user" "$sys" "$peak"
  done
done
