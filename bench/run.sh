#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark program of a release build, then the peer scripts that
# time other tools on the same generated files, and prints one table of all
# figures (work, Corrivo, peer, ratio), also written to bench/RESULTS.md.
# Each program's and script's own output goes to $CORRIVO_BENCH_DIR/bench-log.txt.
#   bench/run.sh BUILD_DIR
# Environment:
#   CORRIVO_BENCH_DIR    generated files, JSON output and the log
#                        (default BUILD_DIR/bench-data)
#   CORRIVO_BENCH_ONLY   the benchmarks to run, by name ("text_list reconcile";
#                        a name runs both bench/NAME_bench and bench/peers/NAME_peers.sh)
#   CORRIVO_BENCH_SIZE   "small" for a quick check: the reconciliation at
#                        10,000 and 100,000 rows, its peers at 10,000
#   CORRIVO_BENCH_RECONCILE_ROWS, CORRIVO_BENCH_RECONCILE_PEER_ROWS,
#   CORRIVO_BENCH_DAFF_ROWS
#                        sizes of the reconciliation benchmark (see
#                        bench/peers/reconcile_peers.sh)
set -uo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
export CORRIVO_BENCH_DIR=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
mkdir -p "$CORRIVO_BENCH_DIR"
json="$CORRIVO_BENCH_DIR/json"
rm -rf "$json" && mkdir -p "$json"
export CORRIVO_BENCH_RESULTS="$CORRIVO_BENCH_DIR/results.tsv"
: > "$CORRIVO_BENCH_RESULTS"
log="$CORRIVO_BENCH_DIR/bench-log.txt"
: > "$log"
if [ "${CORRIVO_BENCH_SIZE:-}" = small ]; then
  export CORRIVO_BENCH_RECONCILE_ROWS=${CORRIVO_BENCH_RECONCILE_ROWS:-"10000 100000"}
  export CORRIVO_BENCH_RECONCILE_PEER_ROWS=${CORRIVO_BENCH_RECONCILE_PEER_ROWS:-10000}
  export CORRIVO_BENCH_DAFF_ROWS=${CORRIVO_BENCH_DAFF_ROWS:-10000}
fi

selected() {
  [ -z "${CORRIVO_BENCH_ONLY:-}" ] && return 0
  local name
  for name in $CORRIVO_BENCH_ONLY; do [ "$1" = "$name" ] && return 0; done
  return 1
}

status=0
started=$SECONDS
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b" _bench)
  selected "$name" || continue
  # The reconciliation from files runs one size per process under its peer
  # script (for the peak memory of each); here only the pass in memory.
  filter=()
  [ "$name" = reconcile ] && filter=(--benchmark_filter='^Reconcile/')
  t0=$SECONDS
  printf '== %-28s' "$name" >&2
  echo "== $name" >> "$log"
  if ! "$b" --benchmark_counters_tabular=true --benchmark_out="$json/$name.json" \
         --benchmark_out_format=json "${filter[@]}" >> "$log" 2>&1; then
    status=1
    printf ' failed' >&2
  fi
  printf ' %4d s\n' $((SECONDS - t0)) >&2
done
for p in "$here"/peers/*_peers.sh; do
  [ -f "$p" ] || continue
  name=$(basename "$p" _peers.sh)
  selected "$name" || continue
  t0=$SECONDS
  printf '== peers: %-21s' "$name" >&2
  echo "== peers: $name" >> "$log"
  if ! bash "$p" "$build" >> "$log" 2>&1; then
    status=1
    printf ' failed' >&2
  fi
  printf ' %4d s\n' $((SECONDS - t0)) >&2
done
echo "all benchmarks: $((SECONDS - started)) s; each program's output: $log" >&2
machine="${CORRIVO_BENCH_ONLY:+only $CORRIVO_BENCH_ONLY, }${CORRIVO_BENCH_SIZE:+sizes $CORRIVO_BENCH_SIZE, }$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end, $(date -u +%Y-%m-%d)"
python3 "$here/summarize.py" "$json" "$CORRIVO_BENCH_RESULTS" --machine "$machine" > "$CORRIVO_BENCH_DIR/RESULTS.md"
cp "$CORRIVO_BENCH_DIR/RESULTS.md" "$here/RESULTS.md"
echo
cat "$CORRIVO_BENCH_DIR/RESULTS.md"
exit $status
