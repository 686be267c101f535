#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times other .xlsx writers on the table xlsx_write_bench writes (200,000 × 10
# cells): python3-xlsxwriter in constant_memory mode and openpyxl in
# write-only mode, each writing every non-empty cell as a string in the text
# format "@", as Corrivo's writer does. Reading the TSV is not timed.
#   bench/peers/xlsx_write_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
mkdir -p "$dir"
data="$dir/xlsx_write_200000x10.tsv"

if [ ! -f "$data" ]; then
  if [ -x "$build/bench/xlsx_write_bench" ]; then
    CORRIVO_BENCH_DIR="$dir" "$build/bench/xlsx_write_bench" >/dev/null
  fi
fi
if [ ! -f "$data" ]; then
  echo "xlsx write peers: no $data (run $build/bench/xlsx_write_bench with CORRIVO_BENCH_DIR set)"
  exit 1
fi

# Debian's python3 carries python3-xlsxwriter and python3-openpyxl; the
# python3 first on PATH may be another interpreter.
python_with() {
  for p in /usr/bin/python3 /bin/python3 $(command -v -a python3 2>/dev/null); do
    if [ -x "$p" ] && "$p" -c "import $1" 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

read -r -d '' script <<'PY'
import sys, time
from bench_record import record
peer, data, out = sys.argv[1], sys.argv[2], sys.argv[3]
with open(data, encoding="utf-8") as f:
    rows = [line.rstrip("\n").split("\t") for line in f]
wall, cpu = time.perf_counter(), time.process_time()
if peer == "xlsxwriter":
    import xlsxwriter
    wb = xlsxwriter.Workbook(out, {"constant_memory": True})
    text = wb.add_format({"num_format": "@"})
    ws = wb.add_worksheet("结果")
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v:
                ws.write_string(r, c, v, text)
    wb.close()
else:
    from openpyxl import Workbook
    from openpyxl.cell import WriteOnlyCell
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("结果")
    for row in rows:
        cells = []
        for v in row:
            if v:
                cell = WriteOnlyCell(ws, value=v)
                cell.number_format = "@"
                cells.append(cell)
            else:
                cells.append(None)
        ws.append(cells)
    wb.save(out)
wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
record("write .xlsx 200,000×10", "python3-" + peer, wall, cpu)
print("%-11s write %6.2f s wall, %6.2f s cpu" % (peer, wall, cpu), end="")
PY

status=0
for peer in xlsxwriter openpyxl; do
  python=$(python_with "$peer") || { echo "$peer: not installed (Debian package python3-$peer)"; continue; }
  out="$dir/xlsx_write_peer_$peer.xlsx"
  rss=$(mktemp)
  if /usr/bin/time -f "%M" -o "$rss" "$python" -c "$script" "$peer" "$data" "$out"; then
    size=$(stat -c %s "$out")
    awk -v kb="$(tail -1 "$rss")" -v b="$size" \
      'BEGIN { printf ", peak RSS %.0f MiB (with the data loaded), file %.1f MiB\n", kb / 1024, b / 1048576 }'
  else
    echo "$peer: failed"
    status=1
  fi
  rm -f "$rss"
done
exit $status
