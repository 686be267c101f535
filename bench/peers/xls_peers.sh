#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times python3-xlrd reading the .xls that bench/xls_bench writes
# (60,000 rows × 10 columns), for comparison with BM_ReadXls.
#   bench/peers/xls_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD}
file="$dir/xls_60000x10.xls"
if [ ! -s "$file" ] && [ -x "$build/bench/xls_bench" ]; then
  CORRIVO_BENCH_DIR="$dir" "$build/bench/xls_bench" --benchmark_filter=BM_WriteXls >/dev/null
fi
if [ ! -s "$file" ]; then
  echo "xls peers: $file missing (run $build/bench/xls_bench first)"; exit 1
fi
python=""
for p in /usr/bin/python3 python3; do
  if "$p" -c 'import xlrd' 2>/dev/null; then python=$p; break; fi
done
if [ -z "$python" ]; then echo "xls peers: no python3 with xlrd; skipped"; exit 0; fi
"$python" - "$file" <<'PY'
import sys, time, xlrd
from bench_record import peak_mib, record
path = sys.argv[1]
best = None
for _ in range(3):
    t0 = time.perf_counter()
    wb = xlrd.open_workbook(path)
    sh = wb.sheet_by_index(0)
    cells = sum(1 for r in range(sh.nrows) for v in sh.row_values(r) if v != "")
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
record("read .xls 60,000×10", "python3-xlrd %s" % xlrd.__version__, best, None, peak_mib())
print("python3-xlrd %s: read %d rows, %d non-empty cells, best of 3: %.0f ms"
      % (xlrd.__version__, sh.nrows, cells, best * 1000))
PY
