#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `corrivo-cli show` of each Access fixture database against mdb-export
# (mdbtools) of all its tables, both as processes, best of 5 runs each.
#   bench/peers/access_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
fixtures=${CORRIVO_ACCESS_FIXTURES:-$here/../../../shared/fixtures/access}
cli="$build/app/corrivo-cli"
if [ ! -x "$cli" ]; then echo "access peers: $cli missing"; exit 1; fi
if ! command -v mdb-export >/dev/null; then echo "access peers: mdb-export not installed; skipped"; exit 0; fi
if [ ! -d "$fixtures" ]; then echo "access peers: no fixtures at $fixtures; skipped"; exit 0; fi

# best_ms CMD...: the fastest of 5 runs in milliseconds.
best_ms() {
  local best="" t0 t1 ms
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

export_all() {
  local db=$1 t
  mdb-tables -1 "$db" | while IFS= read -r t; do mdb-export "$db" "$t"; done
}

printf '%-28s %12s %16s\n' "database" "corrivo-cli" "mdb-export (all)"
for db in "$fixtures"/*.mdb "$fixtures"/*.accdb; do
  [ -f "$db" ] || continue
  ours=$(best_ms "$cli" show "$db")
  theirs=$(best_ms export_all "$db")
  printf '%-28s %10s ms %14s ms\n' "$(basename "$db")" "$ours" "$theirs"
  work="Access $(basename "$db"): every table (whole process)"
  bench_record "$work" Corrivo "$(awk -v m="$ours" 'BEGIN { printf "%.3f", m / 1000 }')"
  bench_record "$work" "mdb-export" "$(awk -v m="$theirs" 'BEGIN { printf "%.3f", m / 1000 }')"
done
