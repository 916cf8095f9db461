#!/usr/bin/env bash
# Benchmark of the PDF export against the CSV export of the same rows: auditor-export
# --format pdf and --format csv on one report with the same filters, at two sizes of result
# (a period from the first day, about 100,000 rows, and the whole period, about 1,000,000),
# on SQLite (AuditDemo) and PostgreSQL (AuditDemoPg): wall and CPU time, peak resident memory,
# the size of the file and the pages of the PDF. The PDF export spools its rows to a temporary
# file, counts the pages, then draws them one by one: its memory should not grow with the
# rows, and the two sizes show whether it does.
#
#   scripts/bench-pdf.sh [--sales N] [--runs R] [--engines sqlite,pg] [--report KEY]
#                        [--small-period FROM,TO] [--large-period FROM,TO|all]
#                        [--exporter FILE] [--ini FILE] [--no-setup] [--raw FILE]
#                        [--idle-wait S]
#
# --sales N         sales in the benchmark databases (default 1000000; loaded once by the
#                   demo loader, as for the other benchmarks, when missing or stale)
# --runs R          rounds (default 3); a round runs the CSV and the PDF export once, their
#                   order turned round every other round; medians over the rounds
# --report KEY      the report (default sales-summary: one row a sale)
# --small-period F,T  the period of the smaller result (default 2025-01-01,2025-04-11:
#                   100,548 rows of the sales summary at 1,000,000 sales)
# --large-period F,T  the period of the larger (default all: no period, 999,999 rows)
# --exporter FILE   the auditor-export timed (default BUILD_DIR/bin/auditor-export, the
#                   RelWithDebInfo build of scripts/build.sh); it is copied into the scratch
#                   folder first and the copy runs, so that a rebuild meanwhile changes nothing
# --ini FILE        ODBCINI of the data sources (default /tmp/bench-odbc.ini, shared with the
#                   other benchmarks); the user's ~/.odbc.ini is never touched
# --no-setup        use the data sources of the ini file as they are
# --raw FILE        every single measurement, TAB-separated (default TMPDIR/bench-pdf.tsv)
# --idle-wait S     before each round wait up to S seconds (default 120) for the machine to be
#                   idle (other processes under 15 % of the CPUs); 0 = do not wait
#
# Times are the wall time of the whole process (start, connect, statement, every row, the
# file written and renamed into place, the journal entry with the file's SHA-256); CPU is its
# user + system time; peak memory its maximum resident set (/usr/bin/time %M). The
# PostgreSQL server's own work is in neither. Every run must write as many records as the
# engine's client counts, each CSV file must keep its size and each PDF its page count from
# round to round; otherwise the run stops. The page count is pdfinfo's.
#
# Nothing is built: BUILD_DIR (default build) only locates the exporter. DATA_DIR (default
# build) holds the demo databases. The files, the PDF's spool file (the exporter's
# TMPDIR) and its journal (XDG_DATA_HOME) go to a scratch folder under TMPDIR (default /tmp),
# about 0.6 GB at 1,000,000 rows (the PDF and its spool, 0.3 GB each), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib-bench.sh
source scripts/lib-bench.sh

SALES=1000000
RUNS=3
ENGINES=sqlite,pg
REPORT=sales-summary
SMALL_PERIOD=2025-01-01,2025-04-11
LARGE_PERIOD=all
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=${DATA_DIR:-build}
EXPORTER=""
INI=/tmp/bench-odbc.ini
SETUP=1
RAW=""
IDLE_WAIT=120
PG_USER=${PG_USER:-dba}
PG_PASSWORD=${PG_PASSWORD:-sql}

while [ $# -gt 0 ]; do
  case "$1" in
    --sales) SALES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --engines) ENGINES=$2; shift 2 ;;
    --report) REPORT=$2; shift 2 ;;
    --small-period) SMALL_PERIOD=$2; shift 2 ;;
    --large-period) LARGE_PERIOD=$2; shift 2 ;;
    --exporter) EXPORTER=$2; shift 2 ;;
    --ini) INI=$2; shift 2 ;;
    --no-setup) SETUP=0; shift ;;
    --raw) RAW=$2; shift 2 ;;
    --idle-wait) IDLE_WAIT=$2; shift 2 ;;
    -h|--help) sed -n '2,43p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 1 ;;
  esac
done
die() { echo "bench-pdf: $*" >&2; exit 1; }
EXPORTER=${EXPORTER:-$BUILD_DIR/bin/auditor-export}
[ -x "$EXPORTER" ] || die "no exporter at $EXPORTER (build it with scripts/build.sh, or name one with --exporter)"
RAW=${RAW:-${TMPDIR:-/tmp}/bench-pdf.tsv}
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh # pdfinfo (poppler-utils), time

