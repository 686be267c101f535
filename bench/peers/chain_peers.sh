#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The chain import → FirstMatch → export through corrivo-cli, and the same job
# with pandas (read_excel both, merge on the key keeping the first source
# match, to_excel), on the 20,000-row query and 200,000-row source .xlsx that
# bench/chain_bench generates.
#   bench/peers/chain_peers.sh BUILD_DIR
set -uo pipefail
build=${1:-build-release}
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"
dir=${CORRIVO_BENCH_DIR:-$PWD}
query="$dir/chain_query.xlsx"
source="$dir/chain_source.xlsx"
cli="$build/app/corrivo-cli"
if { [ ! -s "$query" ] || [ ! -s "$source" ]; } && [ -x "$build/bench/chain_bench" ]; then
  CORRIVO_BENCH_DIR="$dir" "$build/bench/chain_bench" --benchmark_filter=BM_ChainFiles >/dev/null
fi
if [ ! -s "$query" ] || [ ! -s "$source" ]; then
  echo "chain peers: $query or $source missing (run $build/bench/chain_bench first)"; exit 1
fi
if [ ! -x "$cli" ]; then echo "chain peers: $cli missing"; exit 1; fi

# pandas is only a peer of this benchmark: install Debian's package when missing.
python=/usr/bin/python3
if ! "$python" -c 'import pandas, openpyxl' 2>/dev/null; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  echo "chain peers: installing python3-pandas"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
    --no-install-recommends python3-pandas python3-openpyxl >/dev/null
fi

"$python" - "$cli" "$query" "$source" "$dir" <<'PY'
import subprocess, sys, time
from bench_record import record
cli, query, source, out = sys.argv[1:5]

def best(runs, job):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        job()
        times.append(time.perf_counter() - t0)
    return min(times)

def corrivo():
    r = subprocess.run([cli, "extract", "-q", query, "-s", source, "-1", "编号",
                        "-o", out + "/chain_result_cli.xlsx"], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("corrivo-cli failed (%d): %s" % (r.returncode, r.stderr))
    corrivo.status = r.stdout.strip()

t_cli = best(3, corrivo)
print("corrivo-cli: import 20,000 + 200,000 rows, FirstMatch, export: best of 3: %.2f s" % t_cli)
WORK = ".xlsx 20,000 against 200,000 rows: import, first match, export (whole process)"
record(WORK, "Corrivo", t_cli)
print("  status: " + corrivo.status)

try:
    import pandas as pd
except ImportError:
    print("pandas: not installed; skipped")
    sys.exit(0)

def pandas_job():
    q = pd.read_excel(query, sheet_name=0, dtype=str)
    s = pd.read_excel(source, sheet_name=0, dtype=str)
    first = s.drop_duplicates(subset="编号", keep="first")
    r = q[["编号"]].merge(first, on="编号", how="left")
    r.to_excel(out + "/chain_result_pandas.xlsx", index=False)
    pandas_job.rows = len(r)
    pandas_job.found = int(r["姓名"].notna().sum())

t_pd = best(1, pandas_job)
print("pandas %s (read_excel, merge, to_excel): %.2f s; %d rows, %d found"
      % (pd.__version__, t_pd, pandas_job.rows, pandas_job.found))
record(WORK, "pandas %s (read_excel, merge, to_excel)" % pd.__version__, t_pd)
print("corrivo-cli is %.1f times as fast (goal: under 3 s and at least 10 times)" % (t_pd / t_cli))

# The two results agree on the text columns (amounts and dates differ in form:
# corrivo keeps the displayed text, pandas the stored value).
a = pd.read_excel(out + "/chain_result_cli.xlsx", dtype=str).fillna("")
b = pd.read_excel(out + "/chain_result_pandas.xlsx", dtype=str).fillna("")
same = all(a[c].tolist() == b[c].tolist() for c in ("编号", "姓名", "身份证号", "住址"))
print("results agree on 编号, 姓名, 身份证号, 住址: %s" % ("yes" if same else "NO"))
if not same:
    sys.exit(1)
PY
