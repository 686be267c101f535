# SPDX-License-Identifier: GPL-3.0-or-later
"""bench_time.py RUNS CMD...: runs CMD RUNS times (output discarded) and
prints "WALL CPU PEAK" of the run with the least wall time: seconds, seconds
(user + system, to the microsecond) and MiB (that run's peak resident
memory). Exits 1 when a run fails."""
import os
import subprocess
import sys
import time


def main():
    runs, cmd = int(sys.argv[1]), sys.argv[2:]
    best = None
    for _ in range(runs):
        t0 = time.perf_counter()
        child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - t0
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(1)
        cpu = usage.ru_utime + usage.ru_stime
        if best is None:
            best = (wall, cpu, usage.ru_maxrss // 1024)
        elif wall < best[0]:
            best = (wall, min(cpu, best[1]), usage.ru_maxrss // 1024)
        else:
            best = (best[0], min(cpu, best[1]), best[2])
    print("%.3f %.3f %d" % best)


if __name__ == "__main__":
    main()
