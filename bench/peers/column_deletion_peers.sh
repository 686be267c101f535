#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Deleting 3 of 10 columns of the 200,000-row .xlsx that bench/column_deletion_bench
# generates: corrivo-cli delete-columns against openpyxl (load_workbook,
# delete_cols three times, save — openpyxl moves no formulas, merged cells,
# widths or filters along, so it does less).
#   bench/peers/column_deletion_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD}
book="$dir/columns_200k.xlsx"
cli="$build/app/corrivo-cli"
if [ ! -s "$book" ] && [ -x "$build/bench/column_deletion_bench" ]; then
  CORRIVO_BENCH_DIR="$dir" "$build/bench/column_deletion_bench" >/dev/null
fi
if [ ! -s "$book" ]; then echo "column deletion peers: $book missing"; exit 1; fi
if [ ! -x "$cli" ]; then echo "column deletion peers: $cli missing"; exit 1; fi

/usr/bin/python3 - "$cli" "$book" "$dir" <<'PY'
import resource, shutil, subprocess, sys, time
from bench_record import record
cli, book, out = sys.argv[1:4]
work = out + "/columns_200k_peer.xlsx"

def cpu():
    self, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return self.ru_utime + self.ru_stime + children.ru_utime + children.ru_stime

def timed(job):
    """(wall, CPU) seconds; on a shared machine the CPU time is the steadier figure."""
    shutil.copyfile(book, work)
    t0, c0 = time.perf_counter(), cpu()
    job()
    return time.perf_counter() - t0, cpu() - c0

def corrivo():
    r = subprocess.run([cli, "delete-columns", "-k", "身份证,电话,住址", work], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("corrivo-cli failed (%d): %s" % (r.returncode, r.stderr))

t_cli = min(timed(corrivo) for _ in range(3))
print("corrivo-cli delete-columns, 3 of 10 columns, 200,000 rows: best of 3: %.2f s wall, %.2f s CPU" % t_cli)
WORK = ".xlsx 200,000×10: delete 3 columns and save (whole process)"
record(WORK, "Corrivo", t_cli[0], t_cli[1])
try:
    import openpyxl
except ImportError:
    print("openpyxl: not installed; skipped")
    sys.exit(0)

def peer():
    wb = openpyxl.load_workbook(work)
    ws = wb.worksheets[0]
    for col in (5, 4, 3):  # 住址, 电话, 身份证号 (1-based), right to left
        ws.delete_cols(col)
    wb.save(work)

t_py = timed(peer)
record(WORK, "openpyxl %s" % openpyxl.__version__, t_py[0], t_py[1])
print("openpyxl load, delete_cols ×3, save: %.2f s wall, %.2f s CPU  (corrivo %.1f× faster by wall, %.1f× by CPU)"
      % (t_py[0], t_py[1], t_py[0] / t_cli[0], t_py[1] / t_cli[1]))
PY
