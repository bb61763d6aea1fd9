#!/bin/sh
# Bridge round trip and cold start of the real window.
#   bench/bridge.sh [BUILD_DIR] [--calls N] [--starts N]
# Builds the program and the benchmark in BUILD_DIR (default: build) and runs
# it in a private headless session. Prints the figures.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
cmake --build "$build" --target quillvane bench_bridge -j"${JOBS:-3}" >/dev/null
QV_APP="$build/quillvane" exec "$here/scripts/headless-env" "$build/bench/bench_bridge" "$@" 2>/dev/null
