#!/usr/bin/python3
"""Turns the raw figures of scripts/bench-export.sh into the Markdown tables of
docs/PERFORMANCE.md: medians over the rounds per size, report, engine and tool, the ratios
(each the median of the ratios of the same round, the tools of a round having run side by
side), the machine's load average over the rounds and the peak memory (the largest of the
rounds).

usage: bench_export_report.py RAW.tsv
"""
import csv
import statistics
import sys
from collections import defaultdict

ENGINES = {"sqlite": "SQLite", "pg": "PostgreSQL"}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    runs = defaultdict(dict)  # ((sales, report), engine, tool) -> round -> record
    with open(sys.argv[1], newline="") as f:
        for rec in csv.DictReader(f, delimiter="\t"):
            if rec["round"] == "check":
                continue
            runs[((int(rec["sales"]), rec["report"]), rec["engine"], rec["tool"])][rec["round"]] = rec
    # A size is a number of sales and a report.
    sizes = sorted({k[0] for k in runs}, key=lambda k: (-k[0], k[1]))
    engines = [e for e in ENGINES if any(k[1] == e for k in runs)]
    rows_of = {}
    for (n, e, _), by_round in runs.items():
        for rec in by_round.values():
            if rec["rows"] not in ("", "-"):
                rows_of[(n, e)] = int(rec["rows"])

    def load(n, e):
        vals = [float(r["load"]) for (m, f, _), by in runs.items() if m == n and f == e for r in by.values()]
        return f"{min(vals):.1f}–{max(vals):.1f}" if vals else "–"

    def label(n):
        return f"{n[0]:,} | {n[1]}"

    def med(n, e, tool, field="seconds"):
        vals = [float(r[field]) for r in runs.get((n, e, tool), {}).values()]
        return statistics.median(vals) if vals else None

    def ratio(n, e, a, b):
        """Median over the rounds of a's time / b's time in the same round."""
        ra, rb = runs.get((n, e, a), {}), runs.get((n, e, b), {})
        vals = [float(ra[r]["seconds"]) / float(rb[r]["seconds"]) for r in ra if r in rb]
        return statistics.median(vals) if vals else None

    def peak(n, e, tool):
        vals = [int(r["peak_kb"]) for r in runs.get((n, e, tool), {}).values()]
        return max(vals) / 1024 if vals else None

    def mb(n, e, tool):
        vals = [int(r["bytes"]) for r in runs.get((n, e, tool), {}).values()]
        return max(vals) / 1e6 if vals else None

    def fmt(x, spec, suffix=""):
        return "–" if x is None else format(x, spec) + suffix

    def rounds(n, e, tool):
        return len(runs.get((n, e, tool), {}))

    print("CSV (seconds: medians of the rounds; ratios: medians of the same-round ratios):")
    print()
    print("| Engine | Sales | Report | Rows | Floor s | Floor, dates as text s | Floor, text to file s | Program CSV s "
          "| Python CSV s | Client s | CSV / floor | CSV / floor, dates as text | Python / CSV | CSV / client "
          "| CPU s floor / CSV / Python | CSV MB | Rounds | Load |")
    print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for n in sizes:
        for e in engines:
            if (n, e, "csv") not in runs:
                continue
            print(f"| {ENGINES[e]} | {label(n)} | {rows_of.get((n, e), 0):,} | {fmt(med(n, e, 'floor'), '.2f')} "
                  f"| {fmt(med(n, e, 'floor_dates'), '.2f')} "
                  f"| {fmt(med(n, e, 'floor_text'), '.2f')} | {fmt(med(n, e, 'csv'), '.2f')} "
                  f"| {fmt(med(n, e, 'py_csv'), '.2f')} | {fmt(med(n, e, 'client'), '.2f')} "
                  f"| {fmt(ratio(n, e, 'csv', 'floor'), '.2f', '×')} "
                  f"| {fmt(ratio(n, e, 'csv', 'floor_dates'), '.2f', '×')} | {fmt(ratio(n, e, 'py_csv', 'csv'), '.2f', '×')} "
                  f"| {fmt(ratio(n, e, 'csv', 'client'), '.2f', '×')} "
                  f"| {fmt(med(n, e, 'floor', 'cpu_s'), '.1f')} / {fmt(med(n, e, 'csv', 'cpu_s'), '.1f')} / "
                  f"{fmt(med(n, e, 'py_csv', 'cpu_s'), '.1f')} | {fmt(mb(n, e, 'csv'), '.0f')} "
                  f"| {rounds(n, e, 'csv')} | {load(n, e)} |")
    print()
    print("XLSX:")
    print()
    print("| Engine | Sales | Report | Rows | Program XLSX s | Python XLSX s | Python / program | Program XLSX / floor "
          "| CPU s program / Python | File MB program / Python | Rounds | Load |")
    print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for n in sizes:
        for e in engines:
            if (n, e, "xlsx") not in runs:
                continue
            print(f"| {ENGINES[e]} | {label(n)} | {rows_of.get((n, e), 0):,} | {fmt(med(n, e, 'xlsx'), '.2f')} "
                  f"| {fmt(med(n, e, 'py_xlsx'), '.2f')} | {fmt(ratio(n, e, 'py_xlsx', 'xlsx'), '.2f', '×')} "
                  f"| {fmt(ratio(n, e, 'xlsx', 'floor'), '.2f', '×')} "
                  f"| {fmt(med(n, e, 'xlsx', 'cpu_s'), '.1f')} / {fmt(med(n, e, 'py_xlsx', 'cpu_s'), '.1f')} "
                  f"| {fmt(mb(n, e, 'xlsx'), '.0f')} / {fmt(mb(n, e, 'py_xlsx'), '.0f')} | {rounds(n, e, 'xlsx')} "
                  f"| {load(n, e)} |")
    print()
    print("Peak memory, MB (maximum resident set of the process, the largest of the rounds):")
    print()
    tools = [("floor", "Floor"), ("floor_dates", "Floor, dates as text"), ("floor_text", "Floor, text"), ("csv", "Program CSV"), ("py_csv", "Python CSV"),
             ("client", "Client"), ("xlsx", "Program XLSX"), ("py_xlsx", "Python XLSX")]
    print("| Engine | Sales | Report | Rows | " + " | ".join(t[1] for t in tools) + " |")
    print("|---|---:|---|---:|" + "---:|" * len(tools))
    for e in engines:
        for n in sizes:
            if not any((n, e, t[0]) in runs for t in tools):
                continue
            print(f"| {ENGINES[e]} | {label(n)} | {rows_of.get((n, e), 0):,} | "
                  + " | ".join(fmt(peak(n, e, t[0]), '.0f') for t in tools) + " |")


if __name__ == "__main__":
    main()
