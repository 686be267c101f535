# SPDX-License-Identifier: GPL-3.0-or-later
"""What datacompy does, in pandas: both lists read with dtype=str, an outer
merge on the key with an indicator, and each shared column compared on the
rows found on both sides. Prints the counts and the time from the first read
to the last comparison (the interpreter's start-up and pandas' import left
out), and records them for bench/summarize.py.

    python3 reconcile_pandas.py QUERY.csv SOURCE.csv KEY ROWS
"""
import sys
import time

import pandas as pd

from bench_record import peak_mib, record

query, source, key, rows = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
wall, cpu = time.perf_counter(), time.process_time()
a = pd.read_csv(query, dtype=str, keep_default_na=False)
b = pd.read_csv(source, dtype=str, keep_default_na=False)
merged = a.merge(b, on=key, how="outer", suffixes=("_q", "_s"), indicator=True)
both = merged[merged["_merge"] == "both"]
shared = [c for c in a.columns if c != key and c in b.columns]
unequal = {c: int((both[c + "_q"] != both[c + "_s"]).sum()) for c in shared}
changed_rows = int((pd.concat([both[c + "_q"] != both[c + "_s"] for c in shared], axis=1)).any(axis=1).sum())
wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
only_q = int((merged["_merge"] == "left_only").sum())
only_s = int((merged["_merge"] == "right_only").sum())
print("pandas %s, %d rows: %.2f s wall, %.2f s CPU, peak %d MiB; both %d (changed %d rows, %d cells), "
      "only query %d, only source %d"
      % (pd.__version__, rows, wall, cpu, peak_mib(), len(both), changed_rows, sum(unequal.values()), only_q, only_s))
record("reconcile %s × 20 against %s × 20 from .csv" % (format(rows, ","), format(rows, ",")),
       "pandas %s (datacompy's steps)" % pd.__version__, wall, cpu, peak_mib())