if [ "$SETUP" = 1 ]; then
  bench_data_setup "$DATA_DIR" "$SALES" "$INI"
fi
export ODBCINI=$INI

# ---------------------------------------------------------------- measurement
bench_scratch
export XDG_DATA_HOME=$TMP/data # the exporter's journal: the user's is not touched
export TMPDIR=$TMP             # and its spool
mkdir -p "$TMP/bin" "$(dirname "$RAW")"
cp "$EXPORTER" "$TMP/bin/auditor-export"
EXPORT=$TMP/bin/auditor-export
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$EXPORTER")/../CMakeCache.txt" 2>/dev/null || true)
printf 'engine\trows\tformat\tround\tseconds\tcpu_s\tpeak_kb\tbytes\tpages\n' >"$RAW"

{
  echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)"
  echo "# exporter: $(realpath "$EXPORTER") (${build_type:-build type unknown}), sha256 $(sha256sum "$EXPORT" | cut -c1-16)"
  echo "# uptime before: $(uptime)"
} >"$TMP/meta"

# period_args SPEC: the exporter's arguments of a period "FROM,TO", none for "all".
period_args() {
  PERIOD=()
  [ "$1" = all ] || PERIOD=(--from "${1%,*}" --to "${1#*,}")
}

# client_count ENGINE STATEMENT: the rows the engine's own client counts.
client_count() {
  case $1 in
    sqlite) sqlite3 -batch "$(ini_get "$ODBCINI" AuditDemo Database)" "$2" ;;
    pg) PGPASSWORD=$PG_PASSWORD psql -X -tA -h "$(ini_get "$ODBCINI" AuditDemoPg Servername)" \
          -p "$(ini_get "$ODBCINI" AuditDemoPg Port)" -U "$PG_USER" \
          -d "$(ini_get "$ODBCINI" AuditDemoPg Database)" -c "$2" ;;
  esac
}

# run ENGINE FORMAT ROUND: one timed export of the current period, checked, recorded.
declare -A SEEN
run() {
  local e=$1 fmt=$2 round=$3 out t0 t1 peak user sys rows bytes pages=- key
  out=$TMP/out.$fmt
  rm -f "$out"
  t0=$(now_ns)
  if ! /usr/bin/time -o "$TMP/time" -f '%M %U %S' "$EXPORT" "${LOGIN[@]}" --report "$REPORT" \
         "${PERIOD[@]}" --format "$fmt" --output "$out" >/dev/null 2>"$TMP/stderr"; then
    cat "$TMP/stderr" >&2
    die "FAILED: $e $fmt ${PERIOD[*]}"
  fi
  t1=$(now_ns)
  read -r peak user sys <"$TMP/time"
  rows=$(sed -n 's/^auditor-export: \([0-9]*\) records\{0,1\} written to .*/\1/p' "$TMP/stderr" | tail -1)
  [ "$rows" = "$COUNT" ] || { cat "$TMP/stderr" >&2; die "$e $fmt: ${rows:-no} records written, the client counts $COUNT"; }
  bytes=$(stat -c %s "$out")
  key="$e-$COUNT-$fmt"
  if [ "$fmt" = pdf ]; then
    pages=$(pdfinfo "$out" | awk '/^Pages:/ { print $2 }')
    [ -n "$pages" ] || die "$e pdf: pdfinfo cannot read $out"
    [ -z "${SEEN[$key]:-}" ] || [ "${SEEN[$key]}" = "$pages" ] ||
      die "$e pdf: $pages pages, ${SEEN[$key]} in an earlier round"
    SEEN[$key]=$pages
  else
    [ -z "${SEEN[$key]:-}" ] || [ "${SEEN[$key]}" = "$bytes" ] ||
      die "$e csv: $bytes bytes, ${SEEN[$key]} in an earlier round"
    SEEN[$key]=$bytes
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$e" "$rows" "$fmt" "$round" \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')" \
    "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" "$peak" "$bytes" "$pages" >>"$RAW"
  echo "  $fmt: $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e9 }') s, $((peak / 1024)) MB, $bytes bytes, pages $pages" >&2
  rm -f "$out"
}

