#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz harness for a bounded time, seeded from the fixture files.
#   tests/fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(cd "$here/../../../shared/fixtures" 2>/dev/null && pwd || true)
for f in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f" _fuzz)
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  # Seeds: fixture files whose extension names the harness (xlsx_fuzz ← *.xlsx,
  # mdb_fuzz ← *.mdb and *.accdb, ods_fuzz ← *.ods and *.fods, csv_fuzz ←
  # *.csv, *.tsv and *.txt), and the old worksheets for biff_fuzz.
  if [ -n "$fixtures" ]; then
    find "$fixtures" -type f -iname "*.$name" -size -2M -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
    [ "$name" = mdb ] && find "$fixtures" -type f -name "*.accdb" -size -2M -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
    [ "$name" = biff ] && find "$fixtures/old-excel" -type f -iname "*.xls" -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
    # WPS workbooks are BIFF8 like .xls; flat OpenDocument goes with .ods; the
    # text lists with .csv, and the project's own small lists of each encoding.
    [ "$name" = xls ] && find "$fixtures" -type f \( -iname "*.et" -o -iname "*.ett" \) -size -2M -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
    [ "$name" = ods ] && find "$fixtures" -type f -iname "*.fods" -size -2M -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
    [ "$name" = csv ] && find "$fixtures" "$here/../office/data/lists" -type f \( -iname "*.csv" -o -iname "*.tsv" -o -iname "*.txt" \) -size -2M -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
  fi
  echo "== $name for ${seconds}s"
  "$f" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
done
