# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the peer scripts (sourced): each figure goes to the results
# file that bench/run.sh gathers into one table (bench/summarize.py).
#
#   bench_record WORK TOOL WALL_S CPU_S PEAK_MIB [NOTE]
#       WORK names the job (the same text for Corrivo and its peers), TOOL is
#       "Corrivo" or the peer's name; empty fields are allowed.
#   bench_time RUNS CMD...
#       runs CMD RUNS times (output discarded) and prints "WALL CPU PEAK" of
#       the run with the least wall time (seconds, seconds, MiB); fails when
#       CMD fails.

bench_record() {
  local results=${CORRIVO_BENCH_RESULTS:-}
  [ -n "$results" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "${3:-}" "${4:-}" "${5:-}" "${6:-}" >> "$results"
}

bench_time() {
  local runs=$1
  shift
  local best="" wall user sys kib tmp
  tmp=$(mktemp)
  for ((i = 0; i < runs; i++)); do
    if ! /usr/bin/time -o "$tmp" -f '%e %U %S %M' "$@" > /dev/null 2>&1; then
      rm -f "$tmp"
      return 1
    fi
    read -r wall user sys kib < <(tail -n 1 "$tmp")
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $((kib / 1024))"
    fi
  done
  rm -f "$tmp"
  echo "$best"
}

# Python peers record through bench/bench_record.py (import bench_record).
bench_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$bench_lib_dir${PYTHONPATH:+:$PYTHONPATH}"
