#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One table of every benchmark figure: work, Corrivo, peer, ratio.

    bench/summarize.py JSON_DIR RESULTS_TSV [--machine TEXT]

JSON_DIR holds the Google Benchmark JSON output of each bench program
(NAME.json); RESULTS_TSV the records of the peer scripts (bench/lib.sh:
work, tool, wall s, CPU s, peak MiB, note). A work the peer scripts time
for Corrivo and a peer gives one row per peer with the ratio peer/Corrivo
(above 1: Corrivo is faster); a benchmark program's figure with a peer
recorded under the same work (WORKS below) is paired the same way; every
other benchmark gets a row of its own. Prints Markdown.
"""
import json
import os
import sys
from collections import OrderedDict

# Benchmark programs' figures that peers are timed against: benchmark name
# (before the first "/") → the work as the peer scripts record it.
WORKS = {
    "BM_TextListUtf8": "text list 200,000×10, UTF-8: read",
    "BM_TextListGb18030": "text list 200,000×10, GB18030: read",
    "BM_ReadXls": "read .xls 60,000×10",
    "BM_WriteXlsx": "write .xlsx 200,000×10",
}


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def seconds(value, unit):
    return value * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}.get(unit, 1.0)


def cell(wall, cpu, mib, note=""):
    parts = []
    if wall is not None:
        parts.append("%.3f s" % wall if wall < 10 else "%.1f s" % wall)
    if cpu is not None:
        parts.append("CPU %.3f s" % cpu if cpu < 10 else "CPU %.1f s" % cpu)
    if mib:
        parts.append("%d MiB" % mib)
    text = ", ".join(parts) if parts else "—"
    return text + (" (%s)" % note if note else "")


def ratio(ours, theirs):
    out = []
    def times(r):
        return "%.1f×" % r if r >= 1 else "%.2f×" % r
    if ours["wall"] and theirs["wall"]:
        out.append(times(theirs["wall"] / ours["wall"]))
    if ours["cpu"] and theirs["cpu"]:
        out.append("CPU " + times(theirs["cpu"] / ours["cpu"]))
    return ", ".join(out) if out else "—"


def figure(wall=None, cpu=None, mib=None, note=""):
    return {"wall": wall, "cpu": cpu, "mib": mib, "note": note}


def load_benchmarks(json_dir):
    """(program, name, figure) of every benchmark run, in file order."""
    out = []
    if not os.path.isdir(json_dir):
        return out
    for file in sorted(os.listdir(json_dir)):
        if not file.endswith(".json"):
            continue
        try:
            with open(os.path.join(json_dir, file), encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            name = b.get("run_name") or b.get("name", "")
            for tail in ("/iterations:", "/real_time", "/manual_time"):
                if tail in name:
                    name = name[: name.index(tail)]
            if b.get("error_occurred"):
                out.append((file[:-5], name, figure(note="failed: " + b.get("error_message", ""))))
                continue
            unit = b.get("time_unit", "ns")
            peak = b.get("peakMiB") or b.get("peak_MiB")
            out.append((file[:-5], name, figure(seconds(b["real_time"], unit), seconds(b["cpu_time"], unit),
                                                 int(peak) if peak else None)))
    return out


def load_records(path):
    records = []
    if not os.path.isfile(path):
        return records
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            fields += [""] * (6 - len(fields))
            work, tool, wall, cpu, mib, note = fields[:6]
            records.append((work, tool, figure(number(wall), number(cpu), int(number(mib) or 0) or None, note)))
    return records


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    benchmarks = load_benchmarks(argv[1])
    records = load_records(argv[2])
    machine = argv[argv.index("--machine") + 1] if "--machine" in argv else ""

    works = OrderedDict()  # work → {"corrivo": figure, "peers": [(tool, figure)]}
    for work, tool, fig in records:
        entry = works.setdefault(work, {"corrivo": None, "peers": []})
        if tool == "Corrivo":
            entry["corrivo"] = entry["corrivo"] or fig
        else:
            entry["peers"].append((tool, fig))
    rows = []
    for program, name, fig in benchmarks:
        base = name.split("/")[0]
        work = WORKS.get(base)
        if work and work in works and works[work]["corrivo"] is None:
            works[work]["corrivo"] = fig
            continue
        rows.append(("%s %s" % (program, name), fig, "—", None))
    table = []
    for work, entry in works.items():
        ours = entry["corrivo"] or figure(note="not run")
        if not entry["peers"]:
            table.append((work, ours, "—", None))
        for tool, theirs in entry["peers"]:
            table.append((work, ours, tool, theirs))
    table += rows

    print("# Benchmark results")
    print()
    print("Written by `make bench` (bench/run.sh); run it again to measure this machine.")
    print()
    print("| work | Corrivo | peer | peer's figure | ratio (peer ÷ Corrivo) |")
    print("|---|---|---|---|---|")
    for work, ours, tool, theirs in table:
        print("| %s | %s | %s | %s | %s |" % (
            work, cell(ours["wall"], ours["cpu"], ours["mib"], ours["note"]), tool,
            cell(theirs["wall"], theirs["cpu"], theirs["mib"], theirs["note"]) if theirs else "—",
            ratio(ours, theirs) if theirs else "—"))
    print()
    print("Wall time (best run), CPU time (user + system) and peak resident memory. A ratio above 1 means "
          "Corrivo is faster. Benchmark programs without a peer show Google Benchmark's real and CPU "
          "time per iteration." + (" Measured on: %s." % machine if machine else ""))


if __name__ == "__main__":
    main(sys.argv)
