# SPDX-License-Identifier: GPL-3.0-or-later
"""record(work, tool, wall, cpu, mib, note): one figure for bench/summarize.py
(the same record as bench_record in bench/lib.sh)."""
import os
import resource


def record(work, tool, wall=None, cpu=None, mib=None, note=""):
    path = os.environ.get("CORRIVO_BENCH_RESULTS")
    if not path:
        return
    def text(v):
        return "" if v is None else ("%.3f" % v if isinstance(v, float) else str(v))
    with open(path, "a", encoding="utf-8") as f:
        f.write("\t".join([work, tool, text(wall), text(cpu), text(mib), note]) + "\n")


def peak_mib():
    """Peak resident memory of this process so far, MiB."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
