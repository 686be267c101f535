#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The reconciliation of two generated lists of 20 columns (5 % of the rows
# changed, 1 % with a key on one side only) from UTF-8 .csv, reading
# included, each run in a process of its own for its peak memory:
#   * Corrivo: bench/reconcile_bench's ReconcileFiles/N (the text-list reader
#     and the engine's reconciliation), at every size of
#     CORRIVO_BENCH_RECONCILE_ROWS (default 100,000 to 1,000,000: the time
#     should grow in step with the rows);
#   * pandas doing what datacompy does (bench/peers/reconcile_pandas.py) at
#     CORRIVO_BENCH_RECONCILE_PEER_ROWS (default 100,000 and 1,000,000);
#   * daff (npm package, installed under BUILD_DIR/peers-node on the first
#     run), `daff --output diff.csv a.csv b.csv`, at CORRIVO_BENCH_DAFF_ROWS
#     (default 100,000). A size list set empty skips that tool.
# A peer that cannot be installed is skipped.
#   bench/peers/reconcile_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
mkdir -p "$dir"
export CORRIVO_BENCH_DIR="$dir"
bench="$build/bench/reconcile_bench"
ours=${CORRIVO_BENCH_RECONCILE_ROWS-"100000 200000 500000 1000000"}
pandas_rows=${CORRIVO_BENCH_RECONCILE_PEER_ROWS-"100000 1000000"}
daff_rows=${CORRIVO_BENCH_DAFF_ROWS-100000}
if [ ! -x "$bench" ]; then echo "reconcile peers: $bench missing"; exit 1; fi
grouped() { echo "$1" | rev | sed 's/[0-9]\{3\}/&,/g; s/,$//' | rev; }
work() { echo "reconcile $(grouped "$1") × 20 against $(grouped "$1") × 20 from .csv"; }
files() { echo "$dir/reconcile_$1_query.csv" "$dir/reconcile_$1_source.csv"; }
make_files() {  # rows
  CORRIVO_BENCH_RECONCILE_ROWS="$1" "$bench" --benchmark_filter="^MakeReconcileFiles/$1/" > /dev/null 2>&1
}
status=0

for n in $ours; do
  make_files "$n" || { echo "reconcile: could not write the lists of $n rows"; status=1; continue; }
  out=$(CORRIVO_BENCH_RECONCILE_ROWS="$n" "$bench" --benchmark_filter="^ReconcileFiles/$n/" \
        --benchmark_format=json 2> /dev/null) || { echo "reconcile: $n rows failed"; status=1; continue; }
  read -r wall cpu peak counts < <(python3 -c '
import json, sys
b = [x for x in json.load(sys.stdin)["benchmarks"] if x.get("run_type") != "aggregate"][0]
if b.get("error_occurred"): sys.exit(b.get("error_message"))
print("%.3f %.3f %d same=%d,changed=%d,onlyQuery=%d,likelyTypo=%d" % (b["real_time"] / 1000, b["cpu_time"] / 1000,
      b["peakMiB"], b["same"], b["changed"], b["onlyQuery"], b["likelyTypo"]))' <<< "$out") ||
    { echo "reconcile: $n rows failed"; status=1; continue; }
  echo "Corrivo, $n rows: $wall s wall, $cpu s CPU, peak $peak MiB ($counts)"
  bench_record "$(work "$n")" Corrivo "$wall" "$cpu" "$peak" "$counts"
done

py=/usr/bin/python3
if [ -z "$pandas_rows" ]; then
  :
elif "$py" -c 'import pandas' 2> /dev/null; then
  for n in $pandas_rows; do
    make_files "$n" || continue
    tmp=$(mktemp)
    # Peak memory of the whole process (pandas' import included).
    if /usr/bin/time -o "$tmp" -f '%M' "$py" "$here/reconcile_pandas.py" $(files "$n") 身份证号 "$n"; then
      echo "  (process peak $(( $(tail -n 1 "$tmp") / 1024 )) MiB)"
    else
      echo "pandas, $n rows: failed"
    fi
    rm -f "$tmp"
  done
else
  echo "pandas: not installed (python3-pandas); skipped"
fi

nodedir="$PWD/$build/peers-node"
if [ -n "$daff_rows" ] && command -v node > /dev/null && command -v npm > /dev/null; then
  if [ ! -x "$nodedir/node_modules/.bin/daff" ]; then
    mkdir -p "$nodedir"
    npm install --silent --no-audit --no-fund --prefix "$nodedir" daff > /dev/null 2>&1 ||
      echo "daff: npm install failed"
  fi
  if [ -x "$nodedir/node_modules/.bin/daff" ]; then
    version=$(node -e 'console.log(require(process.argv[1]).version)' "$nodedir/node_modules/daff/package.json" 2> /dev/null)
    for n in $daff_rows; do
      make_files "$n" || continue
      # daff exits 1 when the tables differ, as they do here.
      tmp=$(mktemp)
      /usr/bin/time -o "$tmp" -f '%e %U %S %M' "$nodedir/node_modules/.bin/daff" --output "$dir/reconcile_${n}_daff.csv" \
        $(files "$n") > /dev/null 2>&1
      read -r wall user sys kib < <(tail -n 1 "$tmp")
      rm -f "$tmp"
      if [ -s "$dir/reconcile_${n}_daff.csv" ]; then
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        echo "daff $version, $n rows: $wall s wall, $cpu s CPU, peak $((kib / 1024)) MiB"
        bench_record "$(work "$n")" "daff $version" "$wall" "$cpu" "$((kib / 1024))"
      else
        echo "daff, $n rows: no output"
      fi
      rm -f "$dir/reconcile_${n}_daff.csv"
    done
  fi
elif [ -n "$daff_rows" ]; then
  echo "daff: node or npm missing; skipped"
fi
exit $status
