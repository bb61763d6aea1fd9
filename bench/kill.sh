#!/bin/sh
# Kill test: kills a worker at random moments of API-key saves, database
# writes and file copies, restarts on the same folder and counts corrupted
# files, lost answered writes, half-applied saves and leftovers.
#   bench/kill.sh [BUILD_DIR] [--trials N] [--max-ms M] [--seed S] [--keep] [-v]
# Builds the benchmark in BUILD_DIR (default: build) and runs it in a private
# headless session (its own session bus and keyring). Exits non-zero when
# anything went wrong.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
cmake --build "$build" --target bench_kill -j"${JOBS:-3}" >/dev/null
exec "$here/scripts/headless-env" "$build/bench/bench_kill" "$@"
