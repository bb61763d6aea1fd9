#!/bin/sh
# Our program against the floor: bare programs with nothing on top, kept in
# bench/floor/ and built here into a temporary folder.
#
#   bench/floor.sh [BUILD_DIR] [--runs N] [--trivial-calls N] [--big-calls N] [--no-sign-in]
#     the window: a bare GTK 4 + WebKitGTK 6.0 program (bench/floor/host.c)
#     and ours, run alternately in one private headless session, both
#     launched the same way; prints the table of figures with ratios
#     (ours / floor)
#   bench/floor.sh [BUILD_DIR] --db [RUNS]
#     the database: one command's connection (our bench_db_connection and
#     bare SQLite, bench/floor/sqlite_floor.c, in the same run) and a page of
#     20 items on bare SQLite at 1,000 / 10,000 / 100,000 items (to read
#     beside bench_knowledge_listing)
#
# BUILD_DIR (default build/) is configured by scripts/test or scripts/run-app;
# the program and the benchmarks are built in it first.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-floor.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if [ "${1:-}" = --db ]; then
  runs=${2:-2000}
  cmake --build "$build" --target bench_db_connection -j"${JOBS:-3}" >/dev/null
  cc -O2 -Wall -o "$work/sqlite-floor" "$here/bench/floor/sqlite_floor.c" -lsqlite3
  vec0="$here/vendor/node_modules/sqlite-vec-linux-x64/vec0.so"
  echo "## One command's connection"
  "$build/bench/bench_db_connection" "$runs" 2>&1
  echo "floor: $("$work/sqlite-floor" connection "$work/connection.sqlite" "$runs" "$vec0")"
  echo "## A page of 20 items, bare SQLite"
  for items in 1000 10000 100000; do
    "$work/sqlite-floor" listing "$work/listing.sqlite" "$items" 200
    rm -f "$work"/listing.sqlite*
  done
  exit 0
fi

sign_in=1
for arg in "$@"; do [ "$arg" = --no-sign-in ] && sign_in=0; done
if [ "$sign_in" = 0 ]; then
  set -- $(printf '%s\n' "$@" | grep -v '^--no-sign-in$' || true)
fi

cmake --build "$build" --target quillvane qv_dev_idp -j"${JOBS:-3}" >/dev/null
webkit=$(pkg-config --cflags --libs webkitgtk-6.0)
# shellcheck disable=SC2086
cc -O2 -Wall -o "$work/floor-host" "$here/bench/floor/host.c" $webkit
# shellcheck disable=SC2086
cc -O2 -shared -fPIC -o "$work/marks.so" "$here/bench/floor/marks.c" $webkit -ldl

idp=
[ "$sign_in" = 1 ] && idp="--idp $build/qv_dev_idp"
# shellcheck disable=SC2086
"$here/scripts/headless-env" python3 "$here/bench/floor/compare.py" --floor "$work/floor-host" \
  --app "$build/quillvane" --shim "$work/marks.so" --work "$work" $idp "$@"
