#!/bin/sh
# Size of the interface (unpacked and brotli) and the time from process start
# to the sign-in screen painted (median over several starts).
#   bench/ui.sh [BUILD_DIR] [--runs N]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/node-runtime.sh"
qv_node_use "$here"  # the Node.js the build uses, first on PATH
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
cmake --build "$build" --target quillvane -j"${JOBS:-3}" >/dev/null
node "$here/ui/tools/measure-size.mjs" "$build/ui-dist"
exec "$here/scripts/headless-env" node "$here/ui/e2e/sign-in-paint.bench.mjs" --app "$build/quillvane" "$@"
