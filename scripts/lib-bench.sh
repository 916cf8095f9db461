# Helpers shared by the benchmark scripts (sourced).

# ini_get FILE SECTION KEY: the value of KEY in [SECTION] of an ini file, empty when missing.
ini_get() {
  awk -v sec="[$2]" -v key="$3" '
    /^[ \t]*\[/ { gsub(/[ \t]/, ""); insec = ($0 == sec); next }
    insec { i = index($0, "="); if (!i) next
            k = substr($0, 1, i - 1); v = substr($0, i + 1)
            gsub(/^[ \t]+|[ \t]+$/, "", k); gsub(/^[ \t]+|[ \t]+$/, "", v)
            if (tolower(k) == tolower(key)) { print v; exit } }' "$1" 2>/dev/null || true
}

now_ns() { date +%s%N; }

# Busy share of all CPUs over the next 3 seconds, in per cent (from /proc/stat).
cpu_busy() {
  local a b
  a=$(awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $5 + $6 }' /proc/stat)
  sleep 3
  b=$(awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $5 + $6 }' /proc/stat)
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " ")
    busy = y[1] - x[1]; idle = y[2] - x[2]; printf "%d", (busy + idle) ? 100 * busy / (busy + idle) : 0 }'
}

# wait_idle: before a round, waits up to IDLE_WAIT seconds for other work to fall under 15 %
# of the CPUs; counts the rounds (TOTAL_ROUNDS) and those begun on a busy machine (BUSY_ROUNDS).
BUSY_ROUNDS=0
TOTAL_ROUNDS=0
wait_idle() {
  local waited=0 busy
  TOTAL_ROUNDS=$((TOTAL_ROUNDS + 1))
  [ "$IDLE_WAIT" -gt 0 ] || return 0
  while busy=$(cpu_busy); [ "$busy" -ge 15 ]; do
    waited=$((waited + 3))
    if [ "$waited" -ge "$IDLE_WAIT" ]; then
      echo "  machine still busy ($busy % of the CPUs), measuring anyway" >&2
      BUSY_ROUNDS=$((BUSY_ROUNDS + 1))
      return 0
    fi
  done
}

# bench_data_setup DATA_DIR SALES INI: the benchmark databases of SALES sales, loaded once by
# the demo loader and registered in INI as "AuditDemo" (SQLite) and "AuditDemoPg"
# (PostgreSQL). 1,000,000 sales live in DATA_DIR/bench-demo and the database "auditbench";
# any other size in DATA_DIR/bench-demo-SALES and "auditbench_SALES", so sizes do not
# replace each other.
bench_data_setup() {
  local dir=$1/bench-demo db=auditbench
  if [ "$2" != 1000000 ]; then dir=$1/bench-demo-$2; db=auditbench_$2; fi
  AUDITOR_BUILD_DIR=$(realpath -m "$1") # the demo generator is built there if needed
  export AUDITOR_BUILD_DIR
  # shellcheck source=lib-demo.sh
  source scripts/lib-demo.sh
  demo_setup "$dir" "$2" "$db" "$3" >&2
}

# bench_scratch: a scratch folder $TMP for the run (and a runtime folder of its own for Qt
# when the session has none), removed when the script ends. The ODBC drivers are registered
# for the run's programs from a copy of the system's list whose every driver writes its logs
# into the scratch folder (Debian's psqlODBC entry has CommLog=1: every connecting process
# leaves a log), so that the run removes its own logs and nobody else's.
bench_scratch() {
  TMP=$(mktemp -d)
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$TMP/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
  local drivers system
  drivers=$(odbcinst -j | sed -n 's/^DRIVERS\.*: //p')
  system=$(odbcinst -j | sed -n 's/^SYSTEM DATA SOURCES\.*: //p')
  mkdir -p "$TMP/odbcsys" "$TMP/odbclog"
  awk -v dir="$TMP/odbclog" '{ print } /^\[.*\]$/ { print "Logdir=" dir }' "$drivers" >"$TMP/odbcsys/odbcinst.ini"
  [ -f "$system" ] && cp "$system" "$TMP/odbcsys/odbc.ini"
  export ODBCSYSINI=$TMP/odbcsys
  trap bench_scratch_cleanup EXIT
}
bench_scratch_cleanup() {
  rm -rf "$TMP"
}

# bench_build TARGET...: builds the targets in BUILD_DIR (default build: the shipped build that
# scripts/build.sh makes and scripts/package.sh packages, RelWithDebInfo), configured as
# scripts/build.sh configures it when it is not yet; nice -n 19, JOBS (default 1) jobs.
# Prints the build type, so that every figure says which build it is for.
bench_build() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  nice -n 19 cmake --build "$BUILD_DIR" -j"${JOBS:-1}" "${targets[@]}" >/dev/null
  echo "# build: $(realpath -m "$BUILD_DIR"), $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD_DIR/CMakeCache.txt")" >&2
}
