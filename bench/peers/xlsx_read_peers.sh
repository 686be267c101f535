#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times other .xlsx readers on the workbook bench/xlsx_read_bench generates
# ($CORRIVO_BENCH_DIR/xlsx_read_200k.xlsx), each reading every cell's text:
#   * SheetJS (npm package "xlsx", installed on demand under BUILD_DIR/peers-node)
#   * python3-openpyxl in read-only mode
#   * xlsx2csv (Debian package xlsx2csv)
# A peer that is not installed is skipped. Prints wall time and peak memory.
#   bench/peers/xlsx_read_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
file="$dir/xlsx_read_200k.xlsx"
if [ ! -f "$file" ]; then
  echo "no $file: run $build/bench/xlsx_read_bench first" >&2
  exit 1
fi

measure() {  # name command...
  local name=$1
  shift
  local out
  if out=$( { /usr/bin/time -f '%e %U %S %M' "$@" > /dev/null; } 2>&1 ); then
    read -r seconds user sys kib <<< "$(tail -n 1 <<< "$out")"
    printf '%-22s %8.2f s  %8d MiB\n' "$name" "$seconds" "$((kib / 1024))"
    bench_record "read .xlsx 200,000×10 (whole process)" "$name" "$seconds" \
      "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" "$((kib / 1024))"
  else
    printf '%-22s failed: %s\n' "$name" "$(tail -n 1 <<< "$out")"
  fi
}

echo "reading $file"
# Corrivo as a process too: corrivo-cli show reads every cell and prints it.
if [ -x "$build/app/corrivo-cli" ]; then
  measure "Corrivo" "$build/app/corrivo-cli" show "$file"
fi

# SheetJS: every sheet to arrays of formatted text.
if command -v node > /dev/null && command -v npm > /dev/null; then
  nodedir="$PWD/$build/peers-node"
  if [ ! -d "$nodedir/node_modules/xlsx" ]; then
    mkdir -p "$nodedir"
    npm install --silent --no-audit --no-fund --prefix "$nodedir" xlsx > /dev/null 2>&1 ||
      echo "SheetJS: npm install failed" >&2
  fi
  if [ -d "$nodedir/node_modules/xlsx" ]; then
    measure "SheetJS (node)" env NODE_PATH="$nodedir/node_modules" node -e '
      const X = require("xlsx");
      const wb = X.readFile(process.argv[1], {dense: true});
      let n = 0;
      for (const name of wb.SheetNames)
        n += X.utils.sheet_to_json(wb.Sheets[name], {header: 1, raw: false}).length;
      console.log(n);' "$file"
  fi
fi

# openpyxl in read-only mode (Debian installs it for the system python3).
py=/usr/bin/python3
if "$py" -c 'import openpyxl' 2> /dev/null; then
  measure "openpyxl read-only" "$py" -c '
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        n += 1
print(n)' "$file"
fi

# xlsx2csv: every sheet as CSV.
if command -v xlsx2csv > /dev/null; then
  measure "xlsx2csv" xlsx2csv --all "$file"
fi
exit 0
