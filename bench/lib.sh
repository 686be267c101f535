# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the peer scripts (sourced): each figure goes to the results
# file that bench/run.sh gathers into one table (bench/summarize.py).
#
#   bench_record WORK TOOL WALL_S CPU_S PEAK_MIB [NOTE]
#       WORK names the job (the same text for Corrivo and its peers), TOOL is
#       "Corrivo" or the peer's name; empty fields are allowed.
#   bench_time RUNS CMD...
#       runs CMD RUNS times (output discarded) and prints "WALL CPU PEAK":
#       the least wall and CPU time (seconds) and the fastest run's peak
#       memory (MiB); fails when CMD fails (bench/bench_time.py).

bench_record() {
  local results=${CORRIVO_BENCH_RESULTS:-}
  [ -n "$results" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "${3:-}" "${4:-}" "${5:-}" "${6:-}" >> "$results"
}

bench_time() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/bench_time.py" "$@"
}

# Python peers record through bench/bench_record.py (import bench_record).
bench_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$bench_lib_dir${PYTHONPATH:+:$PYTHONPATH}"