for e in ${ENGINES//,/ }; do
  case $e in
    sqlite) LOGIN=(--dsn AuditDemo) ;;
    pg) LOGIN=(--dsn AuditDemoPg --user "$PG_USER"); export AUDITOR_PASSWORD=$PG_PASSWORD ;;
    *) die "unknown engine $e" ;;
  esac
  for spec in "$SMALL_PERIOD" "$LARGE_PERIOD"; do
    period_args "$spec"
    COUNT=$(client_count "$e" "$("$EXPORT" "${LOGIN[@]}" --report "$REPORT" "${PERIOD[@]}" --print-sql | sed -n 1p)")
    [ -n "$COUNT" ] || die "cannot count the rows of $REPORT through the client ($e)"
    echo "$e, $REPORT, period $spec: $COUNT rows" >>"$TMP/meta"
    for ((r = 1; r <= RUNS; r++)); do
      wait_idle
      echo "[$e $COUNT rows] round $r/$RUNS" >&2
      if [ $((r % 2)) = 1 ]; then order=(csv pdf); else order=(pdf csv); fi
      for fmt in "${order[@]}"; do run "$e" "$fmt" "$r"; done
    done
  done
done
{
  echo "# uptime after: $(uptime)"
  echo "# rounds begun on a busy machine (other work over 15 % of the CPUs): $BUSY_ROUNDS of $TOTAL_ROUNDS"
} >>"$TMP/meta"

cat "$TMP/meta"
echo "# command: scripts/bench-pdf.sh --sales $SALES --runs $RUNS --engines $ENGINES --report $REPORT --small-period $SMALL_PERIOD --large-period $LARGE_PERIOD"
echo "# raw figures: $RAW"
echo
python3 - "$RAW" <<'EOF'
# Medians over the rounds; the PDF/CSV time ratios are medians of the same round's ratios
# (the two ran side by side); peak memory is the largest of the rounds.
import csv, statistics, sys
from collections import defaultdict

NAMES = {"sqlite": "SQLite", "pg": "PostgreSQL"}
runs = defaultdict(dict)  # (engine, rows, format) -> round -> record
with open(sys.argv[1], newline="") as f:
    for rec in csv.DictReader(f, delimiter="\t"):
        runs[(rec["engine"], int(rec["rows"]), rec["format"])][rec["round"]] = rec
engines = [e for e in NAMES if any(k[0] == e for k in runs)]
sizes = {e: sorted({k[1] for k in runs if k[0] == e}) for e in engines}

def med(key, field):
    return statistics.median(float(r[field]) for r in runs[key].values())

def peak(key):
    return max(int(r["peak_kb"]) for r in runs[key].values()) / 1024

def size(key):
    return max(int(r["bytes"]) for r in runs[key].values()) / 1e6

def same_round(e, n, field):
    pdf, csv_ = runs[(e, n, "pdf")], runs[(e, n, "csv")]
    return statistics.median(float(pdf[r][field]) / float(csv_[r][field]) for r in pdf if r in csv_)

print("| Engine | Rows | Format | Wall s | CPU s | Peak RSS MB | File MB | Pages |")
print("|---|---:|---|---:|---:|---:|---:|---:|")
for e in engines:
    for n in sizes[e]:
        for fmt in ("csv", "pdf"):
            key = (e, n, fmt)
            if key not in runs:
                continue
            pages = next(iter(runs[key].values()))["pages"]
            pages = "–" if pages == "-" else f"{int(pages):,}"
            print(f"| {NAMES[e]} | {n:,} | {fmt.upper()} | {med(key, 'seconds'):.2f} | {med(key, 'cpu_s'):.2f} "
                  f"| {peak(key):.1f} | {size(key):.1f} | {pages} |")
print()
print("| Engine | Rows | Wall PDF / CSV | CPU PDF / CSV | Peak RSS PDF / CSV | File PDF / CSV |")
print("|---|---:|---:|---:|---:|---:|")
for e in engines:
    for n in sizes[e]:
        if (e, n, "pdf") in runs and (e, n, "csv") in runs:
            p, c = (e, n, "pdf"), (e, n, "csv")
            print(f"| {NAMES[e]} | {n:,} | {same_round(e, n, 'seconds'):.1f}× | {same_round(e, n, 'cpu_s'):.1f}× "
                  f"| {peak(p) / peak(c):.2f}× | {size(p) / size(c):.2f}× |")
print()
print("| Engine | Format | Rows large / small | Peak RSS large / small | File large / small | Wall large / small |")
print("|---|---|---:|---:|---:|---:|")
for e in engines:
    if len(sizes[e]) < 2:
        continue
    small, large = sizes[e][0], sizes[e][-1]
    for fmt in ("csv", "pdf"):
        s, l = (e, small, fmt), (e, large, fmt)
        if s in runs and l in runs:
            print(f"| {NAMES[e]} | {fmt.upper()} | {large / small:.2f}× | {peak(l) - peak(s):+.1f} MB "
                  f"({peak(l) / peak(s):.2f}×) | {size(l) / size(s):.2f}× | {med(l, 'seconds') / med(s, 'seconds'):.2f}× |")
EOF
