#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark program of a release build, then the peer scripts that
# time other tools on the same generated files.
#   bench/run.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
export CORRIVO_BENCH_DIR=${CORRIVO_BENCH_DIR:-$PWD/$build/bench-data}
mkdir -p "$CORRIVO_BENCH_DIR"
status=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
for p in "$here"/peers/*.sh; do
  [ -f "$p" ] || continue
  echo "== peers: $(basename "$p")"
  bash "$p" "$build" || status=1
done
exit $status
