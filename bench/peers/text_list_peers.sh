#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times other readers on the text lists bench/text_list_bench generates
# ($CORRIVO_BENCH_DIR/text_list_200k.csv and its GB18030 copy):
#   * pandas' C parser, read_csv(dtype=str) (Debian package python3-pandas),
#     timed inside Python around the call so the interpreter's start-up and
#     pandas' import are left out;
#   * iconv -f GB18030 -t UTF-8, the cost of decoding the GB18030 list alone.
# A peer that is not installed is skipped. Prints wall time and peak memory.
#   bench/peers/text_list_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
dir=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
utf8="$dir/text_list_200k.csv"
gb="$dir/text_list_200k_gb18030.csv"
if [ ! -f "$utf8" ] || [ ! -f "$gb" ]; then
  echo "no $utf8: run $build/bench/text_list_bench first" >&2
  exit 1
fi

measure() {  # name command...
  local name=$1
  shift
  local out
  if out=$( { /usr/bin/time -f '%e %M' "$@" > /dev/null; } 2>&1 ); then
    read -r seconds kib <<< "$(tail -n 1 <<< "$out")"
    printf '%-34s %8.2f s  %8d MiB\n' "$name" "$seconds" "$((kib / 1024))"
  else
    printf '%-34s failed: %s\n' "$name" "$(tail -n 1 <<< "$out")"
  fi
}

py=/usr/bin/python3
if "$py" -c 'import pandas' 2> /dev/null; then
  for f in "$utf8:utf-8" "$gb:gb18030"; do
    file=${f%:*} encoding=${f##*:}
    "$py" -c '
import sys, time, pandas
best = cpu = None
for _ in range(5):
    t, c = time.perf_counter(), time.process_time()
    frame = pandas.read_csv(sys.argv[1], dtype=str, keep_default_na=False, encoding=sys.argv[2])
    t, c = time.perf_counter() - t, time.process_time() - c
    best = t if best is None else min(best, t)
    cpu = c if cpu is None else min(cpu, c)
print("%-34s %8.0f ms wall, %6.0f ms cpu (best of 5, inside Python; %d rows)"
      % ("pandas read_csv " + sys.argv[2], best * 1000, cpu * 1000, len(frame)))
' "$file" "$encoding"
  done
else
  echo "pandas: not installed (python3-pandas)"
fi

if command -v iconv > /dev/null; then
  measure "iconv -f GB18030 -t UTF-8" iconv -f GB18030 -t UTF-8 "$gb"
fi
exit 0
