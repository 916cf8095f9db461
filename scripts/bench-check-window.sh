#!/usr/bin/env bash
# Benchmark of the checks' windows as a user drives them (bench/bench_check_window on Qt's
# offscreen platform): the overview of every check on the whole period and the windows of a
# few checks, each run to the end and once given up, for SQLite (AuditDemo) and PostgreSQL
# (AuditDemoPg) on the benchmark databases of scripts/bench-data.sh. What is measured: the
# time of the run, the longest time the window's thread went without handling events, the
# resident memory after each case and the process's peak, and the time from "Отказ" to the
# moment the statement let go and the window takes a new run.
#
#   scripts/bench-check-window.sh [--sales N] [--runs R] [--ini FILE] [--no-setup]
#                                 [--engines sqlite,pg] [--cancel-after S] [--check KEY]...
#                                 [--no-overview]
#
# --sales N         sales in the benchmark databases (default 1000000)
# --runs R          processes per engine (default 1); every RESULT line of each is printed
# --ini FILE        ODBCINI with "AuditDemo" and "AuditDemoPg" (default /tmp/bench-odbc.ini)
# --no-setup        use the data sources of --ini as they are
# --cancel-after S  a run is given up S seconds after its click (default 3)
# --check KEY       a check whose window is run (repeatable; default unp-gaps and sale-lines)
# --no-overview     only the check windows
#
# The time of the same statements in the engines' clients is scripts/bench-checks.sh's.
# Builds into build/, the shipped RelWithDebInfo build (BUILD_DIR to change; JOBS=N for a parallel build).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib-bench.sh
source scripts/lib-bench.sh

SALES=1000000
RUNS=1
INI=/tmp/bench-odbc.ini
SETUP=1
ENGINES=sqlite,pg
BUILD_DIR=${BUILD_DIR:-build}
PG_USER=${PG_USER:-dba}
PG_PASSWORD=${PG_PASSWORD:-sql}
EXTRA=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sales) SALES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --ini) INI=$2; shift 2 ;;
    --no-setup) SETUP=0; shift ;;
    --engines) ENGINES=$2; shift 2 ;;
    --cancel-after|--check) EXTRA+=("$1" "$2"); shift 2 ;;
    --no-overview) EXTRA+=("$1"); shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | grep '^#' | cut -c3-; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 1 ;;
  esac
done
export ODBCINI=$INI
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh
bench_build bench_check_window
PROGRAM=$(realpath -m "$BUILD_DIR")/bin/bench_check_window
if [ "$SETUP" = 1 ]; then
  bench_data_setup "$BUILD_DIR" "$SALES" "$INI"
fi

echo "# machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# command: scripts/bench-check-window.sh --sales $SALES --runs $RUNS ${EXTRA[*]}"
for e in ${ENGINES//,/ }; do
  case $e in
    sqlite) args=(--dsn AuditDemo --driver SQLite3) ;;
    pg) args=(--dsn AuditDemoPg --driver "PostgreSQL Unicode" --user "$PG_USER" --password "$PG_PASSWORD") ;;
  esac
  for ((r = 1; r <= RUNS; r++)); do
    "$PROGRAM" "${args[@]}" "${EXTRA[@]}" 2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2) |
      sed -n "s/^RESULT /$e run=$r /p"
  done
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
