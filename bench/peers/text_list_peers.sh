#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times other readers on the text lists bench/text_list_bench generates
# ($CORRIVO_BENCH_DIR/text_list_200k.csv and its GB18030 copy):
#   * pandas' C parser, read_csv(dtype=str) (Debian package python3-pandas),
#     timed inside Python around the call so the interpreter's start-up and
#     pandas' import are left out, against text_list_bench's reading;
#   * `corrivo-cli show` of the GB18030 list (reading, decoding, the table
#     and printing every cell) against `iconv -f GB18030 -t UTF-8` of it, the
#     cost of decoding it alone; both as processes, best of 5.
# A peer that is not installed is skipped. Prints wall time, CPU time and
# peak memory, and records them for bench/summarize.py.
#   bench/peers/text_list_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
utf8="$dir/text_list_200k.csv"
gb="$dir/text_list_200k_gb18030.csv"
if { [ ! -s "$utf8" ] || [ ! -s "$gb" ]; } && [ -x "$build/bench/text_list_bench" ]; then
  CORRIVO_BENCH_DIR="$dir" "$build/bench/text_list_bench" --benchmark_filter=Utf8 > /dev/null 2>&1
fi
if [ ! -s "$utf8" ] || [ ! -s "$gb" ]; then
  echo "no $utf8: run $build/bench/text_list_bench first" >&2
  exit 1
fi

py=/usr/bin/python3
if "$py" -c 'import pandas' 2> /dev/null; then
  for f in "$utf8:utf-8:UTF-8" "$gb:gb18030:GB18030"; do
    IFS=: read -r file encoding label <<< "$f"
    "$py" -c '
import sys, time, pandas
from bench_record import peak_mib, record
best = cpu = None
for _ in range(5):
    t, c = time.perf_counter(), time.process_time()
    frame = pandas.read_csv(sys.argv[1], dtype=str, keep_default_na=False, encoding=sys.argv[2])
    t, c = time.perf_counter() - t, time.process_time() - c
    best = t if best is None else min(best, t)
    cpu = c if cpu is None else min(cpu, c)
print("%-34s %8.0f ms wall, %6.0f ms cpu (best of 5, inside Python; %d rows)"
      % ("pandas read_csv " + sys.argv[2], best * 1000, cpu * 1000, len(frame)))
record("text list 200,000×10, %s: read" % sys.argv[3], "pandas %s read_csv" % pandas.__version__, best, cpu, peak_mib())
' "$file" "$encoding" "$label"
  done
else
  echo "pandas: not installed (python3-pandas)"
fi

work="text list 200,000×10, GB18030: corrivo-cli show (whole process)"
cli="$build/app/corrivo-cli"
if [ -x "$cli" ] && figures=$(bench_time 5 "$cli" show "$gb"); then
  read -r wall cpu mib <<< "$figures"
  printf '%-34s %8s s wall, %s s cpu, %d MiB\n' "corrivo-cli show (GB18030)" "$wall" "$cpu" "$mib"
  bench_record "$work" Corrivo "$wall" "$cpu" "$mib"
fi
if command -v iconv > /dev/null && figures=$(bench_time 5 iconv -f GB18030 -t UTF-8 "$gb"); then
  read -r wall cpu mib <<< "$figures"
  printf '%-34s %8s s wall, %s s cpu, %d MiB\n' "iconv -f GB18030 -t UTF-8" "$wall" "$cpu" "$mib"
  bench_record "$work" "iconv -f GB18030 -t UTF-8 (decoding alone)" "$wall" "$cpu" "$mib"
fi
exit 0
